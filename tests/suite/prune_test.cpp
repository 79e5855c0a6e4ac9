// Pruning as every target does it: the orders, ties and groups, the entries that
// never take part, second names of one file, names folded as the system folds
// them, and the specification's directory. Then DOS's twin entries (two entries of
// one name, which only a FAT disk can hold), registered nowhere else.
#include <gtest/gtest.h>

#include "suite_fixture.h"

namespace kelvora {
namespace {

namespace vol = testing::vol;
using testing::Erasing;
using testing::Keeping;
using testing::Names;
using testing::Stored;
using testing::SuiteTest;
using testing::kDosProgram;
using testing::kFoldsBeyondAscii;

TEST_F(SuiteTest, TypicalRun) {
  vol::AddFile("NEWGAME.ZIP", 412000);
  vol::AddFile("NEWGAME.ARJ", 398761);
  vol::AddFile("NEWGAME.TXT", 1500);
  vol::AddFile("README.ZIP", 2000);
  auto r = vol::Run("*.* .zip .arj");
  EXPECT_EQ(r.Out, "\r\n" + Erasing(In("NEWGAME.ZIP"), "412,000") + Keeping(In("NEWGAME.ARJ"), "398,761"));
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Err, "");
  EXPECT_EQ(vol::NamesLeft(), (Names{"NEWGAME.ARJ", "NEWGAME.TXT", "README.ZIP"}));
}

TEST_F(SuiteTest, OrdersAndTies) {
  const struct {
    const char* name;
    std::vector<std::pair<const char*, uint32_t>> files;  // in listing order
    std::vector<std::pair<const char*, const char*>> erased;  // then the copy kept
    Names left;
    bool longNames = false;  // names no 8.3 system can hold
  } cases[] = {
      {"one member", {{"A.ZIP", 100}, {"A.TXT", 5}}, {}, {"A.ZIP", "A.TXT"}},
      {"tie keeps the first", {{"A.ZIP", 100}, {"A.ARJ", 100}}, {{"A.ARJ", "100"}, {"A.ZIP", "100"}}, {"A.ZIP"}},
      {"A 100, B 50, C 70", {{"X.A", 100}, {"X.B", 50}, {"X.C", 70}},
       {{"X.A", "100"}, {"X.C", "70"}, {"X.B", "50"}}, {"X.B"}},
      {"A 50, B 100, C 70", {{"X.A", 50}, {"X.B", 100}, {"X.C", 70}},
       {{"X.B", "100"}, {"X.C", "70"}, {"X.A", "50"}}, {"X.A"}},
      {"no extension never takes part", {{"README", 1}, {"README.ZIP", 9}}, {}, {"README", "README.ZIP"}},
      {"zero bytes is smallest", {{"E.ZIP", 10}, {"E.ARJ", 0}}, {{"E.ZIP", "10"}, {"E.ARJ", "0"}}, {"E.ARJ"}},
      // Sizes from 2^31 on stay in order.
      {"large sizes", {{"L.ZIP", 4294967295u}, {"L.ARJ", 2147483648u}, {"L.A", 2147483647u}},
       {{"L.ZIP", "4,294,967,295"}, {"L.ARJ", "2,147,483,648"}, {"L.A", "2,147,483,647"}}, {"L.A"}},
      // Non-members listed first and between: a group's members are found among them.
      {"members among others", {{"G.TXT", 1}, {"G.ZIP", 30}, {"G.DOC", 2}, {"G.ARJ", 20}, {"G.NFO", 3}},
       {{"G.ZIP", "30"}, {"G.ARJ", "20"}}, {"G.TXT", "G.DOC", "G.ARJ", "G.NFO"}},
      // The longest extension listed, and one a character longer that is not listed.
      {"longest extension", {{"L.ARJ", 5}, {"L.TAR.GZ", 1}, {"L.C", 9}, {"L.ARJX", 1}},
       {{"L.C", "9"}, {"L.ARJ", "5"}}, {"L.ARJ", "L.TAR.GZ", "L.ARJX"}, true},
      // Base names that differ only past a word of eight bytes.
      {"long base names", {{"LONGBASENAME1.ZIP", 7}, {"LONGBASENAME2.ZIP", 6}, {"LONGBASENAME1.ARJ", 8}},
       {{"LONGBASENAME1.ARJ", "8"}, {"LONGBASENAME1.ZIP", "7"}}, {"LONGBASENAME1.ZIP", "LONGBASENAME2.ZIP"}, true},
  };
  for (auto& c : cases) {
    if (c.longNames && profile::kCutsLongNames) continue;
    SetUp();
    for (auto& [name, size] : c.files) vol::AddFile(name, size);
    auto r = vol::Run("*.* .zip .arj .a .b .c");
    std::string report;
    for (size_t i = 0; i < c.erased.size(); ++i)
      report += i + 1 < c.erased.size() ? Erasing(In(c.erased[i].first), c.erased[i].second)
                                        : Keeping(In(c.erased[i].first), c.erased[i].second);
    EXPECT_EQ(r.Out, "\r\n" + report) << c.name;
    EXPECT_EQ(vol::NamesLeft(), c.left) << c.name;
    EXPECT_EQ(r.ExitCode, 0) << c.name;
  }
}

// Whatever the walk's pattern, every group it reaches is pruned once, and each
// file it reaches that is the last of its group leads nowhere.
TEST_F(SuiteTest, EachGroupIsPrunedOnceWhateverThePattern) {
  for (std::string spec : {"*.*", "A*.*", "*.ZIP", "a.*", "?.*", "A.ZIP", "a.zip"}) {
    SetUp();
    vol::AddFile("A.ZIP", 30);
    vol::AddFile("A.ARJ", 20);
    vol::AddFile("A.TXT", 1);
    vol::AddFile("A.RAR", 40);
    vol::AddFile("B.ZIP", 5);
    auto r = vol::Run(spec + " .zip .arj .rar");
    EXPECT_EQ(r.Out, "\r\n" + Erasing(In("A.ZIP"), "30") + Erasing(In("A.RAR"), "40") + Keeping(In("A.ARJ"), "20"))
        << spec;
    EXPECT_EQ(vol::NamesLeft(), (Names{"A.ARJ", "A.TXT", "B.ZIP"})) << spec;
    // The copy kept and the member at hand are held where sizes are read from the
    // files; where they come with the listing nothing is.
    EXPECT_EQ(vol::MostFilesHeld(), profile::kSizesComeWithSearch ? 0 : 2) << spec;
  }
}

// Names that other systems or disk editors leave behind: as a base name they would
// be patterns matching the lone copies of other groups.
TEST_F(SuiteTest, NamesHoldingWildcardsNeverReachOtherGroups) {
  const struct {
    const char* name;
    std::vector<std::pair<const char*, uint32_t>> files;
    bool hasGroupAb;
  } cases[] = {
      {"question mark", {{"WHAT?.ZIP", 1}, {"WHAT.ZIP", 30}, {"WHATS.ARJ", 40}}, false},
      {"star", {{"A*.ZIP", 1}, {"AB.ZIP", 20}, {"AB.ARJ", 10}, {"AC.RAR", 5}}, true},
      // Two members of one wildcard base: neither the walk nor a group takes them.
      {"two of one base", {{"WHAT?.ZIP", 30}, {"WHAT?.ARJ", 1}, {"WHATS.ZIP", 5}}, false},
  };
  for (auto& c : cases) {
    SetUp();
    for (auto& [name, size] : c.files) vol::AddFile(name, size);
    auto r = vol::Run("*.* .zip .arj .rar");
    // AB is a real group of two and is pruned; nothing else is touched.
    EXPECT_EQ(r.Out, "\r\n" + (c.hasGroupAb ? Erasing(In("AB.ZIP"), "20") + Keeping(In("AB.ARJ"), "10")
                                            : std::string()))
        << c.name;
    EXPECT_EQ(vol::Removed(), c.hasGroupAb ? Names{In("AB.ZIP")} : Names{}) << c.name;
    EXPECT_EQ(r.ExitCode, 0) << c.name;
  }
}

// Hidden and system files and directories never take part; a read-only member is
// erased all the same, and the copy kept is left as it was.
TEST_F(SuiteTest, WhichEntriesTakePart) {
  vol::AddFile("H.ZIP", 10, vol::kHidden);
  vol::AddFile("H.ARJ", 900);
  vol::AddFile("S.ZIP", 10, vol::kSystem);
  vol::AddFile("S.ARJ", 900);
  vol::MakeDirectory("D.ZIP");
  vol::AddFile("D.ARJ", 900);
  vol::AddFile("HS.ZIP", 900, vol::kHidden);
  vol::AddFile("HS.ARJ", 10, vol::kHidden | vol::kSystem);
  vol::AddFile("R.ZIP", 900, vol::kReadOnly);
  vol::AddFile("R.ARJ", 10, vol::kReadOnly);
  auto r = vol::Run("*.* .zip .arj");
  EXPECT_EQ(r.Out, "\r\n" + Erasing(In("R.ZIP"), "900") + Keeping(In("R.ARJ"), "10"));
  EXPECT_EQ(vol::Removed(), Names{In("R.ZIP")});
  EXPECT_EQ(vol::AttributesOf("R.ARJ"), vol::kReadOnly);
  EXPECT_EQ(vol::AttributesOf("H.ZIP"), vol::kHidden);
  EXPECT_EQ(r.ExitCode, 0);
}

TEST_F(SuiteTest, SpecificationChoosesGroupsNotMembers) {
  vol::AddFile("K.ZIP", 500);
  vol::AddFile("K.ARJ", 400);
  vol::AddFile("X.ARJ", 300);
  vol::AddFile("X.RAR", 200);
  auto r = vol::Run("*.zip .zip .arj .rar");
  EXPECT_EQ(r.Out, "\r\n" + Erasing(In("K.ZIP"), "500") + Keeping(In("K.ARJ"), "400"));
  EXPECT_EQ(vol::NamesLeft(), (Names{"K.ARJ", "X.ARJ", "X.RAR"}));
}

// Two entries whose names differ only in case. Where the system takes one for the
// other (DOS, whose disk editors can leave such twins, and Windows) erasing one by
// name could reach the other: a group with a member that would be erased beside a
// twin of the copy kept is left whole, the twin named each time the walk reaches
// the group, and the run ends with code 2. Where a name is its own entry (POSIX)
// they are two members of one group like any others.
TEST_F(SuiteTest, NamesThatDifferOnlyInCase) {
  const struct {
    const char* name;
    std::vector<std::pair<const char*, uint32_t>> files;  // in listing order
    std::string twin;  // the one that would be erased, as typed; the system may store it otherwise
    Names erasedWithoutTwins;  // then the copy kept
  } cases[] = {
      {"the smaller first", {{"N.ZIP", 100}, {"n.zip", 500}, {"N.ARJ", 300}}, "n.zip", {"n.zip", "N.ARJ", "N.ZIP"}},
      {"the larger first", {{"N.ZIP", 500}, {"n.zip", 100}, {"N.ARJ", 300}}, "N.ZIP", {"N.ZIP", "N.ARJ", "n.zip"}},
      // A.ZIP would go first, before the twins of the later copy kept are met.
      {"twins of a later copy kept", {{"A.ZIP", 100}, {"A.ARJ", 50}, {"a.arj", 70}}, "a.arj",
       {"A.ZIP", "a.arj", "A.ARJ"}},
  };
  for (auto& c : cases) {
    SetUp();
    for (auto& [name, size] : c.files) vol::AddFile(name, size);
    Names all = vol::NamesLeft();
    auto r = vol::Run("*.* .zip .arj");
    if (!profile::kNamesMayHaveTwins) {
      const Names& erased = c.erasedWithoutTwins;
      EXPECT_EQ(vol::Removed(), (Names{In(erased[0]), In(erased[1])})) << c.name;
      EXPECT_EQ(vol::NamesLeft(), Names{erased[2]}) << c.name;
      EXPECT_EQ(r.ExitCode, 0) << c.name;
      continue;
    }
    EXPECT_EQ(r.Out, "\r\n") << c.name;
    std::string line = CannotErase(Stored(c.twin));
    EXPECT_EQ(r.Err.substr(0, line.size()), line) << c.name;
    size_t lines = 0;
    for (size_t at = 0; (at = r.Err.find(line, at)) != std::string::npos; at += line.size()) ++lines;
    EXPECT_EQ(lines, 3u) << c.name << ": " << r.Err;
    EXPECT_TRUE(vol::Removed().empty()) << c.name;
    EXPECT_EQ(vol::NamesLeft(), all) << c.name;
    EXPECT_EQ(r.ExitCode, 2) << c.name;
    // The preview says the same and changes nothing either.
    r = vol::Run("*.* .zip .arj --dry-run");
    EXPECT_EQ(r.Out, "\r\n") << c.name;
    EXPECT_EQ(r.ExitCode, 2) << c.name;
  }
}

// A link (a reparse point on Windows) never takes part, whatever it leads to.
// DOS has none.
SUITE_TEST_IF(!kDosProgram, SuiteTest, LinksNeverTakePart) {
  vol::AddFile("L.ZIP", 10, vol::kReparsePoint);
  vol::AddFile("L.ARJ", 900);
  vol::AddFile("L.RAR", 950);
  auto r = vol::Run("*.* .zip .arj .rar");
  EXPECT_EQ(r.Out, "\r\n" + Erasing(In("L.RAR"), "950") + Keeping(In("L.ARJ"), "900"));
  EXPECT_EQ(vol::Removed(), Names{In("L.RAR")});
}

// Two names of one file in a group: the second takes no part beside the first,
// whose removal would free nothing; once a smaller member has taken the first's
// place and it is gone, the second is a larger copy still there, and the walk's
// next visit of the group erases it. (Where the system cannot tell two names of
// one file apart, they are two files of one size, and go the same way.)
TEST_F(SuiteTest, ASecondNameOfOneFileIsPrunedOnceTheFirstHasGone) {
  vol::AddFile("A.ZIP", 100);
  vol::AddLink("A.ARJ", "A.ZIP");
  vol::AddFile("A.RAR", 50);
  auto r = vol::Run("*.* .zip .arj .rar");
  EXPECT_EQ(vol::NamesLeft(), Names{"A.RAR"});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Err, "");
}

