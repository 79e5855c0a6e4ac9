// Pruning on the hosted volume, above the real snapshot: the orders, ties and
// groups the DOS volume proves, where the names and the listing are the system's.
#include <gtest/gtest.h>

#include "hostedvol_fixture.h"

namespace kelvora {
namespace {

using testing::Erasing;
using testing::HostedVolumeTest;
using testing::Keeping;
using testing::kWindowsNames;
using Names = std::vector<std::string>;

TEST_F(HostedVolumeTest, TypicalRun) {
  hostedvol::AddFile(In("NewGame.zip"), 412000);
  hostedvol::AddFile(In("NEWGAME.ARJ"), 398761);
  hostedvol::AddFile(In("newgame.txt"), 1500);
  hostedvol::AddFile(In("README.ZIP"), 2000);
  auto r = hostedvol::Run("*.* .zip .arj");
  EXPECT_EQ(r.Out, "\r\n" + Erasing(In("NewGame.zip"), "412,000") + Keeping(In("NEWGAME.ARJ"), "398,761"));
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Err, "");
  EXPECT_EQ(hostedvol::NamesIn(Dir()), (Names{"NEWGAME.ARJ", "newgame.txt", "README.ZIP"}));
}

TEST_F(HostedVolumeTest, OrdersAndTies) {
  const struct {
    const char* name;
    std::vector<std::pair<const char*, uint32_t>> files;  // in listing order
    std::vector<std::pair<const char*, const char*>> erased;  // then the copy kept
    Names left;
  } cases[] = {
      {"one member", {{"A.ZIP", 100}, {"A.TXT", 5}}, {}, {"A.ZIP", "A.TXT"}},
      {"tie keeps the first", {{"A.ZIP", 100}, {"A.ARJ", 100}}, {{"A.ARJ", "100"}, {"A.ZIP", "100"}}, {"A.ZIP"}},
      {"A 100, B 50, C 70", {{"X.A", 100}, {"X.B", 50}, {"X.C", 70}},
       {{"X.A", "100"}, {"X.C", "70"}, {"X.B", "50"}}, {"X.B"}},
      {"A 50, B 100, C 70", {{"X.A", 50}, {"X.B", 100}, {"X.C", 70}},
       {{"X.B", "100"}, {"X.C", "70"}, {"X.A", "50"}}, {"X.A"}},
      {"no extension never takes part", {{"README", 1}, {"README.ZIP", 9}}, {}, {"README", "README.ZIP"}},
      {"zero bytes is smallest", {{"E.ZIP", 10}, {"E.ARJ", 0}}, {{"E.ZIP", "10"}, {"E.ARJ", "0"}}, {"E.ARJ"}},
      // Non-members listed first and between: the members of a group come first in
      // its chain, and a group search returns only them.
      {"members among others", {{"G.TXT", 1}, {"G.ZIP", 30}, {"G.DOC", 2}, {"G.ARJ", 20}, {"G.NFO", 3}},
       {{"G.ZIP", "30"}, {"G.ARJ", "20"}}, {"G.TXT", "G.DOC", "G.ARJ", "G.NFO"}},
      // The longest extension listed, and one a character longer that is not listed.
      {"longest extension", {{"L.ARJ", 5}, {"L.TAR.GZ", 1}, {"L.C", 9}, {"L.ARJX", 1}},
       {{"L.C", "9"}, {"L.ARJ", "5"}}, {"L.ARJ", "L.TAR.GZ", "L.ARJX"}},
      // Base names that differ only past a word of eight bytes, or by one letter.
      {"long base names", {{"LONGBASENAME1.ZIP", 7}, {"LONGBASENAME2.ZIP", 6}, {"LONGBASENAME1.ARJ", 8}},
       {{"LONGBASENAME1.ARJ", "8"}, {"LONGBASENAME1.ZIP", "7"}}, {"LONGBASENAME1.ZIP", "LONGBASENAME2.ZIP"}},
  };
  for (auto& c : cases) {
    SetUp();
    for (auto& [name, size] : c.files) hostedvol::AddFile(In(name), size);
    auto r = hostedvol::Run("*.* .zip .arj .a .b .c");
    std::string report;
    for (size_t i = 0; i < c.erased.size(); ++i)
      report += i + 1 < c.erased.size() ? Erasing(In(c.erased[i].first), c.erased[i].second)
                                        : Keeping(In(c.erased[i].first), c.erased[i].second);
    EXPECT_EQ(r.Out, "\r\n" + report) << c.name;
    EXPECT_EQ(hostedvol::NamesIn(Dir()), c.left) << c.name;
    EXPECT_EQ(r.ExitCode, 0) << c.name;
  }
}

// Whatever the walk's pattern, every group it reaches is pruned once, and each
// file it reaches that is the last of its group leads nowhere.
TEST_F(HostedVolumeTest, EachGroupIsPrunedOnceWhateverThePattern) {
  for (std::string spec : {"*.*", "A*.*", "*.ZIP", "a.*", "?.*", "A.ZIP", "a.zip"}) {
    SetUp();
    hostedvol::AddFile(In("A.ZIP"), 30);
    hostedvol::AddFile(In("A.ARJ"), 20);
    hostedvol::AddFile(In("A.TXT"), 1);
    hostedvol::AddFile(In("A.RAR"), 40);
    hostedvol::AddFile(In("B.ZIP"), 5);
    auto r = hostedvol::Run(spec + " .zip .arj .rar");
    EXPECT_EQ(r.Out, "\r\n" + Erasing(In("A.ZIP"), "30") + Erasing(In("A.RAR"), "40") + Keeping(In("A.ARJ"), "20"))
        << spec;
    EXPECT_EQ(hostedvol::NamesIn(Dir()), (Names{"A.ARJ", "A.TXT", "B.ZIP"})) << spec;
    // The copy kept and the member at hand are held where sizes are read from the
    // files; where they come with the listing nothing is.
    EXPECT_EQ(hostedvol::MostFilesHeld(), profile::kSizesComeWithSearch ? 0 : 2) << spec;
  }
}

TEST_F(HostedVolumeTest, HiddenLinksAndDirectoriesNeverTakePart) {
  hostedvol::AddFile(In("H.ZIP"), 10, hostedvol::kHidden);
  hostedvol::AddFile(In("H.ARJ"), 900);
  hostedvol::AddFile(In("S.ZIP"), 10, hostedvol::kSystem);
  hostedvol::AddFile(In("S.ARJ"), 900);
  hostedvol::AddFile(In("L.ZIP"), 10, hostedvol::kReparsePoint);
  hostedvol::AddFile(In("L.ARJ"), 900);
  hostedvol::MakeDirectory(In("D.ZIP"));
  hostedvol::AddFile(In("D.ARJ"), 900);
  hostedvol::AddFile(In("R.ZIP"), 900, hostedvol::kReadOnly);  // erased all the same
  hostedvol::AddFile(In("R.ARJ"), 10);
  auto r = hostedvol::Run("*.* .zip .arj");
  EXPECT_EQ(r.Out, "\r\n" + Erasing(In("R.ZIP"), "900") + Keeping(In("R.ARJ"), "10"));
  EXPECT_EQ(hostedvol::Removed(), Names{In("R.ZIP")});
}

// Two names of one file in a group: the second takes no part beside the first,
// whose removal would free nothing; once a smaller member has taken the first's
// place and it is gone, the second is a larger copy still there, and the walk's
// next visit of the group erases it.
TEST_F(HostedVolumeTest, ASecondNameOfOneFileIsPrunedOnceTheFirstHasGone) {
  hostedvol::AddFile(In("A.ZIP"), 100);
  hostedvol::AddLink(In("A.ARJ"), In("A.ZIP"));
  hostedvol::AddFile(In("A.RAR"), 50);
  auto r = hostedvol::Run("*.* .zip .arj .rar");
  EXPECT_EQ(hostedvol::NamesIn(Dir()), Names{"A.RAR"});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Err, "");
}

