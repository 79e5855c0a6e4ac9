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

// A link (a reparse point on Windows) never takes part, whatever it leads to.
TEST_F(HostedVolumeTest, LinksNeverTakePart) {
  hostedvol::AddFile(In("L.ZIP"), 10, hostedvol::kReparsePoint);
  hostedvol::AddFile(In("L.ARJ"), 900);
  hostedvol::AddFile(In("L.RAR"), 950);
  auto r = hostedvol::Run("*.* .zip .arj .rar");
  EXPECT_EQ(r.Out, "\r\n" + Erasing(In("L.RAR"), "950") + Keeping(In("L.ARJ"), "900"));
  EXPECT_EQ(hostedvol::Removed(), Names{In("L.RAR")});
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
