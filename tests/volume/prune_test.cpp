#include <gtest/gtest.h>

#include "volume_fixture.h"

namespace kelvora {
namespace {

using testing::Erasing;
using testing::Keeping;
using testing::VolumeTest;
using Names = std::vector<std::string>;

TEST_F(VolumeTest, TypicalRun) {
  testvol::MakeDirectory("C:\\DLS");
  testvol::AddFile("C:\\DLS\\NEWGAME.ZIP", 412000);
  testvol::AddFile("C:\\DLS\\NEWGAME.ARJ", 398761);
  testvol::AddFile("C:\\DLS\\NEWGAME.TXT", 1500);
  testvol::AddFile("C:\\DLS\\README.ZIP", 2000);
  auto r = testvol::Run("c:\\dls\\*.* .zip .arj");
  EXPECT_EQ(r.Out, "\r\n" + Erasing("C:\\DLS\\NEWGAME.ZIP", "412,000") +
                       Keeping("C:\\DLS\\NEWGAME.ARJ", "398,761"));
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Err, "");
  EXPECT_EQ(testvol::NamesIn("C:\\DLS"), (Names{"NEWGAME.ARJ", "NEWGAME.TXT", "README.ZIP"}));
}

TEST_F(VolumeTest, OrdersAndTies) {
  const struct {
    const char* name;
    std::vector<std::pair<const char*, uint32_t>> files;  // in directory order
    std::string report;
    Names left;
  } cases[] = {
      {"one member", {{"A.ZIP", 100}, {"A.TXT", 5}}, "", {"A.ZIP", "A.TXT"}},
      {"tie keeps the first", {{"A.ZIP", 100}, {"A.ARJ", 100}},
       Erasing("C:\\A.ARJ", "100") + Keeping("C:\\A.ZIP", "100"), {"A.ZIP"}},
      {"A 100, B 50, C 70", {{"X.A", 100}, {"X.B", 50}, {"X.C", 70}},
       Erasing("C:\\X.A", "100") + Erasing("C:\\X.C", "70") + Keeping("C:\\X.B", "50"), {"X.B"}},
      {"A 50, B 100, C 70", {{"X.A", 50}, {"X.B", 100}, {"X.C", 70}},
       Erasing("C:\\X.B", "100") + Erasing("C:\\X.C", "70") + Keeping("C:\\X.A", "50"), {"X.A"}},
      {"no extension never takes part", {{"README", 1}, {"README.ZIP", 9}}, "",
       {"README", "README.ZIP"}},
      {"zero bytes is smallest", {{"E.ZIP", 10}, {"E.ARJ", 0}},
       Erasing("C:\\E.ZIP", "10") + Keeping("C:\\E.ARJ", "0"), {"E.ARJ"}},
  };
  for (auto& c : cases) {
    testvol::Reset();
    for (auto& [name, size] : c.files) testvol::AddFile(std::string("C:\\") + name, size);
    auto r = testvol::Run("C:\\*.* .zip .arj .a .b .c");
    EXPECT_EQ(r.Out, "\r\n" + c.report) << c.name;
    EXPECT_EQ(testvol::NamesIn("C:\\"), c.left) << c.name;
    EXPECT_EQ(r.ExitCode, 0) << c.name;
  }
}

// Names that other systems or disk editors leave on a FAT disk: as a base name they
// would be patterns matching the lone copies of other groups.
TEST_F(VolumeTest, NamesHoldingWildcardsNeverReachOtherGroups) {
  const struct {
    const char* name;
    std::vector<std::pair<const char*, uint32_t>> files;
  } cases[] = {
      {"question mark", {{"WHAT?.ZIP", 1}, {"WHAT.ZIP", 30}, {"WHATS.ARJ", 40}}},
      {"star", {{"A*.ZIP", 1}, {"AB.ZIP", 20}, {"AB.ARJ", 10}, {"AC.RAR", 5}}},
      // Two members of one wildcard base: neither the walk nor a group takes them.
      {"two of one base", {{"WHAT?.ZIP", 30}, {"WHAT?.ARJ", 1}, {"WHATS.ZIP", 5}}},
  };
  for (auto& c : cases) {
    testvol::Reset();
    for (auto& [name, size] : c.files) testvol::AddFile(std::string("C:\\") + name, size);
    auto r = testvol::Run("*.* .zip .arj .rar");
    // AB is a real group of two and is pruned; nothing else is touched.
    bool hasAb = std::string(c.name) == "star";
    EXPECT_EQ(r.Out, "\r\n" + (hasAb ? Erasing("C:\\AB.ZIP", "20") + Keeping("C:\\AB.ARJ", "10")
                                     : std::string()))
        << c.name;
    EXPECT_EQ(testvol::Removed(), hasAb ? Names{"C:\\AB.ZIP"} : Names{}) << c.name;
    EXPECT_EQ(r.ExitCode, 0) << c.name;
  }
}

TEST_F(VolumeTest, ReadOnlyMemberIsErasedAfterItsAttributesAreCleared) {
  testvol::AddFile("C:\\G.ZIP", 300, 0x21);
  testvol::AddFile("C:\\G.ARJ", 200, 0x01);
  auto r = testvol::Run("*.* .zip .arj");
  EXPECT_EQ(r.Out, "\r\n" + Erasing("C:\\G.ZIP", "300") + Keeping("C:\\G.ARJ", "200"));
  EXPECT_EQ(testvol::NamesIn("C:\\"), Names{"G.ARJ"});
  EXPECT_EQ(testvol::AttributesOf("C:\\G.ARJ"), 0x01);  // the kept one is not touched
}

TEST_F(VolumeTest, HiddenSystemAndDirectoriesNeverTakePart) {
  testvol::AddFile("C:\\H.ZIP", 10, 0x02);
  testvol::AddFile("C:\\H.ARJ", 900);
  testvol::AddFile("C:\\S.ZIP", 10, 0x04);
  testvol::AddFile("C:\\S.ARJ", 900);
  testvol::MakeDirectory("C:\\D.ZIP");
  testvol::AddFile("C:\\D.ARJ", 900);
  testvol::AddFile("C:\\HS.ZIP", 900, 0x02);
  testvol::AddFile("C:\\HS.ARJ", 10, 0x06);
  auto r = testvol::Run("*.* .zip .arj");
  EXPECT_EQ(r.Out, "\r\n");
  EXPECT_TRUE(testvol::Removed().empty());
  EXPECT_EQ(testvol::AttributesOf("C:\\H.ZIP"), 0x02);
}

TEST_F(VolumeTest, SpecificationChoosesGroupsNotMembers) {
  testvol::AddFile("C:\\K.ZIP", 500);
  testvol::AddFile("C:\\K.ARJ", 400);
  testvol::AddFile("C:\\X.ARJ", 300);
  testvol::AddFile("C:\\X.RAR", 200);
  auto r = testvol::Run("*.zip .zip .arj .rar");
  EXPECT_EQ(r.Out, "\r\n" + Erasing("C:\\K.ZIP", "500") + Keeping("C:\\K.ARJ", "400"));
  EXPECT_EQ(testvol::NamesIn("C:\\"), (Names{"K.ARJ", "X.ARJ", "X.RAR"}));
}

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

// Two entries that the file system takes for one name (a copy made by a disk
// editor): erasing one by name would reach the first. A group with a member that
// would be erased beside a twin of the copy kept is left whole, the twin named each
// time the walk reaches the group, and the run ends with code 2.
TEST_F(VolumeTest, TwinsLeaveTheirGroupWhole) {
  const struct {
    const char* name;
    std::vector<std::pair<const char*, uint32_t>> files;  // in directory order
    std::string twin;
  } cases[] = {
      {"the smaller first", {{"N.ZIP", 100}, {"N.ZIP", 500}, {"N.ARJ", 300}}, "C:\\N.ZIP"},
      {"the larger first", {{"N.ZIP", 500}, {"N.ZIP", 100}, {"N.ARJ", 300}}, "C:\\N.ZIP"},
      // A.ZIP would go first, before the twins of the later copy kept are met.
      {"twins of a later copy kept", {{"A.ZIP", 100}, {"A.ARJ", 50}, {"A.ARJ", 70}}, "C:\\A.ARJ"},
  };
  for (auto& c : cases) {
    testvol::Reset();
    Names all;
    for (auto& [name, size] : c.files) {
      testvol::AddFile(std::string("C:\\") + name, size);
      all.push_back(name);
    }
    auto r = testvol::Run("*.* .zip .arj");
    EXPECT_EQ(r.Out, "\r\n") << c.name;
    std::string line = "kelvora: cannot erase " + c.twin + ": DOS error 80\r\n";
    EXPECT_EQ(r.Err, line + line + line) << c.name;
    EXPECT_TRUE(testvol::Removed().empty()) << c.name;
    EXPECT_EQ(testvol::NamesIn("C:\\"), all) << c.name;
    EXPECT_EQ(r.ExitCode, 2) << c.name;
  }
  // The preview says the same and changes nothing either.
  auto r = testvol::Run("*.* .zip .arj --dry-run");
  EXPECT_EQ(r.Out, "\r\n");
  EXPECT_EQ(r.ExitCode, 2);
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

}  // namespace
}  // namespace kelvora