TEST_F(HostedVolumeTest, SpecificationChoosesGroupsNotMembers) {
  hostedvol::AddFile(In("K.ZIP"), 500);
  hostedvol::AddFile(In("K.ARJ"), 400);
  hostedvol::AddFile(In("X.ARJ"), 300);
  hostedvol::AddFile(In("X.RAR"), 200);
  auto r = hostedvol::Run("*.zip .zip .arj .rar");
  EXPECT_EQ(r.Out, "\r\n" + Erasing(In("K.ZIP"), "500") + Keeping(In("K.ARJ"), "400"));
  EXPECT_EQ(hostedvol::NamesIn(Dir()), (Names{"K.ARJ", "X.ARJ", "X.RAR"}));
}

// Groups fold as the system folds names: a to z everywhere; beyond ASCII by the
// system's table on Windows, and not at all on POSIX.
TEST_F(HostedVolumeTest, GroupsFoldAsTheSystemComparesNames) {
  const std::string smallDeseret = "\xF0\x90\x90\xA8", capitalDeseret = "\xF0\x90\x90\x80";
  const struct {
    std::string a, b;
    bool oneGroupOnWindows, oneGroupOnPosix;
  } cases[] = {
      {"Game.zip", "GAME.ARJ", true, true},
      {"caf\xC3\xA9.zip", "CAF\xC3\x89.arj", true, false},
      {smallDeseret + ".zip", capitalDeseret + ".arj", false, false},
      {"x" + smallDeseret + ".zip", "X" + smallDeseret + ".arj", true, true},
  };
  for (auto& c : cases) {
    SetUp();
    hostedvol::AddFile(In(c.a), 20);
    hostedvol::AddFile(In(c.b), 10);
    auto r = hostedvol::Run("*.* .zip .arj");
    bool oneGroup = kWindowsNames ? c.oneGroupOnWindows : c.oneGroupOnPosix;
    EXPECT_EQ(hostedvol::Removed(), oneGroup ? Names{In(c.a)} : Names{}) << c.a;
    EXPECT_EQ(r.ExitCode, 0) << c.a;
  }
}

}  // namespace
}  // namespace kelvora
