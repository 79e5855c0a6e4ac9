// This format's reader on real archives and on hand-made and damaged ones.
#include <gtest/gtest.h>

#include "fixtures.h"

namespace kelvora::testing {
namespace {

using archive::CheckKind;
using archive::Comparison;
using archive::Verdict;

// The archives made once for this binary: stored, two methods, garbled, and a set
// of volumes.
bool MakeArjFixtures() {
  static bool made = false, ok = false;
  if (made) return ok;
  made = true;
  WriteFixtureFile("src/a.txt", "hello world\n");
  WriteFixtureFile("src/sub/B.TXT", "second file contents\n");
  WriteFixtureFile("src/empty.dat", "");
  std::string text;
  for (int i = 0; i < 400; ++i) text += "line " + std::to_string(i) + " of a text that packs\n";
  WriteFixtureFile("src/long.txt", text);
  std::string noise;
  uint32_t x = 12345;
  for (int i = 0; i < 120000; ++i) {
    x = x * 1103515245u + 12345u;
    noise += static_cast<char>(x >> 24);
  }
  WriteFixtureFile("src/noise.bin", noise);
  std::string files = "a.txt sub/B.TXT empty.dat long.txt";
  ok = RunIn("cd src && arj a -y -m0 ../m0.arj " + files) == 0 &&
       RunIn("cd src && arj a -y -m1 ../m1.arj " + files) == 0 &&
       RunIn("cd src && arj a -y -m4 ../m4.arj " + files) == 0 &&
       RunIn("cd src && arj a -y -gsecret ../garbled.arj a.txt") == 0 &&
       RunIn("cd src && arj a -y -m0 -v50k ../vol.arj noise.bin") == 0;
  return ok;
}


TEST(Arj, ListsWhatLsarListsOfRealArchives) {
  KELVORA_NEED_TOOLS("arj", "lsar", "python3");
  ASSERT_TRUE(MakeArjFixtures());
  for (const char* name : {"m0.arj", "m1.arj", "m4.arj"}) {
    bool ok = false;
    std::vector<EntryFacts> lsar = LsarEntries(name, ok);
    ASSERT_TRUE(ok) << name;
    ASSERT_EQ(lsar.size(), 4u) << name;
    archive::Listing mine = ListingOfFixture(name);
    EXPECT_EQ(mine.State, Verdict::kIntact) << name;
    EXPECT_EQ(mine.Check, CheckKind::kCrc32) << name;
    EXPECT_EQ(archive::CompareListings(mine, ListingOfEntries(lsar, CheckKind::kCrc32)),
              Comparison::kSame)
        << name;
  }
}

TEST(Arj, RealArchivesDamagedAreNotIntact) {
  KELVORA_NEED_TOOLS("arj");
  ASSERT_TRUE(MakeArjFixtures());
  Bytes good = Fixture("m1.arj");
  ASSERT_GT(good.size(), 200u);
  // The first file header starts right after the main header: 4 + size + 4 + 2.
  size_t second = 4 + archive::Le16(&good[2]) + 4 + 2;
  struct Case {
    const char* What;
    Bytes Data;
    Verdict Want;
  };
  auto cut = [&](size_t n) { return Bytes(good.begin(), good.begin() + n); };
  auto flip = [&](size_t at) {
    Bytes b = good;
    b[at] ^= 0x20;
    return b;
  };
  auto append = [&](Bytes tail) {
    Bytes b = good;
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
  };
  Case cases[] = {
      {"cut in the end marker", cut(good.size() - 1), Verdict::kTruncated},
      {"cut before the end marker", cut(good.size() - 4), Verdict::kTruncated},
      {"cut in the middle", cut(good.size() / 2), Verdict::kTruncated},
      {"cut in the main header", cut(20), Verdict::kTruncated},
      {"cut after the main header", cut(second), Verdict::kTruncated},
      {"main header byte flipped", flip(10), Verdict::kDamaged},
      {"file name byte flipped", flip(second + 4 + 46), Verdict::kDamaged},
      {"a byte appended", append({0}), Verdict::kTrailingData},
      {"a second end marker appended", append({0x60, 0xEA, 0, 0}), Verdict::kTrailingData},
      {"garbled", Fixture("garbled.arj"), Verdict::kEncrypted},
      {"first volume", Fixture("vol.arj"), Verdict::kMultiVolume},
      {"second volume", Fixture("vol.a01"), Verdict::kMultiVolume},
  };
  for (const Case& c : cases) EXPECT_EQ(ListingOf(c.Data).State, c.Want) << c.What;
}

// ---- hand-made archives ----


struct ArjEntry {
  uint8_t Type = 0;
  uint8_t Flags = 0;
  std::string Name = "a.txt";
  std::string Data = "hello world\n";
  uint32_t Packed = UINT32_MAX;  // the data's length unless given
  uint32_t Crc = 0xAF083B2D;
  std::string Extended;  // one extended header when not empty
  bool ExtendedCrcRight = true;
  uint8_t Host = 0;  // MS-DOS
  uint8_t Method = 0;
  uint16_t Mode = 0x20;  // the access mode: for MS-DOS, its attributes
};

// A header: "60 EA", size, basic header (30-byte first part), CRC, no extended headers.
Bytes ArjHeader(const ArjEntry& e) {
  Bytes basic = {30, 11, 1, e.Host, e.Flags, e.Method, e.Type, 0};
  Put32(basic, 0x5A5A5A5A);  // mtime
  Put32(basic, e.Packed == UINT32_MAX ? static_cast<uint32_t>(e.Data.size()) : e.Packed);
  Put32(basic, static_cast<uint32_t>(e.Data.size()));
  Put32(basic, e.Crc);
  Put16(basic, 0);
  Put16(basic, e.Mode);
  Put16(basic, 0);
  basic.insert(basic.end(), e.Name.begin(), e.Name.end());
  basic.push_back(0);
  basic.push_back(0);  // comment
  Bytes h = {0x60, 0xEA};
  Put16(h, static_cast<uint32_t>(basic.size()));
  h.insert(h.end(), basic.begin(), basic.end());
  Put32(h, archive::Crc32(0, basic.data(), static_cast<uint32_t>(basic.size())));
  if (!e.Extended.empty()) {
    Put16(h, static_cast<uint32_t>(e.Extended.size()));
    h.insert(h.end(), e.Extended.begin(), e.Extended.end());
    uint32_t crc = archive::Crc32(0, reinterpret_cast<const uint8_t*>(e.Extended.data()),
                                  static_cast<uint32_t>(e.Extended.size()));
    Put32(h, e.ExtendedCrcRight ? crc : crc ^ 1);
  }
  Put16(h, 0);
  return h;
}

Bytes ArjArchive(const std::vector<ArjEntry>& entries, uint8_t mainFlags = 0) {
  ArjEntry main;
  main.Type = 2;
  main.Flags = mainFlags;
  main.Name = "t.arj";
  main.Data = "";
  main.Crc = 0;
  Bytes b = ArjHeader(main);
  for (const ArjEntry& e : entries) {
    Bytes h = ArjHeader(e);
    b.insert(b.end(), h.begin(), h.end());
    // A packed size given, and less than the data, takes that much of it.
    size_t packed = e.Packed < e.Data.size() ? e.Packed : e.Data.size();
    b.insert(b.end(), e.Data.begin(), e.Data.begin() + packed);
  }
  b.insert(b.end(), {0x60, 0xEA, 0, 0});
  return b;
}

TEST(Arj, HandMadeArchivesListFilesAndLeaveDirectoriesOut) {
  ArjEntry dir;
  dir.Type = 3;
  dir.Name = "sub";
  dir.Data = "";
  dir.Crc = 0;
  ArjEntry inDir;
  inDir.Name = "sub/a.txt";
  archive::Listing l = ListingOf(ArjArchive({ArjEntry{}, dir, inDir}));
  EXPECT_EQ(l.State, Verdict::kIntact);
  EXPECT_EQ(archive::CompareListings(l, ListingOfEntries({{"a.txt", 12, 0xAF083B2D},
                                                         {"sub/a.txt", 12, 0xAF083B2D}},
                                                        CheckKind::kCrc32)),
            Comparison::kSame);
  EXPECT_EQ(ListingOf(ArjArchive({})).State, Verdict::kIntact);
  EXPECT_EQ(ListingOf(ArjArchive({})).Entries, 0u);
}

// A directory is file type 3, or on the hosts that keep MS-DOS attributes a file
// whose attributes say directory; one that declares data is a file to some
// extractors. A stored entry's sizes are one, and nothing unpacks from no bytes.
TEST(Arj, DirectoriesAndSizesThatContradictTheirHeaderAreDamage) {
  auto with = [](auto change) {
    ArjEntry e;
    e.Name = "b.txt";
    change(e);
    return ArjArchive({ArjEntry{}, e});
  };
  auto directory = [](ArjEntry& e) {
    e.Name = "def";
    e.Data = "";
    e.Crc = 0;
  };
  struct Case {
    const char* What;
    Bytes Data;
    Verdict Want;
    uint64_t Entries;
  } cases[] = {
      {"file type 3", with([&](ArjEntry& e) { directory(e), e.Type = 3; }), Verdict::kIntact, 1},
      {"the MS-DOS directory attribute", with([&](ArjEntry& e) { directory(e), e.Mode = 0x10; }),
       Verdict::kIntact, 1},
      {"the attribute on Win32", with([&](ArjEntry& e) { directory(e), e.Mode = 0x10, e.Host = 11; }),
       Verdict::kIntact, 1},
      {"an empty file", with(directory), Verdict::kIntact, 2},
      {"0x10 in a Unix access mode", with([&](ArjEntry& e) { directory(e), e.Mode = 0x10, e.Host = 2; }),
       Verdict::kIntact, 2},
      {"file type 3 with data", with([](ArjEntry& e) { e.Type = 3; }), Verdict::kDamaged, 1},
      {"file type 3 with a check", with([&](ArjEntry& e) { directory(e), e.Type = 3, e.Crc = 1; }),
       Verdict::kDamaged, 0},
      {"the attribute with data", with([](ArjEntry& e) { e.Mode = 0x10; }), Verdict::kDamaged, 1},
      {"stored, sizes agree", with([](ArjEntry&) {}), Verdict::kIntact, 2},
      {"stored, 5 packed for 12", with([](ArjEntry& e) { e.Packed = 5; }), Verdict::kDamaged, 2},
      {"packed, 5 for 12", with([](ArjEntry& e) { e.Packed = 5, e.Method = 1; }), Verdict::kIntact, 2},
      {"packed, 12 from none", with([](ArjEntry& e) { e.Packed = 0, e.Method = 1; }), Verdict::kDamaged, 2},
  };
  for (const Case& c : cases) {
    archive::Listing l = ListingOf(c.Data);
    EXPECT_EQ(l.State, c.Want) << c.What;
    if (c.Want == Verdict::kIntact) EXPECT_EQ(l.Entries, c.Entries) << c.What;
  }
}

TEST(Arj, HostileAndUnreadHeadersAreNotIntact) {
  auto with = [](auto change) {
    ArjEntry e;
    change(e);
    return ArjArchive({e});
  };
  Bytes hugeBasic = ArjArchive({});
  hugeBasic.insert(hugeBasic.end() - 4, {0x60, 0xEA, 0xFF, 0xFF});
  Bytes pastEnd = ArjArchive({});
  pastEnd.insert(pastEnd.end() - 4, {0x60, 0xEA, 0x00, 0x08});  // 2048 bytes claimed
  Bytes extPastEnd = ArjArchive({ArjEntry{}});
  // The first file header's extended-header size, at the end of that header.
  size_t mainLength = ArjArchive({}).size() - 4;
  size_t extAt = mainLength + ArjHeader(ArjEntry{}).size() - 2;
  extPastEnd[extAt] = 0xF0;
  extPastEnd[extAt + 1] = 0xFF;
  Bytes notMainFirst = ArjHeader(ArjEntry{});
  notMainFirst.insert(notMainFirst.end(), {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n', 0x60, 0xEA, 0, 0});
  struct Case {
    const char* What;
    Bytes Data;
    Verdict Want;
  } cases[] = {
      {"basic header larger than the format allows", hugeBasic, Verdict::kDamaged},
      {"basic header past the end", pastEnd, Verdict::kTruncated},
      {"extended header past the end", extPastEnd, Verdict::kTruncated},
      {"extended header checked", with([](ArjEntry& e) { e.Extended = "ext data"; }), Verdict::kIntact},
      {"extended header failing its CRC",
       with([](ArjEntry& e) {
         e.Extended = "ext data";
         e.ExtendedCrcRight = false;
       }),
       Verdict::kDamaged},
      {"packed size past the end", with([](ArjEntry& e) { e.Packed = 0xFFFFFFF0u; }), Verdict::kTruncated},
      {"garbled entry", with([](ArjEntry& e) { e.Flags = 0x01; }), Verdict::kEncrypted},
      {"entry continued in the next volume", with([](ArjEntry& e) { e.Flags = 0x04; }), Verdict::kMultiVolume},
      {"entry continued from a volume", with([](ArjEntry& e) { e.Flags = 0x08; }), Verdict::kMultiVolume},
      {"volume label", with([](ArjEntry& e) { e.Type = 4; }), Verdict::kFormatNotRead},
      {"chapter", with([](ArjEntry& e) { e.Type = 5; }), Verdict::kFormatNotRead},
      {"second main header", with([](ArjEntry& e) { e.Type = 2; }), Verdict::kDamaged},
      {"volume archive", ArjArchive({ArjEntry{}}, 0x04), Verdict::kMultiVolume},
      {"garbled archive", ArjArchive({ArjEntry{}}, 0x01), Verdict::kEncrypted},
      {"no main header first", notMainFirst, Verdict::kDamaged},
      {"the id alone", Bytes{0x60, 0xEA}, Verdict::kTruncated},
      {"not ARJ", Bytes{0x60, 0xEB, 0, 0}, Verdict::kFormatNotRead},
  };
  for (const Case& c : cases) EXPECT_EQ(ListingOf(c.Data).State, c.Want) << c.What;
}

}  // namespace
}  // namespace kelvora::testing