// Groups fold as the system folds names: a to z everywhere; beyond ASCII by the
// system's table on Windows, and not at all on POSIX or DOS.
TEST_F(SuiteTest, GroupsFoldAsTheSystemComparesNames) {
  const std::string smallDeseret = "\xF0\x90\x90\xA8", capitalDeseret = "\xF0\x90\x90\x80";
  const struct {
    std::string a, b;
    bool oneGroupBeyondAscii, oneGroupByAToZ;
  } cases[] = {
      {"Game.zip", "GAME.ARJ", true, true},
      {"caf\xC3\xA9.zip", "CAF\xC3\x89.arj", true, false},
      {smallDeseret + ".zip", capitalDeseret + ".arj", false, false},
      {"x" + smallDeseret + ".zip", "X" + smallDeseret + ".arj", true, true},
  };
  for (auto& c : cases) {
    SetUp();
    vol::AddFile(c.a, 20);
    vol::AddFile(c.b, 10);
    auto r = vol::Run("*.* .zip .arj");
    bool oneGroup = kFoldsBeyondAscii ? c.oneGroupBeyondAscii : c.oneGroupByAToZ;
    EXPECT_EQ(vol::Removed(), oneGroup ? Names{In(Stored(c.a))} : Names{}) << c.a;
    EXPECT_EQ(r.ExitCode, 0) << c.a;
  }
}

