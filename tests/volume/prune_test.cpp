#include <gtest/gtest.h>

#include "volume_fixture.h"

namespace kelvora {
namespace {

using testing::Erasing;
using testing::Keeping;
using testing::VolumeTest;
using Names = std::vector<std::string>;

TEST_F(VolumeTest, CurrentDirectoryExamplesReachTheRightFiles) {
  testvol::MakeDirectory("C:\\GAMES");
  testvol::SetCurrentDirectory('C', "GAMES");
  testvol::AddFile("C:\\P.ZIP", 20);
  testvol::AddFile("C:\\P.ARJ", 10);
  testvol::AddFile("C:\\GAMES\\VERYLONG.ZIP", 20);
  testvol::AddFile("C:\\GAMES\\VERYLONG.ARJ", 10);
  auto r = testvol::Run("..\\*.zip .zip .arj");
  EXPECT_EQ(r.Out, "\r\n" + Erasing("C:\\P.ZIP", "20") + Keeping("C:\\P.ARJ", "10"));
  r = testvol::Run("verylongname.zip .zip .arj");
  EXPECT_EQ(r.Out, "\r\n" + Erasing("C:\\GAMES\\VERYLONG.ZIP", "20") +
                       Keeping("C:\\GAMES\\VERYLONG.ARJ", "10"));
}

TEST_F(VolumeTest, LongNamesAndLargeSizesShiftTheColumns) {
  std::string dir = "C:\\" + std::string(8, 'D') + "\\" + std::string(8, 'E') + "\\" +
                    std::string(8, 'F') + "\\" + std::string(8, 'G');
  for (size_t at = 3; at <= dir.size(); at += 9) testvol::MakeDirectory(dir.substr(0, at + 8));
  testvol::AddFile(dir + "\\BIG.ZIP", 2147483647u);
  testvol::AddFile(dir + "\\BIG.ARJ", 123456789);
  auto r = testvol::Run(dir + "\\*.* .zip .arj");
  std::string full = dir + "\\BIG.ZIP";
  ASSERT_GT(full.size(), 40u);
  EXPECT_EQ(r.Out, "\r\nErasing: " + full + "2,147,483,647 bytes\r\n" + "Keeping: " + dir +
                       "\\BIG.ARJ" + "123,456,789 bytes\r\n\r\n");
}

// What cannot be searched as typed is named on standard error, and nothing is
// searched: a wildcard before the last component (DOS would search the first
// directory it matches and erase wherever the name leads), a specification longer
// than 79 characters, a directory longer than 67.
TEST_F(VolumeTest, UnusableSpecificationsAreNamed) {
  testvol::MakeDirectory("C:\\GAMES");
  testvol::AddFile("C:\\GAMES\\X.ZIP", 40);
  testvol::AddFile("C:\\GAMES\\X.ARJ", 30);
  std::string deep = "C:\\DEEPDIR1\\DEEPDIR2\\DEEPDIR3\\DEEPDIR4\\DEEPDIR5\\DEEPDIR6\\LAST\\EDGE8\\";
  std::string spec80 = "C:\\GAMES\\" + std::string(65, '.') + "\\X.ZIP";
  for (std::string spec : std::vector<std::string>{"c:\\*\\*.*", "C:\\G*\\X.ZIP", "c:\\game?\\*.*",
                                                  "C:\\GAMES\\*.*\\", "c:/*/x.zip", deep, spec80}) {
    auto r = testvol::Run(spec + " .zip .arj");
    EXPECT_EQ(r.Out, "\r\n") << spec;
    EXPECT_EQ(r.Err, "kelvora: cannot search " + spec.substr(0, 79) + ": DOS error 3\r\n") << spec;
    EXPECT_EQ(r.ExitCode, 0) << spec;
    EXPECT_TRUE(testvol::Removed().empty()) << spec;
    // Nothing is searched: the empty line, the drive and at most one attribute
    // query, no more.
    EXPECT_LE(testvol::CallCount(), 3) << spec;
  }
}

// "/" is "\\" to DOS: the group searched is the group erased in.
TEST_F(VolumeTest, SlashIsASeparator) {
  testvol::MakeDirectory("C:\\DLS");
  testvol::AddFile("C:\\N.ZIP", 20);
  testvol::AddFile("C:\\N.ARJ", 10);
  testvol::AddFile("C:\\DLS\\N.ZIP", 20);
  testvol::AddFile("C:\\DLS\\N.ARJ", 10);
  auto r = testvol::Run("/DLS/*.* .zip .arj");
  EXPECT_EQ(r.Out, "\r\n" + Erasing("C:\\DLS\\N.ZIP", "20") + Keeping("C:\\DLS\\N.ARJ", "10"));
  EXPECT_EQ(testvol::Removed(), Names{"C:\\DLS\\N.ZIP"});
  EXPECT_EQ(testvol::NamesIn("C:\\"), (Names{"DLS", "N.ZIP", "N.ARJ"}));
}

// DOS reaches a name through the first entry that answers to it, whatever its kind,
// while a search for ordinary files never shows a hidden, system or directory
// entry: a member listed after such a twin of its own name cannot be erased without
// reaching the twin instead. It stays and is named as a twin, and the twin keeps its
// bits. A twin listed after the member is no obstacle: the member is reached first.
// The preview meets the twin as the run does: the same report, refusals and code,
// and nothing changed.
TEST_F(VolumeTest, EntriesHiddenFromTheSearchAreNeverReachedByName) {
  const uint8_t kPlain = 0x20;
  const struct {
    const char* name;
    std::vector<std::pair<uint32_t, uint8_t>> zips;  // N.ZIP entries in listing order
    int visits;  // of group N by the walk, each refused
  } cases[] = {
      {"hidden", {{10, 0x22}, {500, kPlain}}, 2},
      {"system", {{10, 0x24}, {500, kPlain}}, 2},
      {"hidden and system", {{10, 0x26}, {500, kPlain}}, 2},
      {"directory", {{0, 0x10}, {500, kPlain}}, 2},
      {"hidden after", {{500, kPlain}, {10, 0x22}}, 0},
  };
  for (auto& c : cases) {
    for (const char* preview : {" --dry-run", ""}) {
      SCOPED_TRACE(std::string(c.name) + preview);
      SetUp();
      for (auto& [size, attributes] : c.zips) testvol::AddFile("C:\\N.ZIP", size, attributes);
      testvol::AddFile("C:\\N.ARJ", 300);
      auto r = testvol::Run(std::string("*.* .zip .arj") + preview);
      std::string group = Erasing("C:\\N.ZIP", "500") + Keeping("C:\\N.ARJ", "300");
      std::string refusal = "kelvora: cannot erase C:\\N.ZIP: DOS error 80\r\n";
      std::string out = "\r\n", err;
      for (int i = 0; i < c.visits; ++i) out += group, err += refusal;
      if (c.visits == 0) out += group;
      EXPECT_EQ(r.Out, out);
      EXPECT_EQ(r.Err, err);
      EXPECT_EQ(r.ExitCode, c.visits ? 2 : 0);
      Names left = c.visits || *preview ? Names{"N.ZIP", "N.ZIP", "N.ARJ"} : Names{"N.ZIP", "N.ARJ"};
      EXPECT_EQ(testvol::NamesIn("C:\\"), left);
      if (*preview) EXPECT_TRUE(testvol::Removed().empty());
      // Whatever stays kept its bits: the first N.ZIP is the one DOS reaches.
      uint8_t first = c.visits || *preview ? c.zips[0].second : c.zips[1].second;
      if (testvol::Exists("C:\\N.ZIP")) EXPECT_EQ(testvol::AttributesOf("C:\\N.ZIP"), first);
    }
  }
}

// A group is decided from a table of bounded size: on DOS more members than a
// command line can list extensions are twin entries of one name. Past the table
// none of the group is erased, and each member left out is named as a twin.
TEST_F(VolumeTest, AGroupPastTheMemberTableIsLeftWhole) {
  const int entries = 70;
  for (int i = 0; i < entries; ++i) testvol::AddFile("C:\\T.ZIP", 100 + i);
  testvol::AddFile("C:\\T.ARJ", 10);
  for (const char* preview : {" --dry-run", ""}) {
    SCOPED_TRACE(preview);
    auto r = testvol::Run(std::string("*.* .zip .arj") + preview);
    EXPECT_EQ(r.Out, "\r\n");
    EXPECT_EQ(r.ExitCode, 2);
    ASSERT_FALSE(r.Err.empty());
    const std::string twin = "kelvora: cannot erase C:\\T.ZIP: DOS error 80\r\n";
    const std::string twinArj = "kelvora: cannot erase C:\\T.ARJ: DOS error 80\r\n";
    for (size_t at = 0; at < r.Err.size();) {
      bool zip = r.Err.compare(at, twin.size(), twin) == 0;
      bool arj = r.Err.compare(at, twinArj.size(), twinArj) == 0;
      ASSERT_TRUE(zip || arj) << r.Err.substr(at, 80);
      at += zip ? twin.size() : twinArj.size();
    }
    EXPECT_EQ(testvol::NamesIn("C:\\").size(), static_cast<size_t>(entries + 1));
    EXPECT_TRUE(testvol::Removed().empty());
  }
}

}  // namespace
}  // namespace kelvora
