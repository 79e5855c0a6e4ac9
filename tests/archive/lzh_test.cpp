// This format's reader on real archives and on hand-made and damaged ones.
#include <gtest/gtest.h>

#include "fixtures.h"

namespace kelvora::testing {
namespace {

using archive::CheckKind;
using archive::Comparison;
using archive::Verdict;

const char* const kLevels[] = {"l0.lzh", "l1.lzh", "l2.lzh"};
const std::string kLongName(222, 'n');  // a level 2 header of 256 bytes, which writers pad

// The archives made once for this binary (the archiver is slow to start): one per
// header level, with a directory, an empty file and a packed one.
bool MakeLzhFixtures() {
  static bool made = false, ok = false;
  if (made) return ok;
  made = true;
  WriteFixtureFile("src/a.txt", "hello world\n");
  WriteFixtureFile("src/sub/B.TXT", "second file contents\n");
  WriteFixtureFile("src/empty.dat", "");
  std::string text;
  for (int i = 0; i < 400; ++i) text += "line " + std::to_string(i) + " of a text that packs\n";
  WriteFixtureFile("src/long.txt", text);
  WriteFixtureFile("src/" + kLongName, "hi\n");
  std::string files = " a.txt sub empty.dat long.txt";
  ok = RunIn("cd src && lha a0 ../l0.lzh" + files) == 0 &&
       RunIn("cd src && lha a1 ../l1.lzh" + files) == 0 &&
       RunIn("cd src && lha a2 ../l2.lzh" + files) == 0 &&
       RunIn("cd src && lha a2 ../pad.lzh " + kLongName) == 0;
  return ok;
}


TEST(Lzh, ListsWhatLsarListsOfRealArchives) {
  KELVORA_NEED_TOOLS("lha", "lsar", "python3");
  ASSERT_TRUE(MakeLzhFixtures());
  for (const char* name : {"l0.lzh", "l1.lzh", "l2.lzh", "pad.lzh"}) {
    bool ok = false;
    std::vector<EntryFacts> lsar = LsarEntries(name, ok);
    ASSERT_TRUE(ok) << name;
    ASSERT_FALSE(lsar.empty()) << name;
    archive::Listing mine = ListingOfFixture(name);
    EXPECT_EQ(mine.State, Verdict::kIntact) << name;
    EXPECT_EQ(mine.Check, CheckKind::kCrc16) << name;
    EXPECT_EQ(mine.Entries, lsar.size()) << name;
    EXPECT_EQ(archive::CompareListings(mine, ListingOfEntries(lsar, CheckKind::kCrc16)),
              Comparison::kSame)
        << name;
  }
  // The one header of 256 bytes was padded to 257.
  EXPECT_EQ(archive::Le16(Fixture("pad.lzh").data()), 257);
}

TEST(Lzh, RealArchivesDamagedAreNotIntact) {
  KELVORA_NEED_TOOLS("lha");
  ASSERT_TRUE(MakeLzhFixtures());
  struct Case {
    std::string What;
    Bytes Data;
    Verdict Want;
  };
  std::vector<Case> cases;
  for (const char* name : kLevels) {
    Bytes good = Fixture(name);
    ASSERT_GT(good.size(), 100u) << name;
    std::string n = name;
    Bytes flipped = good;
    // In the first name: in the base header at levels 0 and 1, in the name's
    // extended header after the header CRC's at level 2.
    flipped[n == "l2.lzh" ? 33 : 25] ^= 0x01;
    Bytes appended = good;
    appended.push_back(0);
    cases.push_back({n + " cut in the end byte", Bytes(good.begin(), good.end() - 1), Verdict::kTruncated});
    cases.push_back({n + " cut in the middle", Bytes(good.begin(), good.begin() + good.size() / 2), Verdict::kTruncated});
    cases.push_back({n + " cut in the first header", Bytes(good.begin(), good.begin() + 22), Verdict::kTruncated});
    cases.push_back({n + " header byte flipped", flipped, Verdict::kDamaged});
    cases.push_back({n + " a byte appended", appended, Verdict::kTrailingData});
  }
  for (const Case& c : cases) EXPECT_EQ(ListingOf(c.Data).State, c.Want) << c.What;
}

// ---- hand-made archives ----

void Append(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

uint16_t Crc16Of(const std::string& s) {
  return archive::Crc16(0, reinterpret_cast<const uint8_t*>(s.data()), static_cast<uint32_t>(s.size()));
}

// A level 0 header and its data; packed is the data's length unless given.
// A packed size less than the data's takes that much of it.
Bytes Level0(const std::string& name, const std::string& data, int64_t packed = -1,
             const char* method = "-lh0-", uint8_t attribute = 0x20) {
  Bytes h;
  Append(h, method);
  Put32(h, packed < 0 ? static_cast<uint32_t>(data.size()) : static_cast<uint32_t>(packed));
  Put32(h, static_cast<uint32_t>(data.size()));
  Put32(h, 0x5A5A5A5A);
  h.push_back(attribute);
  h.push_back(0);
  h.push_back(static_cast<uint8_t>(name.size()));
  Append(h, name);
  Put16(h, Crc16Of(data));
  uint8_t sum = 0;
  for (uint8_t c : h) sum = static_cast<uint8_t>(sum + c);
  h.insert(h.begin(), {static_cast<uint8_t>(h.size()), sum});
  Bytes& b = h;
  Append(b, packed >= 0 && static_cast<size_t>(packed) < data.size() ? data.substr(0, packed) : data);
  return b;
}

struct Ext {
  uint8_t Type;
  std::string Data;
};

// A level 2 header with these extended headers after the header CRC one, and its data.
Bytes Level2(const std::vector<Ext>& exts, const std::string& data, bool withCrc = true,
             const char* method = "-lh0-") {
  std::vector<Ext> all;
  if (withCrc) all.push_back({0x00, std::string(2, '\0')});
  all.insert(all.end(), exts.begin(), exts.end());
  Bytes h;
  Put16(h, 0);  // total, below
  Append(h, method);
  Put32(h, static_cast<uint32_t>(data.size()));
  Put32(h, static_cast<uint32_t>(data.size()));
  Put32(h, 0x5A5A5A5A);
  h.push_back(0x20);
  h.push_back(2);
  Put16(h, Crc16Of(data));
  h.push_back('U');
  Put16(h, all.empty() ? 0 : static_cast<uint32_t>(all[0].Data.size() + 3));
  for (size_t i = 0; i < all.size(); ++i) {
    h.push_back(all[i].Type);
    Append(h, all[i].Data);
    Put16(h, i + 1 < all.size() ? static_cast<uint32_t>(all[i + 1].Data.size() + 3) : 0);
  }
  h[0] = static_cast<uint8_t>(h.size());
  h[1] = static_cast<uint8_t>(h.size() >> 8);
  if (withCrc) {
    uint16_t crc = archive::Crc16(0, h.data(), static_cast<uint32_t>(h.size()));
    h[27] = static_cast<uint8_t>(crc);
    h[28] = static_cast<uint8_t>(crc >> 8);
  }
  Append(h, data);
  return h;
}

Bytes Archive(std::vector<Bytes> entries) {
  Bytes b;
  for (const Bytes& e : entries) b.insert(b.end(), e.begin(), e.end());
  b.push_back(0);
  return b;
}

TEST(Lzh, HandMadeArchivesJoinDirectoryAndName) {
  archive::Listing l =
      ListingOf(Archive({Level0("a.txt", "hello world\n"),
                         Level2({{0x01, "b.txt"}, {0x02, "sub\xFF" "deeper\xFF"}}, "x"),
                         Level2({{0x02, "sub\xFF"}}, "", true, "-lhd-")}));
  EXPECT_EQ(l.State, Verdict::kIntact);
  EXPECT_EQ(archive::CompareListings(
                l, ListingOfEntries({{"a.txt", 12, Crc16Of("hello world\n")},
                                     {"sub/deeper/b.txt", 1, Crc16Of("x")}},
                                    CheckKind::kCrc16)),
            Comparison::kSame);
}

// A directory written without its closing separator still holds the name, as
// extractors take it: "a" and "b" are "a/b", never the file "ab".
TEST(Lzh, ADirectoryWithoutItsSeparatorStillHoldsTheName) {
  archive::Listing joined = ListingOf(Archive({Level2({{0x01, "b"}, {0x02, "a"}}, "x")}));
  EXPECT_EQ(joined.State, Verdict::kIntact);
  EXPECT_EQ(archive::CompareListings(joined, ListingOfEntries({{"a/b", 1, Crc16Of("x")}}, CheckKind::kCrc16)),
            Comparison::kSame);
  EXPECT_NE(archive::CompareListings(joined, ListingOf(Archive({Level2({{0x01, "ab"}}, "x")}))),
            Comparison::kSame);
}

// A directory is -lhd-, or an entry whose MS-DOS attribute says directory; one
// that declares data is a file to some extractors. A stored entry's sizes are one,
// and nothing unpacks from no bytes.
TEST(Lzh, DirectoriesAndSizesThatContradictTheirHeaderAreDamage) {
  const Bytes a = Level0("a.txt", "hello world\n");
  struct Case {
    const char* What;
    Bytes Entry;
    Verdict Want;
    uint64_t Entries;
  } cases[] = {
      {"-lhd-", Level0("d\\", "", -1, "-lhd-"), Verdict::kIntact, 1},
      {"the directory attribute", Level0("def", "", -1, "-lh0-", 0x10), Verdict::kIntact, 1},
      {"an empty file", Level0("def", ""), Verdict::kIntact, 2},
      {"-lhd- with data", Level0("d", "data", -1, "-lhd-"), Verdict::kDamaged, 0},
      {"-lhd- with a size", Level0("d", "data", 0, "-lhd-"), Verdict::kDamaged, 0},
      {"the directory attribute with data", Level0("def", "data", -1, "-lh5-", 0x10), Verdict::kDamaged, 0},
      {"stored, 3 packed for 5", Level0("b", "hello", 3), Verdict::kDamaged, 0},
      {"LArc stored, 3 packed for 5", Level0("b", "hello", 3, "-lz4-"), Verdict::kDamaged, 0},
      {"packed, 3 for 5", Level0("b", "hello", 3, "-lh5-"), Verdict::kIntact, 2},
      {"packed, 5 from none", Level0("b", "hello", 0, "-lh5-"), Verdict::kDamaged, 0},
  };
  for (const Case& c : cases) {
    archive::Listing l = ListingOf(Archive({a, c.Entry}));
    EXPECT_EQ(l.State, c.Want) << c.What;
    if (c.Want == Verdict::kIntact) EXPECT_EQ(l.Entries, c.Entries) << c.What;
  }
}

TEST(Lzh, HostileAndUnreadHeadersAreNotIntact) {
  Bytes level3 = Archive({Level0("a", "x")});
  level3[2 + 18] = 3;  // the level byte
  Bytes pastEnd = Archive({Level2({{0x01, "a"}}, "x")});
  pastEnd[1] = 0x40;  // a total of 16 KiB
  Bytes shortExt = Archive({Level2({{0x01, "a"}}, "x")});
  shortExt[24] = 2;  // the first extended header 2 bytes long: no room for its type and size
  shortExt[25] = 0;
  Bytes zeroExt = Archive({Level2({{0x01, "a"}}, "x", false)});  // no header CRC at all
  Bytes nameTooLong = Archive({Level0("abc", "x")});
  nameTooLong[21] = 200;  // the name-length byte, past the header
  nameTooLong[1] = static_cast<uint8_t>(nameTooLong[1] + 200 - 3);
  Bytes notLzh = Archive({Level0("a", "x", -1, "-lhz-")});
  struct Case {
    const char* What;
    Bytes Data;
    Verdict Want;
  } cases[] = {
      {"a level not read", level3, Verdict::kFormatNotRead},
      {"a header past the end", pastEnd, Verdict::kTruncated},
      {"an extended header shorter than its own fields", shortExt, Verdict::kDamaged},
      {"a level 2 header without its CRC", zeroExt, Verdict::kDamaged},
      {"a name past its header", nameTooLong, Verdict::kDamaged},
      {"packed size past the end", Archive({Level0("a", "x", 0x7FFFFFFF)}), Verdict::kTruncated},
      {"a second header of no known method",
       Archive({Level0("a", "x"), Level0("b", "y", -1, "-xx0-")}), Verdict::kDamaged},
      {"an unknown method is no LZH", notLzh, Verdict::kFormatNotRead},
      {"the end byte alone is no LZH", Bytes{0}, Verdict::kFormatNotRead},
      {"the end is missing", Bytes(Level0("a", "x")), Verdict::kTruncated},
      {"64-bit sizes that the header's do not show",
       Archive({Level2({{0x01, "a"}, {0x42, std::string("\1\0\0\0\0\0\0\0\7\0\0\0\0\0\0\0", 16)}}, "x")}),
       Verdict::kFormatNotRead},
      {"a file with no name", Archive({Level2({}, "x")}), Verdict::kDamaged},
      {"a file with a directory and no name", Archive({Level2({{0x02, "a\xFF"}}, "x")}), Verdict::kDamaged},
      {"a file with an empty level 0 name", Archive({Level0("", "x")}), Verdict::kDamaged},
  };
  for (const Case& c : cases) EXPECT_EQ(ListingOf(c.Data).State, c.Want) << c.What;
}

}  // namespace
}  // namespace kelvora::testing
