// This format's reader on real archives and on hand-made and damaged ones.
#include <gtest/gtest.h>

#include <string.h>

#include "fixtures.h"

namespace kelvora::testing {
namespace {

using archive::CheckKind;
using archive::Comparison;
using archive::Verdict;

// The files every fixture here is made of: a directory, an empty file, a name
// with a space.
void MakeSources() {
  static bool made = false;
  if (made) return;
  made = true;
  WriteFixtureFile("src/a.txt", "hello world\n");
  WriteFixtureFile("src/empty.txt", "");
  WriteFixtureFile("src/sub/b c.txt", std::string(3000, 'b') + "tail\n");
  WriteFixtureFile("stub.bin", std::string(777, '\x90'));
  RunIn("head -c 200000 /dev/urandom > big.bin");
}


// lsar lists `twin`, which holds the same files as `name`: lsar itself fails on
// some of the archives Info-ZIP writes (Zip64 records, a stub the offsets do not count).
void ExpectAsLsarLists(const std::string& name, const std::string& twin) {
  archive::Listing mine = ListingOfFixture(name);
  ASSERT_EQ(mine.State, Verdict::kIntact) << name;
  bool ok = false;
  std::vector<EntryFacts> theirs = LsarEntries(twin, ok);
  ASSERT_TRUE(ok) << twin;
  EXPECT_EQ(mine.Entries, theirs.size()) << name;
  EXPECT_EQ(archive::CompareListings(mine, ListingOfEntries(theirs, CheckKind::kCrc32)), Comparison::kSame)
      << name;
}

TEST(Zip, ListsRealArchivesAsLsarDoes) {
  KELVORA_NEED_TOOLS("zip", "lsar", "python3");
  MakeSources();
  struct Case {
    const char* Name;
    const char* Command;
    const char* Twin;  // what lsar lists, where not the archive itself
  } cases[] = {
      {"stored.zip", "cd src && zip -q -X -0 -r ../stored.zip .", nullptr},
      {"deflated.zip", "cd src && zip -q -X -9 -r ../deflated.zip a.txt empty.txt sub"},
      {"nodirs.zip", "cd src && zip -q -X -D -r ../nodirs.zip ."},
      {"zip64.zip", "cd src && zip -q -X -fz -r ../zip64.zip .", "stored.zip"},
      // From a pipe Info-ZIP writes Zip64 records with no field saturated.
      {"stdin.zip", "echo hi | zip -q -X stdin.zip -"},
      // From a pipe into a pipe: a Zip64 extra in the local header, and a data
      // descriptor of 8-byte sizes.
      {"piped-stdin.zip", "echo hi | zip -q -X - - | cat > piped-stdin.zip", "stdin.zip"},
      // Into a pipe: data descriptors after each entry's data.
      {"piped.zip", "cd src && zip -q -X -r - . | cat > ../piped.zip"},
      {"comment.zip", "cp deflated.zip comment.zip && echo 'a comment' | zip -q -z comment.zip"},
      // A stub the offsets do not count, then one they do (zip -A).
      {"sfx.zip", "cat stub.bin deflated.zip > sfx.zip", "deflated.zip"},
      {"sfx-adjusted.zip", "cat stub.bin deflated.zip > sfx-adjusted.zip && zip -q -A sfx-adjusted.zip"},
      {"sfx-zip64.zip", "cat stub.bin stdin.zip > sfx-zip64.zip", "stdin.zip"},
      {"sfx-fz.zip", "cat stub.bin zip64.zip > sfx-fz.zip", "stored.zip"},
      {"many.zip", "cd src && for i in $(seq 1 50); do echo $i > n$i.txt; done && zip -q -X ../many.zip n*.txt"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(RunIn(c.Command), 0) << c.Command;
    ExpectAsLsarLists(c.Name, c.Twin ? c.Twin : c.Name);
  }
}

TEST(Zip, FindsWhyARealArchiveIsNotIntact) {
  KELVORA_NEED_TOOLS("zip");
  MakeSources();
  ASSERT_EQ(RunIn("cd src && zip -q -X -r ../base.zip ."), 0);
  ASSERT_EQ(RunIn("cp base.zip said.zip && echo 'said so' | zip -q -z said.zip"), 0);
  ASSERT_EQ(RunIn("cd src && zip -q -X -P pw ../secret.zip a.txt"), 0);
  ASSERT_EQ(RunIn("zip -q -X -0 -s 64k split.zip big.bin"), 0);
  ASSERT_EQ(RunIn("cd src && zip -q -X -fz ../fz.zip a.txt"), 0);
  ASSERT_EQ(RunIn("cat fz.zip base.zip > two.zip && cp two.zip two-adjusted.zip && zip -q -A two-adjusted.zip"), 0);
  const std::vector<uint8_t> base = Fixture("base.zip");
  const size_t n = base.size();
  const size_t end = n - 22;
  size_t central = 0;
  while (memcmp(&base[central], "PK\1\2", 4) != 0) ++central;

  auto cut = [](std::vector<uint8_t> b, size_t keep) { b.resize(keep); return b; };
  auto flip = [](std::vector<uint8_t> b, size_t at) { b[at] ^= 0x01; return b; };
  auto add = [](std::vector<uint8_t> b, size_t at, int by) { b[at] = static_cast<uint8_t>(b[at] + by); return b; };
  std::vector<uint8_t> moreEntries = add(add(base, end + 8, 1), end + 10, 1);
  std::vector<uint8_t> appended = base;
  appended.insert(appended.end(), 100, 'x');
  std::vector<uint8_t> oneMore = base;
  oneMore.push_back(0);
  std::vector<uint8_t> said = Fixture("said.zip");
  // The local header's Zip64 extra (after "a.txt"): its size, then its packed size.
  std::vector<uint8_t> fz = Fixture("fz.zip");
  ASSERT_EQ(fz[30 + 5], 0x01);

  struct Case {
    const char* What;
    std::vector<uint8_t> Bytes;
    Verdict Expected;
  } cases[] = {
      {"as made", base, Verdict::kIntact},
      {"cut by 1", cut(base, n - 1), Verdict::kTruncated},
      {"cut inside the end record", cut(base, n - 12), Verdict::kTruncated},
      {"cut by 100", cut(base, n - 100), Verdict::kTruncated},
      {"cut in half", cut(base, n / 2), Verdict::kTruncated},
      {"cut to a local header", cut(base, 10), Verdict::kTruncated},
      {"comment cut", cut(said, said.size() - 1), Verdict::kTruncated},
      {"a central name byte", flip(base, central + 46), Verdict::kDamaged},
      {"the central signature", flip(base, central), Verdict::kDamaged},
      {"the end record's count", moreEntries, Verdict::kDamaged},
      {"the end record's entries here", add(base, end + 8, 1), Verdict::kMultiVolume},
      {"the directory offset, up", add(base, end + 16, 1), Verdict::kDamaged},
      {"the directory offset, down", add(base, end + 16, -1), Verdict::kDamaged},
      {"the directory size", add(base, end + 12, 1), Verdict::kDamaged},
      {"a local Zip64 size that disagrees", add(fz, 30 + 5 + 4, 1), Verdict::kDamaged},
      {"a local Zip64 packed size that disagrees", add(fz, 30 + 5 + 12, 1), Verdict::kDamaged},
      {"100 bytes appended", appended, Verdict::kTrailingData},
      {"1 byte appended", oneMore, Verdict::kTrailingData},
      {"encrypted", Fixture("secret.zip"), Verdict::kEncrypted},
      {"the last of a split set", Fixture("split.zip"), Verdict::kMultiVolume},
      {"the first of a split set", Fixture("split.z01"), Verdict::kMultiVolume},
      {"after another archive", Fixture("two.zip"), Verdict::kArchiveBefore},
      {"after another archive, offsets adjusted", Fixture("two-adjusted.zip"), Verdict::kArchiveBefore},
  };
  for (const Case& c : cases) EXPECT_EQ(ListingOf(c.Bytes).State, c.Expected) << c.What;
}

uint64_t BytesReadFor(const std::vector<uint8_t>& bytes) {
  SetMemoryArchive(bytes);
  static archive::Input in;
  archive::StartInput(in, bytes.size());
  archive::Listing l;
  archive::StartListing(l, archive::DigestKey{{1, 2}});
  EXPECT_TRUE(archive::ReadZip(in, l));  // this reader's reads alone, not the others' probes
  EXPECT_EQ(l.State, Verdict::kIntact);
  return in.BytesRead;
}

// Only the tail, the directory and the local headers are read: packed data is
// skipped, however much of it there is.
TEST(Zip, ReadsNoPackedData) {
  KELVORA_NEED_TOOLS("zip");
  MakeSources();
  ASSERT_EQ(RunIn("mkdir -p fifty && cd fifty && for i in $(seq 10 59); do head -c 20000 /dev/urandom > f$i; done"
                  " && zip -q -X -0 ../fifty.zip f*"), 0);
  std::vector<uint8_t> fifty = Fixture("fifty.zip");
  uint64_t tail = 50 * (46 + 3) + 22;  // the directory and the end record
  uint64_t read = BytesReadFor(fifty);
  // The end record, the tail once more from the locator's place on, the local
  // headers, and at most 64 KiB read ahead of them.
  EXPECT_LE(read, 22 + 42 + tail + 50 * (30 + 3) + 65536) << fifty.size();
  EXPECT_LT(read, fifty.size() / 4);
}

// A read that fails is an unreadable member, wherever it fails; never another
// verdict, and never intact.
TEST(Zip, AFailedReadMakesTheMemberUnreadable) {
  KELVORA_NEED_TOOLS("zip");
  MakeSources();
  ASSERT_EQ(RunIn("cd src && zip -q -X -r ../unreadable.zip ."), 0);
  const std::vector<uint8_t> bytes = Fixture("unreadable.zip");
  for (uint64_t failAt : {uint64_t{0}, uint64_t{40}, uint64_t(bytes.size() / 2), uint64_t(bytes.size() - 1)}) {
    SetMemoryArchive(bytes, failAt);
    static archive::Input in;
    archive::StartInput(in, bytes.size());
    archive::Listing l;
    archive::StartListing(l, archive::DigestKey{{1, 2}});
    archive::ReadListing(in, l);
    EXPECT_EQ(l.State, Verdict::kUnreadable) << failAt;
  }
}

// A stored archive written here, so that each field can be set to what no
// archiver writes.
struct Built {
  std::vector<uint8_t> Bytes;
  size_t Central = 0;  // where the central directory begins
  size_t End = 0;      // where the end record begins
};

void Set16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  Set16(b, at, v & 0xFFFF);
  Set16(b, at + 2, v >> 16);
}

// centralExtras and externals, where given, hold each central header's extra field
// and external attributes; madeBy is every entry's host (high byte) and version.
Built BuildZip(const std::vector<std::pair<std::string, std::string>>& files, const std::string& comment = "",
               const std::vector<std::string>& centralExtras = {}, const std::vector<uint32_t>& externals = {},
               uint16_t madeBy = 0x031E) {
  Built z;
  std::vector<uint8_t> central;
  for (size_t i = 0; i < files.size(); ++i) {
    const auto& [name, data] = files[i];
    const std::string extra = i < centralExtras.size() ? centralExtras[i] : "";
    uint32_t crc = archive::Crc32(0, reinterpret_cast<const uint8_t*>(data.data()), data.size());
    uint32_t offset = z.Bytes.size();
    std::vector<uint8_t>& l = z.Bytes;
    Put32(l, 0x04034B50), Put16(l, 10), Put16(l, 0), Put16(l, 0), Put32(l, 0), Put32(l, crc);
    Put32(l, data.size()), Put32(l, data.size()), Put16(l, name.size()), Put16(l, 0);
    l.insert(l.end(), name.begin(), name.end());
    l.insert(l.end(), data.begin(), data.end());
    std::vector<uint8_t>& c = central;
    const uint32_t external = i < externals.size() ? externals[i] : 0;
    Put32(c, 0x02014B50), Put16(c, madeBy), Put16(c, 10), Put16(c, 0), Put16(c, 0), Put32(c, 0);
    Put32(c, crc), Put32(c, data.size()), Put32(c, data.size()), Put16(c, name.size()), Put16(c, extra.size());
    Put16(c, 0), Put16(c, 0), Put16(c, 0), Put32(c, external), Put32(c, offset);
    c.insert(c.end(), name.begin(), name.end());
    c.insert(c.end(), extra.begin(), extra.end());
  }
  z.Central = z.Bytes.size();
  z.Bytes.insert(z.Bytes.end(), central.begin(), central.end());
  z.End = z.Bytes.size();
  std::vector<uint8_t>& e = z.Bytes;
  Put32(e, 0x06054B50), Put16(e, 0), Put16(e, 0), Put16(e, files.size()), Put16(e, files.size());
  Put32(e, central.size()), Put32(e, z.Central), Put16(e, comment.size());
  e.insert(e.end(), comment.begin(), comment.end());
  return z;
}

// The same archive with Zip64 records between the directory and the end record.
Built WithZip64(Built z, uint64_t entries, uint64_t locatorOffset = UINT64_MAX) {
  uint32_t size = z.End - z.Central;
  std::vector<uint8_t> end(z.Bytes.begin() + z.End, z.Bytes.end());
  z.Bytes.resize(z.End);
  std::vector<uint8_t>& b = z.Bytes;
  Put32(b, 0x06064B50), Put64(b, 44), Put16(b, 0x031E), Put16(b, 45), Put32(b, 0), Put32(b, 0);
  Put64(b, entries), Put64(b, entries), Put64(b, size), Put64(b, z.Central);
  Put32(b, 0x07064B50), Put32(b, 0), Put64(b, locatorOffset != UINT64_MAX ? locatorOffset : z.End), Put32(b, 1);
  z.End = b.size();
  b.insert(b.end(), end.begin(), end.end());
  Set16(b, z.End + 8, 0xFFFF), Set16(b, z.End + 10, 0xFFFF);
  Set32(b, z.End + 12, 0xFFFFFFFF), Set32(b, z.End + 16, 0xFFFFFFFF);
  return z;
}

struct Patch {
  size_t At;
  uint32_t Value;
  int Bytes;  // 2 or 4
};

std::vector<uint8_t> Patched(std::vector<uint8_t> b, std::initializer_list<Patch> patches) {
  for (const Patch& p : patches) {
    if (p.Bytes == 2) Set16(b, p.At, p.Value);
    else Set32(b, p.At, p.Value);
  }
  return b;
}

// Info-ZIP's Unicode Path extra field (0x7075): version, the CRC-32 of the
// header's name, the name in UTF-8.
std::string UnicodePath(const std::string& headerName, const std::string& path, uint8_t version = 1) {
  std::vector<uint8_t> f;
  Put16(f, 0x7075), Put16(f, 5 + path.size());
  f.push_back(version);
  Put32(f, archive::Crc32(0, reinterpret_cast<const uint8_t*>(headerName.data()), headerName.size()));
  f.insert(f.end(), path.begin(), path.end());
  return std::string(f.begin(), f.end());
}

TEST(Zip, HandMadeArchivesAreListedOrRefusedSafely) {
  const Built three = BuildZip({{"one.txt", "first"}, {"dir/", ""}, {"two.txt", "second!"}});
  const std::vector<uint8_t>& b = three.Bytes;
  const size_t cd = three.Central, end = three.End;
  const size_t dirEntry = cd + 46 + 7, last = dirEntry + 46 + 4;  // central headers 2 and 3
  const std::vector<uint8_t> fakeInComment =
      BuildZip({{"a", "x"}}, std::string("PK\5\6", 4) + std::string(16, '\0') + std::string("\xFF\x00", 2)).Bytes;
  const Built none = BuildZip({});
  const Built z64 = WithZip64(three, 3);
  // two.txt's local header and data inside one.txt's stored data, where its central
  // header points; and one local header for two central headers, named apart by
  // their Unicode Paths.
  const std::vector<uint8_t> lone = BuildZip({{"two.txt", "second!"}}).Bytes;
  const Built nested =
      BuildZip({{"one.txt", std::string(lone.begin(), lone.begin() + 30 + 7 + 7)}, {"two.txt", "second!"}});
  const std::string pathA = UnicodePath("one.txt", "a.txt"), pathB = UnicodePath("one.txt", "b.txt");
  const Built twice = BuildZip({{"one.txt", "first"}, {"one.txt", "first"}}, "", {pathA, pathB});
  const size_t twiceSecond = twice.Central + 46 + 7 + pathA.size();
  // one.txt's stored range over dir/'s local header.
  const std::vector<uint8_t> overRange =
      Patched(b, {{18, 5 + 34, 4}, {22, 5 + 34, 4}, {cd + 20, 5 + 34, 4}, {cd + 24, 5 + 34, 4}});
  // one.txt's data followed by a data descriptor, its local header's CRC and sizes
  // zeros as writers leave them.
  auto described = [](const std::string& descriptor) {
    const uint32_t crc = archive::Crc32(0, reinterpret_cast<const uint8_t*>("first"), 5);
    const Built d = BuildZip({{"one.txt", "first" + descriptor}});
    return Patched(d.Bytes, {{6, 8, 2}, {14, 0, 4}, {18, 0, 4}, {22, 0, 4}, {d.Central + 8, 8, 2},
                             {d.Central + 16, crc, 4}, {d.Central + 20, 5, 4}, {d.Central + 24, 5, 4}});
  };
  auto descriptor = [](bool signature, uint32_t crc, uint64_t packed, uint64_t size, bool zip64 = false) {
    std::vector<uint8_t> d;
    if (signature) Put32(d, 0x08074B50);
    Put32(d, crc);
    if (zip64) Put64(d, packed), Put64(d, size);
    else Put32(d, static_cast<uint32_t>(packed)), Put32(d, static_cast<uint32_t>(size));
    return std::string(d.begin(), d.end());
  };
  const uint32_t firstCrc = archive::Crc32(0, reinterpret_cast<const uint8_t*>("first"), 5);

  struct Case {
    const char* What;
    std::vector<uint8_t> Bytes;
    Verdict Expected;
  } cases[] = {
      {"as built", b, Verdict::kIntact},
      {"no entries", none.Bytes, Verdict::kIntact},
      {"a comment that holds an end record", fakeInComment, Verdict::kIntact},
      {"with Zip64 records", z64.Bytes, Verdict::kIntact},
      // The end record's claims.
      {"a count of 65535 in 22 bytes", Patched(none.Bytes, {{8, 0xFFFF, 2}, {10, 0xFFFF, 2}}), Verdict::kDamaged},
      {"a count of 65535", Patched(b, {{end + 8, 0xFFFF, 2}, {end + 10, 0xFFFF, 2}}), Verdict::kDamaged},
      {"a count of 4", Patched(b, {{end + 8, 4, 2}, {end + 10, 4, 2}}), Verdict::kDamaged},
      {"a count of 2", Patched(b, {{end + 8, 2, 2}, {end + 10, 2, 2}}), Verdict::kDamaged},
      {"a directory size past the start", Patched(b, {{end + 12, 0xFFFFFF00, 4}}), Verdict::kDamaged},
      {"a directory offset past the end", Patched(b, {{end + 16, 0xFFFFFF00, 4}}), Verdict::kDamaged},
      {"a directory offset into the directory", Patched(b, {{end + 16, uint32_t(cd + 46), 4}}), Verdict::kDamaged},
      {"a disk number", Patched(b, {{end + 4, 1, 2}}), Verdict::kMultiVolume},
      {"the directory's disk", Patched(b, {{end + 6, 1, 2}}), Verdict::kMultiVolume},
      {"a comment length past the end", Patched(b, {{end + 20, 1, 2}}), Verdict::kTruncated},
      // A central header's claims.
      {"a name length of 65535", Patched(b, {{cd + 28, 0xFFFF, 2}}), Verdict::kDamaged},
      {"an extra length of 65535", Patched(b, {{last + 30, 0xFFFF, 2}}), Verdict::kDamaged},
      {"an empty name", Patched(b, {{last + 28, 0, 2}, {last + 30, 7, 2}}), Verdict::kDamaged},
      {"a local header past the end", Patched(b, {{last + 42, 0xFFFFFF00, 4}}), Verdict::kTruncated},
      {"a local header that is the directory", Patched(b, {{last + 42, uint32_t(cd), 4}}), Verdict::kDamaged},
      {"a local header of another entry", Patched(b, {{last + 42, 0, 4}}), Verdict::kDamaged},
      {"a packed size past the end", Patched(b, {{last + 20, 0xFFFFFF00, 4}}), Verdict::kTruncated},
      {"a packed size into the directory", Patched(b, {{last + 20, 8, 4}}), Verdict::kDamaged},
      {"a data descriptor with no room", Patched(b, {{last + 8, 0x0008, 2}}), Verdict::kDamaged},
      // Entries that share bytes.
      {"a local header inside another entry's data", Patched(nested.Bytes, {{nested.Central + 46 + 7 + 42, 30 + 7, 4}}),
       Verdict::kDamaged},
      {"one local header for two entries", Patched(twice.Bytes, {{twiceSecond + 42, 0, 4}}), Verdict::kDamaged},
      {"a stored packed range over the next local header", overRange, Verdict::kDamaged},
      {"a local header's bytes, unlisted, inside another entry's data", nested.Bytes, Verdict::kIntact},
      // The data descriptor against the central directory.
      {"a data descriptor that agrees", described(descriptor(false, firstCrc, 5, 5)), Verdict::kIntact},
      {"a signed data descriptor that agrees", described(descriptor(true, firstCrc, 5, 5)), Verdict::kIntact},
      {"a data descriptor of another CRC", described(descriptor(true, firstCrc ^ 1, 5, 5)), Verdict::kDamaged},
      {"a data descriptor of another packed size", described(descriptor(true, firstCrc, 6, 5)), Verdict::kDamaged},
      {"a data descriptor of another size", described(descriptor(false, firstCrc, 5, 4)), Verdict::kDamaged},
      {"a data descriptor cut by the directory", described(descriptor(false, firstCrc, 5, 5).substr(0, 8)),
       Verdict::kDamaged},
      {"Zip64 sizes in the descriptor of an entry that is not",
       described(descriptor(true, firstCrc, 5, 5, /*zip64=*/true)), Verdict::kDamaged},
      {"a disk of its own", Patched(b, {{last + 34, 1, 2}}), Verdict::kMultiVolume},
      {"strong encryption", Patched(b, {{last + 8, 0x0040, 2}}), Verdict::kEncrypted},
      {"a saturated size without its extra", Patched(b, {{last + 24, 0xFFFFFFFF, 4}}), Verdict::kDamaged},
      // The first local header against its central one.
      {"a local CRC of other data", Patched(b, {{14, 0x12345678, 4}}), Verdict::kDamaged},
      {"a local size of other data", Patched(b, {{22, 6, 4}}), Verdict::kDamaged},
      {"a local packed size of other data", Patched(b, {{18, 4, 4}}), Verdict::kDamaged},
      {"a local method of another kind", Patched(b, {{8, 8, 2}}), Verdict::kDamaged},
      {"encrypted by its local header", Patched(b, {{6, 0x0001, 2}}), Verdict::kEncrypted},
      {"a data descriptor only the local header has", Patched(b, {{6, 0x0008, 2}}), Verdict::kDamaged},
      {"saturated local sizes without their extra", Patched(b, {{18, 0xFFFFFFFF, 4}, {22, 0xFFFFFFFF, 4}}),
       Verdict::kDamaged},
      // The Zip64 records' claims.
      {"a Zip64 count of 2^64-1", WithZip64(three, UINT64_MAX).Bytes, Verdict::kDamaged},
      {"a Zip64 count of 2", WithZip64(three, 2).Bytes, Verdict::kDamaged},
      {"a locator past the end", WithZip64(three, 3, 0xFFFFFFFFFFFF).Bytes, Verdict::kDamaged},
      {"a locator of another disk", Patched(z64.Bytes, {{z64.End - 16, 1, 4}}), Verdict::kMultiVolume},
      {"an end record that disagrees", Patched(z64.Bytes, {{z64.End + 10, 2, 2}}), Verdict::kDamaged},
  };
  for (const Case& c : cases) EXPECT_EQ(ListingOf(c.Bytes).State, c.Expected) << c.What;
  // Where contents are proven, entries that share bytes are refused before any
  // data is decoded (one.txt's, of 39 bytes, fails its CRC of 5).
  EXPECT_EQ(ProvenListingOf(overRange).State, Verdict::kDamaged);
  EXPECT_EQ(ProvenListingOf(b).State, Verdict::kIntact);
  EXPECT_EQ(ListingOf(b).Entries, 2u);  // the directory is no entry
  EXPECT_EQ(ListingOf(z64.Bytes).Entries, 2u);
}

constexpr uint16_t kMadeOnFat = 0x0014, kMadeOnUnix = 0x031E, kMadeOnNtfs = 0x0A14, kMadeOnMac = 0x0714;
constexpr uint32_t kDosDirectory = 0x10, kUnixDirectory = 0040755u << 16, kUnixFile = 0100644u << 16;

// A directory is what the entry's own host marks as one: a name ending in "/", or
// in "\\" where the host's names use it as their separator, or the directory
// attribute of its host's kind. One that declares data is a file to some
// extractors, and the listing damaged; a name that ends in a separator and is no
// directory names no file.
TEST(Zip, DirectoriesAreReadAsTheirHostMarksThem) {
  const std::pair<std::string, std::string> one{"one.txt", "first"};
  const uint32_t oneCrc = archive::Crc32(0, reinterpret_cast<const uint8_t*>("first"), 5);
  struct Case {
    const char* What;
    std::pair<std::string, std::string> Entry;
    uint32_t External;
    uint16_t MadeBy;
    Verdict Expected;  // where intact, the entry is a directory, and only one.txt is listed
  } cases[] = {
      {"a name ending in /", {"dir/", ""}, 0, kMadeOnUnix, Verdict::kIntact},
      {"a name ending in \\ on FAT", {"dir\\", ""}, kDosDirectory, kMadeOnFat, Verdict::kIntact},
      {"a name ending in \\ on NTFS, no attribute", {"dir\\", ""}, 0, kMadeOnNtfs, Verdict::kIntact},
      {"the MS-DOS directory attribute on FAT", {"def", ""}, kDosDirectory, kMadeOnFat, Verdict::kIntact},
      {"the MS-DOS directory attribute on NTFS", {"def", ""}, kDosDirectory, kMadeOnNtfs, Verdict::kIntact},
      {"a Unix mode of S_IFDIR", {"def", ""}, kUnixDirectory, kMadeOnUnix, Verdict::kIntact},
      {"the MS-DOS attribute on Unix without a mode", {"def", ""}, kDosDirectory, kMadeOnUnix, Verdict::kIntact},
      {"a name ending in / with data", {"GAME.EXE/", "13,890 bytes"}, 0, kMadeOnUnix, Verdict::kDamaged},
      {"a name ending in \\ with data, made on Unix", {"SAVEGAME\\", "data"}, 0, kMadeOnUnix,
       Verdict::kDamaged},
      {"a name ending in \\ with data, made on FAT", {"SAVEGAME\\", "data"}, 0, kMadeOnFat, Verdict::kDamaged},
      {"a name ending in \\ on Unix: no directory, no file", {"dir\\", ""}, 0, kMadeOnUnix, Verdict::kDamaged},
      {"the MS-DOS directory attribute with data", {"def", "data"}, kDosDirectory, kMadeOnFat, Verdict::kDamaged},
      {"a Unix mode of S_IFDIR with data", {"def", "data"}, kUnixDirectory, kMadeOnUnix, Verdict::kDamaged},
  };
  for (const Case& c : cases) {
    archive::Listing l = ListingOf(BuildZip({one, c.Entry}, "", {}, {0, c.External}, c.MadeBy).Bytes);
    EXPECT_EQ(l.State, c.Expected) << c.What;
    if (c.Expected != Verdict::kIntact) continue;
    EXPECT_EQ(archive::CompareListings(l, ListingOfEntries({{"one.txt", 5, oneCrc}}, CheckKind::kCrc32)),
              Comparison::kSame)
        << c.What;
  }
  // Files, whatever their attributes say of other things, or a host whose
  // attributes are not read.
  struct File {
    const char* What;
    uint32_t External;
    uint16_t MadeBy;
  } files[] = {
      {"a Unix mode of a file", kUnixFile | kDosDirectory, kMadeOnUnix},
      {"no attributes", 0, kMadeOnFat},
      {"the MS-DOS attribute on a Macintosh", kDosDirectory, kMadeOnMac},
  };
  for (const File& f : files) {
    archive::Listing l = ListingOf(BuildZip({one, {"def", ""}}, "", {}, {0, f.External}, f.MadeBy).Bytes);
    EXPECT_EQ(l.State, Verdict::kIntact) << f.What;
    EXPECT_EQ(l.Entries, 2u) << f.What;
  }
}

// A stored entry's packed data is its content: sizes that differ contradict each
// other, and so does content unpacked from nothing.
TEST(Zip, SizesThatContradictEachOtherAreDamage) {
  const Built stored = BuildZip({{"a.txt", std::string(20, 'a')}});
  const size_t cd = stored.Central;
  const Built empty = BuildZip({{"a.txt", ""}});
  const size_t ecd = empty.Central;
  struct Case {
    const char* What;
    std::vector<uint8_t> Bytes;
    Verdict Expected;
  } cases[] = {
      {"stored, sizes agree", stored.Bytes, Verdict::kIntact},
      {"stored, 20 packed for 10", Patched(stored.Bytes, {{22, 10, 4}, {cd + 24, 10, 4}}), Verdict::kDamaged},
      {"deflated, 20 packed for 10", Patched(stored.Bytes, {{22, 10, 4}, {cd + 24, 10, 4}, {8, 8, 2}, {cd + 10, 8, 2}}),
       Verdict::kIntact},
      {"deflated, 5 bytes from none", Patched(empty.Bytes, {{22, 5, 4}, {ecd + 24, 5, 4}, {8, 8, 2}, {ecd + 10, 8, 2}}),
       Verdict::kDamaged},
  };
  for (const Case& c : cases) EXPECT_EQ(ListingOf(c.Bytes).State, c.Expected) << c.What;
}

// Bytes before an archive that are an archive themselves: the file is two
// archives, and extractors differ on which of them it is.
TEST(Zip, AnArchiveBeforeTheArchiveIsNotIntact) {
  const std::vector<uint8_t> x = BuildZip({{"x.txt", "the first archive"}}).Bytes;
  const std::vector<uint8_t> y = BuildZip({{"y.txt", "the second archive"}}).Bytes;
  const std::vector<uint8_t> noEntries = BuildZip({}).Bytes;
  auto joined = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  std::vector<uint8_t> stub(300, 0x90);
  struct Case {
    const char* What;
    std::vector<uint8_t> Bytes;
    Verdict Expected;
  } cases[] = {
      {"a stub", joined(stub, y), Verdict::kIntact},
      {"two archives", joined(x, y), Verdict::kArchiveBefore},
      {"an archive of no entries first", joined(noEntries, y), Verdict::kArchiveBefore},
      {"a stub, then two archives", joined(joined(stub, x), y), Verdict::kArchiveBefore},
      {"a local header, then a stub", joined(std::vector<uint8_t>(x.begin(), x.begin() + 40), y),
       Verdict::kArchiveBefore},
  };
  for (const Case& c : cases) EXPECT_EQ(ListingOf(c.Bytes).State, c.Expected) << c.What;
}

// Extractors make the file under the Unicode Path where its CRC is the header
// name's, and under the header's name otherwise.
TEST(Zip, AUnicodePathNamesTheFileWhereItsCrcHolds) {
  const std::pair<std::string, std::string> a{"a.txt", "hello\n"};
  const uint32_t crc = archive::Crc32(0, reinterpret_cast<const uint8_t*>(a.second.data()), a.second.size());
  struct Case {
    const char* What;
    std::string Extra;
    const char* Listed;
  } cases[] = {
      {"another name", UnicodePath("a.txt", "b.txt"), "b.txt"},
      {"a UTF-8 name", std::string("\x0a\x00\x00\x00", 4) + UnicodePath("a.txt", "\xC3\xA4.txt"), "\xC3\xA4.txt"},
      {"the CRC of another name", UnicodePath("x.txt", "b.txt"), "a.txt"},
      {"a version not known", UnicodePath("a.txt", "b.txt", 2), "a.txt"},
  };
  for (const Case& c : cases) {
    archive::Listing l = ListingOf(BuildZip({a}, "", {c.Extra}).Bytes);
    EXPECT_EQ(l.State, Verdict::kIntact) << c.What;
    EXPECT_EQ(archive::CompareListings(l, ListingOfEntries({{c.Listed, a.second.size(), crc}}, CheckKind::kCrc32)),
              Comparison::kSame)
        << c.What;
  }
}

// A file that holds neither an end record nor a ZIP's first bytes is left to the
// other readers.
TEST(Zip, TakesNoOtherFileForAZip) {
  const std::vector<uint8_t> notZip[] = {
      {}, {'P', 'K', 3}, std::vector<uint8_t>(100, 0), {'P', 'K', 5, 6, 0, 0},
  };
  for (const std::vector<uint8_t>& bytes : notZip) {
    SetMemoryArchive(bytes);
    static archive::Input in;
    archive::StartInput(in, bytes.size());
    archive::Listing l;
    archive::StartListing(l, archive::DigestKey{{1, 2}});
    EXPECT_FALSE(archive::ReadZip(in, l)) << bytes.size();
    EXPECT_EQ(l.State, Verdict::kIntact);
  }
}

}  // namespace
}  // namespace kelvora::testing