// A relative specification is read against the current directory (of its drive,
// where there are drives), and on DOS a long name is cut to 8.3 as DOS cuts it.
TEST_F(SuiteTest, CurrentDirectoryExamplesReachTheRightFiles) {
  const std::string sep(1, profile::kSeparator), root = profile::kHasDrives ? "C:" + sep : sep;
  vol::MakeDirectoryAt(root + "GAMES");
  vol::SetCurrentDirectory(root + "GAMES");
  vol::AddFileAt(root + "P.ZIP", 20);
  vol::AddFileAt(root + "P.ARJ", 10);
  auto r = vol::Run(".." + sep + "*.ZIP .zip .arj");
  EXPECT_EQ(r.Out, "\r\n" + Erasing(root + "P.ZIP", "20") + Keeping(root + "P.ARJ", "10"));
  if constexpr (profile::kCutsLongNames) {
    vol::AddFileAt("C:\\GAMES\\VERYLONG.ZIP", 20);
    vol::AddFileAt("C:\\GAMES\\VERYLONG.ARJ", 10);
    r = vol::Run("verylongname.zip .zip .arj");
    EXPECT_EQ(r.Out, "\r\n" + Erasing("C:\\GAMES\\VERYLONG.ZIP", "20") + Keeping("C:\\GAMES\\VERYLONG.ARJ", "10"));
  }
}

