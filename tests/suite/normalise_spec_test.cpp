// The specification as DOS reads it: drives with a current directory each, 8.3
// components, and the 79 and 67 characters of a DOS path. The hosted profiles keep
// every character and have their own rules (tests/posix, tests/windows).
#include <gtest/gtest.h>

#include "names/names.h"
#include "suite_fixture.h"

namespace kelvora {
namespace {

namespace vol = testing::vol;
using testing::SuiteTest;

std::string Str(TextView v) { return std::string(v.Chars, v.Length); }

class NormaliseSpecTest : public SuiteTest {
 protected:
  void SetUp() override {
    SuiteTest::SetUp();
    vol::AddDrive('D');
    vol::MakeDirectoryAt("C:\\GAMES");
    vol::MakeDirectoryAt("C:\\GAMES\\DLS");
    vol::MakeDirectoryAt("C:\\A");
    vol::SetCurrentDirectory("C:\\GAMES");
  }
  // Normalises spec and gives "pattern|dir".
  std::string Normalised(const std::string& spec) {
    PathText s;
    Assign(s, spec.c_str());
    DirText dir;
    PathText pattern = NormaliseSpec(s, dir);
    return Str(View(pattern)) + "|" + Str(View(dir));
  }
};

SUITE_TEST_IF(profile::kCutsLongNames, NormaliseSpecTest, CurrentDriveCAndDirectoryGames) {
  const struct {
    const char* spec;
    const char* expected;
  } cases[] = {
      {"*.*", "C:\\GAMES\\*.*|C:\\GAMES\\"},
      {"", "C:\\GAMES\\*.*|C:\\GAMES\\"},
      {"c:", "C:\\GAMES\\*.*|C:\\GAMES\\"},
      {"C:\\", "C:\\*.*|C:\\"},
      {"dls", "C:\\GAMES\\DLS\\*.*|C:\\GAMES\\DLS\\"},
      {"dls\\", "C:\\GAMES\\DLS\\*.*|C:\\GAMES\\DLS\\"},
      {"newgame.arj", "C:\\GAMES\\NEWGAME.ARJ|C:\\GAMES\\"},
      {"..\\*.zip", "C:\\*.ZIP|C:\\"},
      {".\\x.arj", "C:\\GAMES\\X.ARJ|C:\\GAMES\\"},
      {"verylongname.zip", "C:\\GAMES\\VERYLONG.ZIP|C:\\GAMES\\"},
      {"c:\\a\\b\\..\\x.zip", "C:\\A\\X.ZIP|C:\\A\\"},
      {"C:\\..\\X.ZIP", "C:\\X.ZIP|C:\\"},
      {"c:\\a\\.\\.\\x.zip", "C:\\A\\X.ZIP|C:\\A\\"},
      {"q:", "Q:\\*.*|Q:\\"},
      {"D:", "D:\\*.*|D:\\"},
      {"x.abcde", "C:\\GAMES\\X.ABC|C:\\GAMES\\"},
      {"a.b.c", "C:\\GAMES\\A.B.C|C:\\GAMES\\"},
      {"...\\x", "C:\\GAMES\\...\\X|C:\\GAMES\\...\\"},
      // "." and ".." are directories, alone and at the end of a path.
      {".", "C:\\GAMES\\*.*|C:\\GAMES\\"},
      {"..", "C:\\*.*|C:\\"},
      {"dls\\.", "C:\\GAMES\\DLS\\*.*|C:\\GAMES\\DLS\\"},
      {"dls\\..", "C:\\GAMES\\*.*|C:\\GAMES\\"},
      // A typed name ends at its first dot, as DOS cuts it.
      {"my.game.zip", "C:\\GAMES\\MY.GAM|C:\\GAMES\\"},
      // A drive that is not a letter is never asked for its directory: as drive
      // number 0 it would be the current drive's.
      {"@:", "@:\\*.*|@:\\"},
      {"@:x.zip", "@:\\X.ZIP|@:\\"},
      // A ":" past the drive belongs to the name: it never ends a directory.
      {"ab:c.zip", "C:\\GAMES\\AB:C.ZIP|C:\\GAMES\\"},
      {"x*.z:y", "C:\\GAMES\\X*.Z:Y|C:\\GAMES\\"},
      // ".." never climbs above the drive, whatever character names it.
      {"\\:..\\x.zip", "\\:\\X.ZIP|\\:\\"},
      // As DOS reads a path: "/" is "\\", a doubled "\\" is one, and every component
      // is cut to 8.3, so that the report names what DOS searches.
      {"/dls/*.*", "C:\\DLS\\*.*|C:\\DLS\\"},
      {"c:/a/x.zip", "C:\\A\\X.ZIP|C:\\A\\"},
      {"dls/", "C:\\GAMES\\DLS\\*.*|C:\\GAMES\\DLS\\"},
      {"c:\\a\\b/..\\x.zip", "C:\\A\\X.ZIP|C:\\A\\"},
      {"c:\\\\a\\\\x.zip", "C:\\A\\X.ZIP|C:\\A\\"},
      {"c:\\downloads\\*.*", "C:\\DOWNLOAD\\*.*|C:\\DOWNLOAD\\"},
      {"c:\\a.long\\b.c.d.e\\x.zip", "C:\\A.LON\\B.C.D\\X.ZIP|C:\\A.LON\\B.C.D\\"},
      {"c:\\verylongname\\..\\x.zip", "C:\\X.ZIP|C:\\"},
  };
  for (auto& c : cases) EXPECT_EQ(Normalised(c.spec), c.expected) << "spec " << c.spec;
}

// A directory cut to fit would be a directory the user never named: searching it
// could erase files there, so nothing is searched at all.
SUITE_TEST_IF(profile::kCutsLongNames, NormaliseSpecTest, DirectoryTooLongSearchesNothing) {
  std::string d8(8, 'D'), d6;
  for (int i = 0; i < 6; ++i) d6 += d8 + "\\";
  EXPECT_EQ(Normalised(d6 + d8 + "\\file.zip"), "|");
  // Six of them fit: the directory is 9 + 54 characters.
  EXPECT_EQ(Normalised(d6 + "file.zip"), "C:\\GAMES\\" + d6 + "FILE.ZIP|C:\\GAMES\\" + d6);
  // A specification too long to hold could be cut inside a directory name.
  EXPECT_EQ(Normalised("c:\\" + std::string(90, 'X')), "|");
}

// The longest directory DOS holds (67 characters with drive and closing backslash)
// and the longest specification (79) are taken; one character more and nothing is.
SUITE_TEST_IF(profile::kCutsLongNames, NormaliseSpecTest, LongestDirectoryAndSpecification) {
  std::string deep = "C:\\DEEPDIR1\\DEEPDIR2\\DEEPDIR3\\DEEPDIR4\\DEEPDIR5\\DEEPDIR6\\LAST\\";
  std::string dir67 = deep + "EDGE\\";
  std::string dir68 = deep + "EDGE8\\";
  ASSERT_EQ(dir67.size(), 67u);
  ASSERT_EQ(dir68.size(), 68u);
  EXPECT_EQ(Normalised(dir67), dir67 + "*.*|" + dir67);
  EXPECT_EQ(Normalised(dir68), "|");
  // 79: the 67-character directory and a full 8.3 name; 80 is refused even though
  // its name would be cut to fit.
  EXPECT_EQ(Normalised(dir67 + "12345678.ZIP"), dir67 + "12345678.ZIP|" + dir67);
  EXPECT_EQ(Normalised(dir67 + "123456789.ZIP"), "|");
  // The same edge where the directory is short: only the text's length counts.
  std::string spec79, spec80 = "..\\games\\";
  for (int i = 0; i < 37; ++i) spec79 += ".\\";
  for (int i = 0; i < 33; ++i) spec80 += ".\\";
  spec79 += "x.zip";
  spec80 += "x.zip";
  ASSERT_EQ(spec79.size(), 79u);
  ASSERT_EQ(spec80.size(), 80u);
  EXPECT_EQ(Normalised(spec79), "C:\\GAMES\\X.ZIP|C:\\GAMES\\");
  EXPECT_EQ(Normalised(spec80), "|");
}

}  // namespace
}  // namespace kelvora
