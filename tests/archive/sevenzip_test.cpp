// This format's reader on real archives and on hand-made and damaged ones.
#include <gtest/gtest.h>

#include "fixtures.h"

namespace kelvora::testing {
namespace {

using archive::CheckKind;
using archive::Comparison;
using archive::Verdict;

// Files of every kind the header marks: a directory, an empty file, names beyond
// ASCII (one outside the BMP, a surrogate pair in UTF-16), a program for BCJ2.
void MakeSources() {
  // Every test that needs the sources calls this, whichever runs first, so the flag lets one
  // process write the files once and leaves them unchanged between tests.
  static bool made = false;
  if (made) return;
  made = true;
  WriteFixtureFile("s7/a.txt", "hello world\n");
  WriteFixtureFile("s7/empty.txt", "");
  WriteFixtureFile("s7/sub/b c.txt", std::string(3000, 'b') + "tail\n");
  // The three escaped characters take 2, 3 and 4 bytes in UTF-8; the 4-byte one becomes two UTF-16
  // units in the archive, so the reader has to join them again before its name can match.
  WriteFixtureFile("s7/sub/deeper/\xC3\xA4\xE6\x97\xA5\xF0\x9F\x98\x80.txt", "unicode\n");
  // big.bin lies beside s7, not in it, so the archives made of s7 do not hold it. Its 70000 bytes
  // are there to be split into volumes.
  RunIn("mkdir -p s7/hollow && cp /bin/true s7/prog && head -c 70000 /dev/urandom > big.bin");
}


TEST(SevenZip, ListsRealArchivesAsLsarDoes) {
  KELVORA_NEED_TOOLS("7zz", "lsar", "python3");
  MakeSources();
  struct Case {
    const char* Name;
    const char* Options;
  } cases[] = {
      {"plain.7z", "-mhc=off"},
      {"copy.7z", "-mhc=off -mx0"},
      {"nonsolid.7z", "-mhc=off -ms=off"},
      {"bcj2.7z", "-mhc=off -mf=BCJ2"},
      {"nomtime.7z", "-mhc=off -mtm=off -mtc=on -mta=on"},
      {"lzma.7z", "-mhc=off -m0=LZMA"},
      {"bcj.7z", "-mhc=off -m0=BCJ -m1=LZMA2"},
      {"delta.7z", "-mhc=off -m0=Delta:4 -m1=LZMA2"},
      // The header packed, as 7-Zip writes it unless told otherwise.
      {"packed.7z", ""},
      {"packedcopy.7z", "-m0=Copy"},
      {"packedlzma.7z", "-m0=LZMA"},
      {"packedbcj.7z", "-m0=BCJ -m1=LZMA2"},
      {"packeddelta.7z", "-m0=Delta:4 -m1=LZMA2"},
      {"packednonsolid.7z", "-ms=off"},
      {"packedbcj2.7z", "-mf=BCJ2"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(RunIn(std::string("cd s7 && 7zz a -bd -y ") + c.Options + " ../" + c.Name + " ."), 0) << c.Name;
    archive::Listing mine = ListingOfFixture(c.Name);
    ASSERT_EQ(mine.State, Verdict::kIntact) << c.Name;
    bool ok = false;
    std::vector<EntryFacts> theirs = LsarEntries(c.Name, ok);
    ASSERT_TRUE(ok) << c.Name;
    EXPECT_EQ(mine.Entries, theirs.size()) << c.Name;
    EXPECT_EQ(archive::CompareListings(mine, ListingOfEntries(theirs, CheckKind::kCrc32)), Comparison::kSame)
        << c.Name;
  }
}

TEST(SevenZip, FindsWhyARealArchiveIsNotIntact) {
  KELVORA_NEED_TOOLS("7zz");
  MakeSources();
  ASSERT_EQ(RunIn("cd s7 && 7zz a -bd -y -mhc=off ../base.7z ."), 0);
  ASSERT_EQ(RunIn("cd s7 && 7zz a -bd -y ../packed.7z ."), 0);
  ASSERT_EQ(RunIn("cd s7 && 7zz a -bd -y -mhc=off -ppw ../secret.7z a.txt"), 0);
  ASSERT_EQ(RunIn("cd s7 && 7zz a -bd -y -ppw -mhe=on ../hidden.7z a.txt"), 0);
  ASSERT_EQ(RunIn("7zz a -bd -y -mhc=off -mx0 -v20k vol.7z big.bin"), 0);
  const std::vector<uint8_t> base = Fixture("base.7z");
  const size_t n = base.size();
  const size_t header = 32 + archive::Le64(&base[12]);

  auto cut = [](std::vector<uint8_t> b, size_t keep) { b.resize(keep); return b; };
  auto flip = [](std::vector<uint8_t> b, size_t at) { b[at] ^= 0x01; return b; };
  std::vector<uint8_t> appended = base;
  appended.insert(appended.end(), 100, 'x');

  struct Case {
    const char* What;
    std::vector<uint8_t> Bytes;
    Verdict Expected;
  } cases[] = {
      {"as made", base, Verdict::kIntact},
      {"cut by 1", cut(base, n - 1), Verdict::kTruncated},
      {"cut in the header", cut(base, header + 5), Verdict::kTruncated},
      {"cut in the packed data", cut(base, header / 2), Verdict::kTruncated},
      {"cut in the signature header", cut(base, 20), Verdict::kTruncated},
      {"a start header byte", flip(base, 13), Verdict::kDamaged},
      {"the start header's CRC", flip(base, 8), Verdict::kDamaged},
      {"a header byte", flip(base, header + 3), Verdict::kDamaged},
      {"the last header byte", flip(base, n - 1), Verdict::kDamaged},
      {"the version", flip(base, 6), Verdict::kFormatNotRead},
      {"100 bytes appended", appended, Verdict::kTrailingData},
      {"a packed header", Fixture("packed.7z"), Verdict::kIntact},
      {"encrypted", Fixture("secret.7z"), Verdict::kEncrypted},
      {"encrypted headers", Fixture("hidden.7z"), Verdict::kEncrypted},
      {"the first volume", Fixture("vol.7z.001"), Verdict::kTruncated},
  };
  for (const Case& c : cases) EXPECT_EQ(ListingOf(c.Bytes).State, c.Expected) << c.What;
  // A later volume does not begin as a 7z: it is no member of this format.
  EXPECT_EQ(ListingOf(Fixture("vol.7z.002")).State, Verdict::kFormatNotRead);
  // The packed header's own packed bytes lie just before the record that describes
  // them: damage there is seen by the header's decoder or its CRC.
  const std::vector<uint8_t> packed = Fixture("packed.7z");
  const size_t record = 32 + archive::Le64(&packed[12]);
  for (size_t back : {1, 5, 20}) EXPECT_FALSE(archive::IsIntact(ListingOf(flip(packed, record - back)))) << back;
}

// Every entry's data decoded: the folders of what 7-Zip writes, by each method, are
// proven and list as their headers do; the methods without a decoder here are named.
TEST(SevenZip, ProvesTheContentsOfRealArchives) {
  KELVORA_NEED_TOOLS("7zz");
  MakeSources();
  struct Case {
    const char* Name;
    const char* Options;
    const char* Reason;  // null: proven intact
  } cases[] = {
      {"proof-copy.7z", "-m0=Copy", nullptr},
      {"proof-lzma.7z", "-m0=LZMA -mhc=off", nullptr},
      {"proof-lzma2.7z", "-m0=LZMA2", nullptr},
      {"proof-bcj.7z", "-m0=BCJ -m1=LZMA2", nullptr},
      {"proof-delta.7z", "-m0=Delta:4 -m1=LZMA2 -mhc=off", nullptr},
      {"proof-solid.7z", "-mf=off", nullptr},
      {"proof-nonsolid.7z", "-ms=off -mf=off", nullptr},
      {"proof-ppmd.7z", "-m0=PPMd", "a method not decoded (PPMd)"},
      {"proof-bzip2.7z", "-m0=BZip2", "a method not decoded (BZip2)"},
      {"proof-bcj2.7z", "-mf=BCJ2", "a method not decoded (BCJ2)"},
      {"proof-arm64.7z", "-m0=ARM64 -m1=LZMA2", "a method not decoded (ARM64)"},
      {"proof-secret.7z", "-ppw", "encrypted"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(RunIn(std::string("cd s7 && 7zz a -bd -y ") + c.Options + " ../" + c.Name + " . >/dev/null"), 0)
        << c.Name;
    const std::vector<uint8_t> bytes = Fixture(c.Name);
    archive::Listing proven = ProvenListingOf(bytes);
    LineText reason;
    archive::AppendReasonOf(reason, proven);
    if (c.Reason == nullptr) {
      EXPECT_EQ(proven.State, Verdict::kIntact) << c.Name << ": " << std::string(reason.Chars, reason.Length);
      EXPECT_EQ(proven.Entries, ListingOf(bytes).Entries) << c.Name;
    } else {
      EXPECT_EQ(std::string(reason.Chars, reason.Length), c.Reason) << c.Name;
    }
  }
}

// Many files in one solid folder, empty ones among them, and in two folders where
// 7-Zip splits the solid block: the streams pair with the files in order, as the
// same files' ZIP, decoded, shows.
TEST(SevenZip, ProvenStreamsPairWithTheirFilesInOrder) {
  KELVORA_NEED_TOOLS("7zz", "zip");
  std::string script = "mkdir -p pairs && cd pairs && for i in $(seq 1 300); do "
                       "if [ $((i % 7)) = 0 ]; then : > f$i.txt; else seq 1 $i > f$i.txt; fi; done";
  ASSERT_EQ(RunIn(script), 0);
  ASSERT_EQ(RunIn("cd pairs && zip -q -X -9 ../pairs.zip * && 7zz a -bd -y ../pairs.7z . >/dev/null && "
                  "7zz a -bd -y -ms=100f ../pairs-blocks.7z . >/dev/null"),
            0);
  archive::Listing zip = ProvenListingOf(Fixture("pairs.zip"));
  ASSERT_EQ(zip.State, Verdict::kIntact);
  EXPECT_EQ(zip.Entries, 300u);
  for (const char* name : {"pairs.7z", "pairs-blocks.7z"}) {
    archive::Listing l = ProvenListingOf(Fixture(name));
    EXPECT_EQ(l.State, Verdict::kIntact) << name;
    EXPECT_EQ(archive::CompareListings(zip, l), Comparison::kSame) << name;
  }
}

// A read that fails is an unreadable member, wherever it fails; never another
// verdict, and never intact.
TEST(SevenZip, AFailedReadMakesTheMemberUnreadable) {
  KELVORA_NEED_TOOLS("7zz");
  MakeSources();
  ASSERT_EQ(RunIn("cd s7 && 7zz a -bd -y -mhc=off ../unreadable.7z ."), 0);
  ASSERT_EQ(RunIn("cd s7 && 7zz a -bd -y ../unreadable-packed.7z ."), 0);
  // The packed header, and in a proving listing the folders, are read from the
  // file as well: a read failing there is the same.
  for (const char* name : {"unreadable.7z", "unreadable-packed.7z"}) {
    const std::vector<uint8_t> bytes = Fixture(name);
    for (uint64_t failAt : {uint64_t{0}, uint64_t{40}, uint64_t(bytes.size() / 2), uint64_t(bytes.size() - 1)}) {
      for (bool prove : {false, true}) {
        SetMemoryArchive(bytes, failAt);
        static archive::Input in;
        archive::StartInput(in, bytes.size());
        archive::Listing l;
        if (prove) {
          archive::StartProvingListing(l, archive::DigestKey{{1, 2}});
        } else {
          archive::StartListing(l, archive::DigestKey{{1, 2}});
        }
        archive::ReadListing(in, l);
        EXPECT_EQ(l.State, Verdict::kUnreadable) << name << " " << failAt << (prove ? " proving" : "");
      }
    }
  }
}

// An archive around a header written here: the signature header with both CRCs
// right, so that the header's own claims are what is tested.
std::vector<uint8_t> Archive(const std::vector<uint8_t>& packed, const std::vector<uint8_t>& header) {
  // The last four zeros hold the place of the start header's CRC, which can be worked out only
  // when the fields after it are written.
  std::vector<uint8_t> b = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C, 0, 4, 0, 0, 0, 0};
  // Writes the low byte first: put(5, 8) appends 05 and seven zeros.
  auto put = [&b](uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  // The header follows the packed data directly, so the size of that data is also the header's
  // offset from byte 32.
  put(packed.size(), 8);
  put(header.size(), 8);
  put(archive::Crc32(0, header.data(), header.size()), 4);
  // Covers the 20 bytes from 12 on: offset (8), size (8) and header CRC (4). It must come after
  // all three are put and before the packed data is appended.
  uint32_t start = archive::Crc32(0, b.data() + 12, 20);
  for (int i = 0; i < 4; ++i) b[8 + i] = static_cast<uint8_t>(start >> (8 * i));
  b.insert(b.end(), packed.begin(), packed.end());
  b.insert(b.end(), header.begin(), header.end());
  return b;
}

// The left side is a copy, so shared parts such as kPack can be joined again and again without
// being changed.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes Crc(const std::string& s) {
  uint32_t c = archive::Crc32(0, reinterpret_cast<const uint8_t*>(s.data()), s.size());
  return {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)};
}

// UTF-16LE names, each ended by 0, as a kNames property.
Bytes Names(const std::vector<std::u16string>& names) {
  Bytes data = {0};  // not external
  for (const std::u16string& n : names) {
    // Units are written as they are given, with no check of surrogates, which lets a case put a
    // lone one into a header.
    for (char16_t u : n) data.push_back(uint8_t(u)), data.push_back(uint8_t(u >> 8));
    data.push_back(0), data.push_back(0);
  }
  // The size is a single byte, and a 7z number fits in one byte only below 0x80, so the names must
  // stay short. The four in kNames4 take 1 + 40 = 41 bytes.
  return Bytes{0x11, uint8_t(data.size())} + data;
}

// "abcde" packed by the copy coder as one folder: a.txt ("abc") and b.txt ("de"),
// then an empty file and a directory; the parts are put together by each case.
const Bytes kPack = {0x06, 0x00, 0x01, 0x09, 0x05, 0x00};
// One folder with one coder: at index 5 the length of the coder's id (1), at index 6 the id itself
// (0, copy), then the unpacked size of 5. The encrypted variant further down patches these
// indexes, so the layout must not shift.
const Bytes kFolder = {0x07, 0x0B, 0x01, 0x00, 0x01, 0x01, 0x00, 0x0C, 0x05, 0x00};
// Only the first of the two stream sizes is written; the second is what the folder has left, 5 - 3
// = 2. A first size of 6 leaves less than nothing and has to be refused.
Bytes SubStreams(const Bytes& firstSize = {0x03}) {
  return Bytes{0x08, 0x0D, 0x02, 0x09} + firstSize + Bytes{0x0A, 0x01} + Crc("abc") + Crc("de") + Bytes{0x00};
}
// Bits run from the highest down. 0x30 marks files 3 and 4 as having no stream; 0x80 then counts
// among those two alone and makes the first an empty file, which leaves the second a directory.
const Bytes kEmpties = {0x0E, 0x01, 0x30, 0x0F, 0x01, 0x80};
// The count is kept apart from the properties, so a case can claim 3 or 5 files while the bits and
// names still describe 4.
Bytes Files(const Bytes& properties, uint8_t count = 4) { return Bytes{0x05, count} + properties + Bytes{0x00}; }
Bytes Header(const Bytes& streams, const Bytes& files) {
  return Bytes{0x01, 0x04} + streams + Bytes{0x00} + files + Bytes{0x00};
}
// The order matters: streams go to the files without an empty-stream bit in turn, so a.txt gets 3
// bytes and b.txt 2, and the empty file and the directory come last.
const Bytes kNames4 = Names({u"a.txt", u"b.txt", u"e.txt", u"d"});
const Bytes kGood = Header(kPack + kFolder + SubStreams(), Files(kEmpties + kNames4));

// A property of one value per file where its bits say so: all defined or the bits,
// kept here (0) or elsewhere, then the values.
Bytes Values(uint8_t id, const Bytes& defined, uint8_t external, size_t valueBytes) {
  Bytes data = defined + Bytes{external} + Bytes(valueBytes, 0x20);  // FILE_ATTRIBUTE_ARCHIVE
  return Bytes{id, uint8_t(data.size())} + data;
}

// 7-Zip opens no archive whose properties hold other than what they say: those are
// damaged headers, whatever their CRC.
TEST(SevenZip, PropertiesHoldExactlyWhatTheySay) {
  const Bytes abcde = {'a', 'b', 'c', 'd', 'e'};
  // The streams are the good ones in every case, and Archive makes the CRCs right, so a verdict
  // other than kIntact comes from the property alone.
  const Bytes streams = kPack + kFolder + SubStreams();
  struct Case {
    const char* What;
    Bytes Properties;
    Verdict Expected;
  } cases[] = {
      {"times of every file", Values(0x14, {0x01}, 0, 4 * 8), Verdict::kIntact},
      {"attributes of two files", Values(0x15, {0x00, 0xC0}, 0, 2 * 4), Verdict::kIntact},
      {"padding", Bytes{0x19, 0x03, 0, 0, 0}, Verdict::kIntact},
      {"times and a byte more", Values(0x14, {0x01}, 0, 4 * 8 + 1), Verdict::kDamaged},
      {"times of three files of four", Values(0x14, {0x01}, 0, 3 * 8), Verdict::kDamaged},
      {"attributes of two files and one more", Values(0x15, {0x00, 0xC0}, 0, 3 * 4), Verdict::kDamaged},
      {"times kept elsewhere", Values(0x12, {0x01}, 1, 0), Verdict::kFormatNotRead},
      {"padding that is not zero", Bytes{0x19, 0x02, 0, 1}, Verdict::kDamaged},
      {"empty streams and a byte more", Bytes{0x0E, 0x02, 0x30, 0x00, 0x0F, 0x01, 0x80}, Verdict::kDamaged},
      {"empty files and a byte more", Bytes{0x0E, 0x01, 0x30, 0x0F, 0x02, 0x80, 0x00}, Verdict::kDamaged},
  };
  for (const Case& c : cases) {
    // The first byte is the property's id; 0x0E means the case replaces kEmpties, since giving
    // both would state the empty streams twice.
    const Bytes& p = c.Properties;
    // The empty-stream bits first where a case brings its own.
    Bytes files = p[0] == 0x0E ? Files(p + kNames4) : Files(kEmpties + p + kNames4);
    EXPECT_EQ(ListingOf(Archive(abcde, Header(streams, files))).State, c.Expected) << c.What;
  }
}

// Attributes of each file: 4 bytes each, all defined.
Bytes Attributes(const std::vector<uint32_t>& each) {
  Bytes data = {0x01, 0x00};
  for (uint32_t a : each) data = data + Bytes{uint8_t(a), uint8_t(a >> 8), uint8_t(a >> 16), uint8_t(a >> 24)};
  return Bytes{0x15, uint8_t(data.size())} + data;
}

// A directory is an empty stream that is no empty file, or a file whose attributes
// say directory; one that has data is a file to some extractors, and an empty file
// that the attributes call a directory is one thing to 7-Zip and another to the rest.
TEST(SevenZip, ADirectoryByItsAttributesHasNoData) {
  const Bytes abcde = {'a', 'b', 'c', 'd', 'e'};
  const Bytes streams = kPack + kFolder + SubStreams();
  const uint32_t file = 0x20, dir = 0x10, unixDir = 0x8000 | (040755u << 16), unixFile = 0x8000 | (0100644u << 16);
  struct Case {
    const char* What;
    std::vector<uint32_t> Attributes;  // a.txt, b.txt, e.txt (an empty file), d (a directory)
    Verdict Expected;
  } cases[] = {
      {"files and a directory", {file, file, file, dir}, Verdict::kIntact},
      {"a Unix mode for each", {unixFile, unixFile, unixFile, unixDir}, Verdict::kIntact},
      {"a directory without the attribute", {file, file, file, file}, Verdict::kIntact},
      {"a file with data that says directory", {file, dir, file, dir}, Verdict::kDamaged},
      {"a file with data whose Unix mode says directory", {unixDir, file, file, dir}, Verdict::kDamaged},
      {"an empty file that says directory", {file, file, dir, dir}, Verdict::kDamaged},
  };
  for (const Case& c : cases) {
    archive::Listing l = ListingOf(Archive(abcde, Header(streams, Files(kEmpties + Attributes(c.Attributes) + kNames4))));
    EXPECT_EQ(l.State, c.Expected) << c.What;
    if (c.Expected == Verdict::kIntact) EXPECT_EQ(l.Entries, 3u) << c.What;
  }
}

// The copy coder's output is its packed stream: sizes that differ contradict each
// other, and no coder makes data of no packed bytes.
TEST(SevenZip, AFolderWhoseSizesContradictEachOtherIsDamage) {
  const Bytes abcde = {'a', 'b', 'c', 'd', 'e'};
  // One folder of one coder with this id, unpacking to this size.
  auto folder = [](const Bytes& id, uint8_t size) {
    return Bytes{0x07, 0x0B, 0x01, 0x00, 0x01, uint8_t(id.size())} + id + Bytes{0x0C, size, 0x00};
  };
  const Bytes lzma = {0x03, 0x01, 0x01};
  const Bytes files = Files(kEmpties + kNames4);
  struct Case {
    const char* What;
    Bytes Pack;
    Bytes Folder;
    Verdict Expected;
  } cases[] = {
      {"copied, 5 bytes of 5", kPack, folder({0x00}, 5), Verdict::kIntact},
      {"copied, 4 bytes of 5", kPack, folder({0x00}, 4), Verdict::kDamaged},
      {"copied, 6 bytes of 5", kPack, folder({0x00}, 6), Verdict::kDamaged},
      {"LZMA, 6 bytes of 5", kPack, folder(lzma, 6), Verdict::kIntact},
      {"LZMA, 6 bytes of none", Bytes{0x06, 0x00, 0x01, 0x09, 0x00, 0x00}, folder(lzma, 6), Verdict::kDamaged},
  };
  for (const Case& c : cases) {
    Bytes sub = SubStreams({uint8_t(c.Folder[c.Folder.size() - 2] - 2)});  // b.txt takes the last two
    EXPECT_EQ(ListingOf(Archive(abcde, Header(c.Pack + c.Folder + sub, files))).State, c.Expected) << c.What;
  }
}

// 7z's number: the first byte's leading ones say how many bytes follow.
Bytes Number(uint64_t v) {
  if (v < 0x80) return {uint8_t(v)};
  if (v < 0x4000) return {uint8_t(0x80 | (v >> 8)), uint8_t(v)};
  Bytes b = {0xFF};
  for (int i = 0; i < 8; ++i) b.push_back(uint8_t(v >> (8 * i)));
  return b;
}

// A packed header: its packed stream of packedLength bytes at pack position at,
// one folder of the coder id and properties given, said to unpack to size bytes of
// that CRC.
Bytes EncodedHeader(uint64_t at, uint64_t packedLength, uint64_t size, const Bytes& crc,
                    const Bytes& coder = {0x01, 0x00}) {
  return Bytes{0x17, 0x06} + Number(at) + Bytes{0x01, 0x09} + Number(packedLength) + Bytes{0x00, 0x07, 0x0B, 0x01, 0x00, 0x01} +
         coder + Bytes{0x0C} + Number(size) + (crc.empty() ? Bytes{} : Bytes{0x0A, 0x01} + crc) + Bytes{0x00, 0x00};
}

Bytes CrcOf(const Bytes& b) {
  return Crc(std::string(b.begin(), b.end()));
}

// A header packed by the copy coder, the 7-Zip way: the files' data, then the
// header's own packed stream, then the record that describes it.
TEST(SevenZip, PackedHeadersAreDecodedAndRead) {
  const Bytes abcde = {'a', 'b', 'c', 'd', 'e'};
  const uint64_t n = kGood.size();
  Bytes twice = EncodedHeader(5, n, n, CrcOf(kGood));
  struct Case {
    const char* What;
    Bytes Packed;
    Bytes Record;
    Verdict Expected;
  } cases[] = {
      {"as built", abcde + kGood, EncodedHeader(5, n, n, CrcOf(kGood)), Verdict::kIntact},
      {"no CRC of the header", abcde + kGood, EncodedHeader(5, n, n, {}), Verdict::kNoCheck},
      {"a CRC not the header's", abcde + kGood, EncodedHeader(5, n, n, Crc("x")), Verdict::kDamaged},
      {"an unpacked size short of its bytes", abcde + kGood, EncodedHeader(5, n, n - 1, CrcOf(kGood)), Verdict::kDamaged},
      {"an unpacked size past its bytes", abcde + kGood, EncodedHeader(5, n, n + 1, CrcOf(kGood)), Verdict::kDamaged},
      // Sizes only LZMA could make of so few bytes: the bound refuses them before
      // anything is decoded (for the copy coder the sizes would contradict first).
      {"an unpacked size of 2^40", abcde + kGood, EncodedHeader(5, n, uint64_t{1} << 40, CrcOf(kGood), {0x23, 0x03, 0x01, 0x01, 0x05, 0x5D, 0x00, 0x00, 0x01, 0x00}), Verdict::kWindowTooLarge},
      {"an unpacked size of 16 MiB and a byte", abcde + kGood, EncodedHeader(5, n, (16u << 20) + 1, CrcOf(kGood), {0x23, 0x03, 0x01, 0x01, 0x05, 0x5D, 0x00, 0x00, 0x01, 0x00}), Verdict::kWindowTooLarge},
      {"an LZMA dictionary of 4 GiB", abcde + kGood, EncodedHeader(5, n, n, CrcOf(kGood), {0x23, 0x03, 0x01, 0x01, 0x05, 0x5D, 0xFF, 0xFF, 0xFF, 0xFF}), Verdict::kDamaged},
      {"a header packed by PPMd", abcde + kGood, EncodedHeader(5, n, n, CrcOf(kGood), {0x23, 0x03, 0x04, 0x01, 0x05, 0x06, 0x00, 0x00, 0x00, 0x01}), Verdict::kMethodNotDecoded},
      {"a packed stream past its room", abcde + kGood, EncodedHeader(6, n, n, CrcOf(kGood)), Verdict::kTruncated},
      {"a packed header in a packed header", abcde + twice, EncodedHeader(5, twice.size(), twice.size(), CrcOf(twice)), Verdict::kFormatNotRead},
      {"bytes after the record", abcde + kGood, EncodedHeader(5, n, n, CrcOf(kGood)) + Bytes{0x00}, Verdict::kDamaged},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ListingOf(Archive(c.Packed, c.Record)).State, c.Expected) << c.What;
    if (c.Expected == Verdict::kIntact) EXPECT_EQ(ProvenListingOf(Archive(c.Packed, c.Record)).State, c.Expected) << c.What;
  }
  archive::Listing packed = ListingOf(Archive(abcde + kGood, EncodedHeader(5, n, n, CrcOf(kGood))));
  EXPECT_EQ(archive::CompareListings(packed, ListingOf(Archive(abcde, kGood))), Comparison::kSame);
}

// Where contents are proven the folder is decoded and cut into its files' streams:
// what its header says of sizes and CRCs must hold for the bytes themselves.
TEST(SevenZip, ProvenFoldersHoldWhatTheirHeadersSay) {
  const Bytes abcde = {'a', 'b', 'c', 'd', 'e'};
  auto folder = [](uint8_t size) { Bytes f = kFolder; f[8] = size; return f; };
  Bytes ppmd = {0x07, 0x0B, 0x01, 0x00, 0x01, 0x23, 0x03, 0x04, 0x01, 0x05, 0x06, 0x00, 0x00, 0x00, 0x01, 0x0C, 0x05, 0x00};
  Bytes unknown = {0x07, 0x0B, 0x01, 0x00, 0x01, 0x03, 0x7F, 0x7E, 0x7D, 0x0C, 0x05, 0x00};
  struct Case {
    const char* What;
    Bytes Packed;
    Bytes Header;
    Verdict Headers;  // the listing of the headers alone
    Verdict Proven;
    const char* Method;
  } cases[] = {
      {"as built", abcde, kGood, Verdict::kIntact, Verdict::kIntact, ""},
      {"a byte of data changed", Bytes{'a', 'b', 'X', 'd', 'e'}, kGood, Verdict::kIntact, Verdict::kFailsCheck, ""},
      {"the last byte changed", Bytes{'a', 'b', 'c', 'd', 'E'}, kGood, Verdict::kIntact, Verdict::kFailsCheck, ""},
      // The copy coder's output is its packed stream: other sizes contradict it.
      {"a folder size short of its data", abcde, Header(kPack + folder(4) + SubStreams(), Files(kEmpties + kNames4)), Verdict::kDamaged, Verdict::kDamaged, ""},
      {"a folder size past its data", abcde, Header(kPack + folder(6) + SubStreams(), Files(kEmpties + kNames4)), Verdict::kDamaged, Verdict::kDamaged, ""},
      {"streams summing past the folder", abcde, Header(kPack + kFolder + SubStreams({0x06}), Files(kEmpties + kNames4)), Verdict::kDamaged, Verdict::kDamaged, ""},
      {"a first stream one byte long", abcde, Header(kPack + kFolder + SubStreams({0x02}), Files(kEmpties + kNames4)), Verdict::kIntact, Verdict::kFailsCheck, ""},
      {"PPMd", abcde, Header(kPack + ppmd + SubStreams(), Files(kEmpties + kNames4)), Verdict::kIntact, Verdict::kMethodNotDecoded, "PPMd"},
      {"a coder 7-Zip does not name", abcde, Header(kPack + unknown + SubStreams(), Files(kEmpties + kNames4)), Verdict::kIntact, Verdict::kMethodNotDecoded, "7F7E7D"},
  };
  for (const Case& c : cases) {
    Bytes archive = Archive(c.Packed, c.Header);
    EXPECT_EQ(ListingOf(archive).State, c.Headers) << c.What;
    archive::Listing proven = ProvenListingOf(archive);
    EXPECT_EQ(proven.State, c.Proven) << c.What;
    EXPECT_EQ(std::string(proven.Method, proven.MethodLength), c.Method) << c.What;
  }
}

TEST(SevenZip, HandMadeHeadersAreListedOrRefusedSafely) {
  const Bytes abcde = {'a', 'b', 'c', 'd', 'e'};
  const Bytes huge = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
  Bytes aes = kFolder;
  aes[5] = 0x04, aes[6] = 0x06;  // a coder id of four bytes
  aes.insert(aes.begin() + 7, {0xF1, 0x07, 0x01});
  struct Case {
    const char* What;
    Bytes Archive;
    Verdict Expected;
  } cases[] = {
      {"as built", Archive(abcde, kGood), Verdict::kIntact},
      {"no header at all", Archive({}, {}), Verdict::kIntact},
      {"a count of files of 2^63", Archive(abcde, Header(kPack + kFolder + SubStreams(), Bytes{0x05} + huge + Bytes{0x00})), Verdict::kDamaged},
      {"one file fewer", Archive(abcde, Header(kPack + kFolder + SubStreams(), Files(kEmpties + kNames4, 3))), Verdict::kDamaged},
      {"one file more", Archive(abcde, Header(kPack + kFolder + SubStreams(), Files(kEmpties + kNames4, 5))), Verdict::kDamaged},
      {"a count of folders of 2^63", Archive(abcde, Header(kPack + Bytes{0x07, 0x0B} + huge + Bytes{0x00}, {})), Verdict::kDamaged},
      {"a count of pack streams of 2^63", Archive(abcde, Header(Bytes{0x06, 0x00} + huge + Bytes{0x09, 0x05, 0x00}, {})), Verdict::kDamaged},
      {"a count of streams of 2^63", Archive(abcde, Header(kPack + kFolder + Bytes{0x08, 0x0D} + huge + Bytes{0x00}, {})), Verdict::kDamaged},
      {"a first stream larger than its folder", Archive(abcde, Header(kPack + kFolder + SubStreams({0x06}), Files(kEmpties + kNames4))), Verdict::kDamaged},
      {"packed data past the header", Archive(abcde, Header(Bytes{0x06, 0x00, 0x01, 0x09, 0x06, 0x00} + kFolder + SubStreams(), Files(kEmpties + kNames4))), Verdict::kTruncated},
      {"a pack position past the header", Archive(abcde, Header(Bytes{0x06, 0x01, 0x01, 0x09, 0x05, 0x00} + kFolder + SubStreams(), Files(kEmpties + kNames4))), Verdict::kTruncated},
      {"a name without its end", Archive(abcde, Header(kPack + kFolder + SubStreams(), Files(kEmpties + Bytes{0x11, 0x05, 0x00, 'a', 0, 'b', 0}))), Verdict::kDamaged},
      {"a lone surrogate", Archive(abcde, Header(kPack + kFolder + SubStreams(), Files(kEmpties + Names({u"a.txt", u"b\xD800", u"e", u"d"})))), Verdict::kDamaged},
      {"an empty name", Archive(abcde, Header(kPack + kFolder + SubStreams(), Files(kEmpties + Names({u"a.txt", u"", u"e", u"d"})))), Verdict::kDamaged},
      {"names left over", Archive(abcde, Header(kPack + kFolder + SubStreams(), Files(kEmpties + Names({u"a", u"b", u"e", u"d", u"x"})))), Verdict::kDamaged},
      {"no names", Archive(abcde, Header(kPack + kFolder + SubStreams(), Files(kEmpties))), Verdict::kDamaged},
      {"a property size past the header", Archive(abcde, Header(kPack + kFolder + SubStreams(), Files(kEmpties + Bytes{0x11, 0x7F, 0x00}))), Verdict::kDamaged},
      {"empty streams that leave too few", Archive(abcde, Header(kPack + kFolder + SubStreams(), Files(Bytes{0x0E, 0x01, 0x70, 0x0F, 0x01, 0x80} + kNames4))), Verdict::kDamaged},
      {"an anti item", Archive(abcde, Header(kPack + kFolder + SubStreams(), Files(kEmpties + Bytes{0x10, 0x01, 0x40} + kNames4))), Verdict::kFormatNotRead},
      {"a property not known", Archive(abcde, Header(kPack + kFolder + SubStreams(), Files(kEmpties + Bytes{0x18, 0x01, 0x00} + kNames4))), Verdict::kFormatNotRead},
      {"streams without CRCs", Archive(abcde, Header(kPack + kFolder + Bytes{0x08, 0x0D, 0x02, 0x09, 0x03, 0x00}, Files(kEmpties + kNames4))), Verdict::kNoCheck},
      {"an encrypting coder", Archive(abcde, Header(kPack + aes + SubStreams(), Files(kEmpties + kNames4))), Verdict::kEncrypted},
      {"65 coders", Archive(abcde, Header(kPack + Bytes{0x07, 0x0B, 0x01, 0x00, 0x41}, {})), Verdict::kFormatNotRead},
      {"additional streams", Archive(abcde, Bytes{0x01, 0x03, 0x00, 0x00}), Verdict::kFormatNotRead},
      {"a packed header of data that is no header", Archive(abcde, Bytes{0x17} + kPack + Bytes(kFolder.begin(), kFolder.end() - 1) + Bytes{0x0A, 0x01} + Crc("abcde") + Bytes{0x00, 0x00}), Verdict::kDamaged},
      {"an encrypted header", Archive(abcde, Bytes{0x17} + kPack + aes + Bytes{0x00}), Verdict::kEncrypted},
      {"a damaged packed header", Archive(abcde, Bytes{0x17} + kPack + Bytes{0x07, 0x0B} + huge), Verdict::kDamaged},
      {"another first byte", Archive(abcde, Bytes{0x02} + kGood), Verdict::kDamaged},
      {"bytes after the header's end", Archive(abcde, kGood + Bytes{0x00}), Verdict::kDamaged},
      {"streams but no files", Archive(abcde, Header(kPack + kFolder + SubStreams(), {})), Verdict::kDamaged},
  };
  for (const Case& c : cases) EXPECT_EQ(ListingOf(c.Archive).State, c.Expected) << c.What;
  archive::Listing good = ListingOf(Archive(abcde, kGood));
  EXPECT_EQ(archive::CompareListings(good, ListingOfEntries({{"a.txt", 3, archive::Crc32(0, abcde.data(), 3)},
                                                             {"b.txt", 2, archive::Crc32(0, abcde.data() + 3, 2)},
                                                             {"e.txt", 0, 0}},
                                                            CheckKind::kCrc32)),
            Comparison::kSame);
}

}  // namespace
}  // namespace kelvora::testing