// A name longer than its column pushes the size out, and the largest sizes keep
// their separators.
TEST_F(SuiteTest, LongNamesAndLargeSizesShiftTheColumns) {
  const std::string sep(1, profile::kSeparator);
  std::string dir = profile::kHasDrives ? "C:" : "";
  for (char c : {'D', 'E', 'F', 'G'}) {
    dir += sep + std::string(8, c);
    vol::MakeDirectoryAt(dir);
  }
  vol::AddFileAt(dir + sep + "BIG.ZIP", 2147483647u);
  vol::AddFileAt(dir + sep + "BIG.ARJ", 123456789);
  auto r = vol::Run(dir + sep + "*.* .zip .arj");
  std::string full = dir + sep + "BIG.ZIP";
  ASSERT_GT(full.size(), 40u);
  EXPECT_EQ(r.Out, "\r\nErasing: " + full + "2,147,483,647 bytes\r\n" + "Keeping: " + dir + sep + "BIG.ARJ" +
                       "123,456,789 bytes\r\n\r\n");
}

// What cannot be searched as typed is named on standard error, and nothing is
// searched: a wildcard before the last component (DOS would search the first
// directory it matches and erase wherever the name leads) on every system, and on
// DOS a specification longer than 79 characters and a directory longer than 67.
// DOS names them with its own number, having asked nothing but the drive.
TEST_F(SuiteTest, UnusableSpecificationsAreNamed) {
  const std::string sep(1, profile::kSeparator), root = profile::kHasDrives ? "C:" + sep : sep;
  vol::MakeDirectoryAt(root + "GAMES");
  vol::AddFileAt(root + "GAMES" + sep + "X.ZIP", 40);
  vol::AddFileAt(root + "GAMES" + sep + "X.ARJ", 30);
  std::vector<std::string> specs{root + "*" + sep + "*.*", root + "G*" + sep + "X.ZIP", root + "GAME?" + sep + "*.*",
                                 root + "GAMES" + sep + "*.*" + sep};
  if constexpr (profile::kAlternateSeparator == '/') specs.push_back("c:/*/x.zip");
  if constexpr (profile::kNamesOverlongSpecs) {
    specs.push_back("C:\\DEEPDIR1\\DEEPDIR2\\DEEPDIR3\\DEEPDIR4\\DEEPDIR5\\DEEPDIR6\\LAST\\EDGE8\\");
    specs.push_back("C:\\GAMES\\" + std::string(65, '.') + "\\X.ZIP");
  }
  for (const std::string& spec : specs) {
    auto r = vol::Run(spec + " .zip .arj");
    const std::string named = "kelvora: cannot search " + spec.substr(0, 79);
    EXPECT_EQ(r.Out, "\r\n") << spec;
    EXPECT_EQ(r.Err.substr(0, named.size()), named) << spec << ": " << r.Err;
    EXPECT_EQ(r.ExitCode, 0) << spec;
    EXPECT_TRUE(vol::Removed().empty()) << spec;
    if constexpr (kDosProgram) {
      EXPECT_EQ(r.Err, named + ": DOS error 3\r\n") << spec;
      // Nothing is searched: the empty line, the drive and at most one attribute
      // query, no more.
      EXPECT_LE(vol::CallCount(), 3) << spec;
    }
  }
}

