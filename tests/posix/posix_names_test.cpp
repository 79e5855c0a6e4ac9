// The POSIX profile on the POSIX layer: "/" paths relative to the real working
// directory, names as they are on disk, the last dot, and no cuts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "names/names.h"
#include "tests/extension_of.h"

namespace kelvora {
namespace {

std::string Str(TextView v) { return std::string(v.Chars, v.Length); }

class HostNames : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/kelvora-names-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    root_ = templ;
    ASSERT_EQ(getcwd(old_, sizeof old_), old_);
    ASSERT_EQ(mkdir((root_ + "/sub").c_str(), 0755), 0);
    ASSERT_EQ(symlink("sub", (root_ + "/link").c_str()), 0);
    ASSERT_EQ(chdir(root_.c_str()), 0);
  }
  void TearDown() override {
    ASSERT_EQ(chdir(old_), 0);
    std::system(("rm -rf " + root_).c_str());
  }
  std::string Normalised(const std::string& spec) {
    PathText s;
    Assign(s, TextView{spec.data(), static_cast<uint16_t>(spec.size())});
    DirText dir;
    PathText pattern = NormaliseSpec(s, dir);
    return Str(View(pattern)) + "|" + Str(View(dir));
  }
  std::string root_;
  char old_[4096];
};

TEST_F(HostNames, SpecificationsRelativeToTheWorkingDirectory) {
  const std::string r = root_;
  const struct {
    std::string spec, expected;
  } cases[] = {
      {"*.*", r + "/*.*|" + r + "/"},
      {"", r + "/*.*|" + r + "/"},
      {"sub", r + "/sub/*.*|" + r + "/sub/"},
      {"sub/", r + "/sub/*.*|" + r + "/sub/"},
      {"link", r + "/link/*.*|" + r + "/link/"},  // a link to a directory, as named
      {"Sub", r + "/Sub|" + r + "/"},               // case is kept: no such directory
      {"/", "/*.*|/"},
      {"/..", "/*.*|/"},
      {"/../..//./x.zip", "/x.zip|/"},
      {"sub/../Super.Game.v2.zip", r + "/Super.Game.v2.zip|" + r + "/"},
      {"a//../b.zip", r + "/b.zip|" + r + "/"},
      {"./sub/./*.ZIP", r + "/sub/*.ZIP|" + r + "/sub/"},
      {"C:\\dls\\*.*", r + "/C:\\dls\\*.*|" + r + "/"},
      {"...", r + "/...|" + r + "/"},
      {std::string(300, 'n') + ".zip", "|"},   // a name longer than any name here
      {std::string(5000, 'x'), "|"},           // longer than any path
      {"/" + std::string(4100, 'd') + "/*.*", "|"},
  };
  for (auto& c : cases) EXPECT_EQ(Normalised(c.spec), c.expected) << "spec " << c.spec.substr(0, 60);
}

TEST_F(HostNames, WithoutAWorkingDirectoryARelativeSpecSearchesNothing) {
  ASSERT_EQ(mkdir((root_ + "/gone").c_str(), 0755), 0);
  ASSERT_EQ(chdir((root_ + "/gone").c_str()), 0);
  ASSERT_EQ(rmdir((root_ + "/gone").c_str()), 0);
  EXPECT_EQ(Normalised("*.*"), "|");
  EXPECT_EQ(Normalised("/tmp/*.zip"), "/tmp/*.zip|/tmp/");
}

// The base name of a name with its directory: a leading "/" ends what is
// stripped, and "\\" is a character like any other.
TEST(HostNameParts, DirectoriesBeforeTheName) {
  const struct {
    const char* name;
    const char* base;
    const char* ext;
  } cases[] = {
      {"dls/sub/NewGame.Arj", "NewGame", ".Arj"},
      {"/abs/NewGame.Arj", "/abs/NewGame", ".Arj"},
      {"back\\slash.zip", "back\\slash", ".zip"},
  };
  for (auto& c : cases) {
    PathText name;
    Assign(name, c.name);
    EXPECT_EQ(Str(View(BaseNameOf(name))), c.base) << c.name;
    if (FirstIndexOf(View(name), '/') < 0) EXPECT_EQ(Str(View(ExtensionOf(name))), c.ext) << c.name;
  }
}

}  // namespace
}  // namespace kelvora