// "/" is "\\" to DOS and Windows: the group searched is the group erased in.
SUITE_TEST_IF(profile::kAlternateSeparator == '/', SuiteTest, SlashIsASeparator) {
  vol::SetCurrentDirectory("C:\\");
  vol::MakeDirectoryAt("C:\\DLS");
  vol::AddFileAt("C:\\N.ZIP", 20);
  vol::AddFileAt("C:\\N.ARJ", 10);
  vol::AddFileAt("C:\\DLS\\N.ZIP", 20);
  vol::AddFileAt("C:\\DLS\\N.ARJ", 10);
  auto r = vol::Run("/DLS/*.* .zip .arj");
  EXPECT_EQ(r.Out, "\r\n" + Erasing("C:\\DLS\\N.ZIP", "20") + Keeping("C:\\DLS\\N.ARJ", "10"));
  EXPECT_EQ(vol::Removed(), Names{"C:\\DLS\\N.ZIP"});
  EXPECT_EQ(vol::NamesLeftAt("C:\\"), (Names{"D", "DLS", "N.ZIP", "N.ARJ"}));
}

// DOS reaches a name through the first entry that answers to it, whatever its kind,
// while a search for ordinary files never shows a hidden, system or directory
// entry: a member listed after such a twin of its own name cannot be erased without
// reaching the twin instead. It stays and is named as a twin, and the twin keeps its
// bits. A twin listed after the member is no obstacle: the member is reached first.
// The preview meets the twin as the run does: the same report, refusals and code,
// and nothing changed. Nowhere else do two entries hold one name.
SUITE_TEST_IF(kDosProgram, SuiteTest, EntriesHiddenFromTheSearchAreNeverReachedByName) {
  const uint32_t kPlain = 0, kDirectory = 0x10;
  const struct {
    const char* name;
    std::vector<std::pair<uint32_t, uint32_t>> zips;  // N.ZIP entries in listing order
    int visits;  // of group N by the walk, each refused
  } cases[] = {
      {"hidden", {{10, vol::kHidden}, {500, kPlain}}, 2},
      {"system", {{10, vol::kSystem}, {500, kPlain}}, 2},
      {"hidden and system", {{10, vol::kHidden | vol::kSystem}, {500, kPlain}}, 2},
      {"directory", {{0, kDirectory}, {500, kPlain}}, 2},
      {"hidden after", {{500, kPlain}, {10, vol::kHidden}}, 0},
  };
  for (auto& c : cases) {
    for (const char* preview : {" --dry-run", ""}) {
      SCOPED_TRACE(std::string(c.name) + preview);
      SetUp();
      for (auto& [size, attributes] : c.zips) {
        if (attributes == kDirectory) {
          vol::MakeDirectory("N.ZIP");
        } else {
          vol::AddFile("N.ZIP", size, attributes);
        }
      }
      vol::AddFile("N.ARJ", 300);
      auto r = vol::Run(std::string("*.* .zip .arj") + preview);
      std::string group = Erasing(In("N.ZIP"), "500") + Keeping(In("N.ARJ"), "300");
      std::string refusal = CannotErase("N.ZIP") + "DOS error 80\r\n";
      std::string out = "\r\n", err;
      for (int i = 0; i < c.visits; ++i) out += group, err += refusal;
      if (c.visits == 0) out += group;
      EXPECT_EQ(r.Out, out);
      EXPECT_EQ(r.Err, err);
      EXPECT_EQ(r.ExitCode, c.visits ? 2 : 0);
      Names left = c.visits || *preview ? Names{"N.ZIP", "N.ZIP", "N.ARJ"} : Names{"N.ZIP", "N.ARJ"};
      EXPECT_EQ(vol::NamesLeft(), left);
      if (*preview) EXPECT_TRUE(vol::Removed().empty());
      // Whatever stays kept its bits: the first N.ZIP is the one DOS reaches.
      uint32_t first = c.visits || *preview ? c.zips[0].second : c.zips[1].second;
      if (vol::Exists("N.ZIP")) EXPECT_EQ(vol::AttributesOf("N.ZIP"), first & 0x07u);
    }
  }
}

// A group is decided from a table of bounded size: on DOS more members than a
// command line can list extensions are twin entries of one name. Past the table
// none of the group is erased, and each member left out is named as a twin.
// Nowhere else do two entries hold one name.
SUITE_TEST_IF(kDosProgram, SuiteTest, AGroupPastTheMemberTableIsLeftWhole) {
  const int entries = profile::kGroupMembers + 6;
  for (int i = 0; i < entries; ++i) vol::AddFile("T.ZIP", 100 + i);
  vol::AddFile("T.ARJ", 10);
  for (const char* preview : {" --dry-run", ""}) {
    SCOPED_TRACE(preview);
    auto r = vol::Run(std::string("*.* .zip .arj") + preview);
    EXPECT_EQ(r.Out, "\r\n");
    EXPECT_EQ(r.ExitCode, 2);
    ASSERT_FALSE(r.Err.empty());
    const std::string twin = CannotErase("T.ZIP") + "DOS error 80\r\n";
    const std::string twinArj = CannotErase("T.ARJ") + "DOS error 80\r\n";
    for (size_t at = 0; at < r.Err.size();) {
      bool zip = r.Err.compare(at, twin.size(), twin) == 0;
      bool arj = r.Err.compare(at, twinArj.size(), twinArj) == 0;
      ASSERT_TRUE(zip || arj) << r.Err.substr(at, 80);
      at += zip ? twin.size() : twinArj.size();
    }
    EXPECT_EQ(vol::NamesLeft().size(), static_cast<size_t>(entries + 1));
    EXPECT_TRUE(vol::Removed().empty());
  }
}

}  // namespace
}  // namespace kelvora
