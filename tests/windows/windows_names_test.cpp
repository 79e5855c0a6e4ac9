// The Windows profile's names, compiled for the host: "\" and "/", drives with a
// current directory each, UNC shares typed or as the current directory, names kept
// as typed, the last dot, and no cuts. The system beneath is a small stand-in that
// knows a few directories; Wine cannot have a share as its current directory, so
// those cases are proven here.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "names/names.h"
#include "platform/services.h"

namespace kelvora {

namespace {

struct Place {
  bool OnShare = false;
  char Drive = 'C';
  std::string Share;  // the current directory when OnShare
};
Place Current;
std::string DriveDirectories[26];  // without drive and leading "\"
std::set<std::string> Directories;  // upper-cased, as Windows compares them
bool DriveExists[26];

std::string Str(TextView v) { return std::string(v.Chars, v.Length); }

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

}  // namespace

Status GetAttributes(TextView name, uint8_t& attributes) {
  std::string n = Upper(Str(name));
  while (n.size() > 3 && n.back() == '\\') n.pop_back();
  if (!Directories.count(n)) return 2;
  attributes = kAttrDirectory;
  return kOk;
}

uint8_t CurrentDrive() { return static_cast<uint8_t>(Current.Drive - 'A'); }

Status CurrentDirectory(uint8_t drive, LineText& directory) {
  if (drive < 1 || drive > 26 || !DriveExists[drive - 1]) return 15;
  Assign(directory, DriveDirectories[drive - 1].c_str());
  return kOk;
}

Status CurrentUncDirectory(LineText& directory) {
  if (!Current.OnShare) return 15;
  Assign(directory, Current.Share.c_str());
  return kOk;
}

namespace {

class WindowsNames : public ::testing::Test {
 protected:
  void SetUp() override {
    Current = Place{};
    for (bool& d : DriveExists) d = false;
    DriveExists['C' - 'A'] = DriveExists['D' - 'A'] = true;
    DriveDirectories['C' - 'A'] = "Games";
    DriveDirectories['D' - 'A'] = "Old\\Dls";
    Directories = {"C:\\", "C:\\GAMES", "C:\\GAMES\\DLS", "D:\\", "D:\\OLD", "D:\\OLD\\DLS",
                   "\\\\SRV\\SHARE", "\\\\SRV\\SHARE\\DLS"};
  }
  // "pattern|dir" for spec.
  static std::string Normalised(const std::string& spec) {
    PathText s;
    Assign(s, TextView{spec.data(), static_cast<uint16_t>(spec.size())});
    DirText dir;
    PathText pattern = NormaliseSpec(s, dir);
    return Str(View(pattern)) + "|" + Str(View(dir));
  }
};

TEST_F(WindowsNames, OnADrive) {
  const struct {
    std::string spec, expected;
  } cases[] = {
      {"*.*", "C:\\Games\\*.*|C:\\Games\\"},
      {"", "C:\\Games\\*.*|C:\\Games\\"},
      {"dls", "C:\\Games\\dls\\*.*|C:\\Games\\dls\\"},  // shown as typed
      {"dls/", "C:\\Games\\dls\\*.*|C:\\Games\\dls\\"},
      {"c:/games/dls/*.zip", "C:\\games\\dls\\*.zip|C:\\games\\dls\\"},
      {"c:", "C:\\Games\\*.*|C:\\Games\\"},
      {"D:", "D:\\Old\\Dls\\*.*|D:\\Old\\Dls\\"},      // D's own current directory
      {"d:x.zip", "D:\\Old\\Dls\\x.zip|D:\\Old\\Dls\\"},
      {"D:..\\*.ARJ", "D:\\Old\\*.ARJ|D:\\Old\\"},
      {"\\dls\\*.*", "C:\\dls\\*.*|C:\\dls\\"},         // the root of the current drive
      {"..\\..\\..\\x.zip", "C:\\x.zip|C:\\"},
      {"Super.Game.v2.zip", "C:\\Games\\Super.Game.v2.zip|C:\\Games\\"},
      {"a\\\\b.zip", "C:\\Games\\a\\b.zip|C:\\Games\\a\\"},
      {"x.abcdef", "C:\\Games\\x.abcdef|C:\\Games\\"},  // nothing cut
      {"q:", "|"},                                        // no such drive
      {"q:\\dls", "Q:\\dls|Q:\\"},                        // searched, and finds nothing
      {"1:x.zip", "|"},                                   // a drive is a letter
      {std::string(5000, 'x'), "|"},
  };
  for (const auto& c : cases) EXPECT_EQ(Normalised(c.spec), c.expected) << c.spec;
}

TEST_F(WindowsNames, SharesTyped) {
  const struct {
    std::string spec, expected;
  } cases[] = {
      {"\\\\srv\\share\\Dls\\*.zip", "\\\\srv\\share\\Dls\\*.zip|\\\\srv\\share\\Dls\\"},
      {"\\\\srv\\share\\dls", "\\\\srv\\share\\dls\\*.*|\\\\srv\\share\\dls\\"},
      {"\\\\srv\\share", "\\\\srv\\share\\*.*|\\\\srv\\share\\"},
      {"\\\\srv\\share\\", "\\\\srv\\share\\*.*|\\\\srv\\share\\"},
      {"\\\\srv\\share\\..", "\\\\srv\\share\\*.*|\\\\srv\\share\\"},  // never above the share
      {"\\\\srv\\share\\a\\..\\..\\x.zip", "\\\\srv\\share\\x.zip|\\\\srv\\share\\"},
      {"//srv/share/x.zip", "\\\\srv\\share\\x.zip|\\\\srv\\share\\"},
      {"\\\\srv\\share\\a\\\\b.zip", "\\\\srv\\share\\a\\b.zip|\\\\srv\\share\\a\\"},
      // A share needs both its names: anything less searches nothing.
      {"\\\\srv", "|"},
      {"\\\\srv\\", "|"},
      {"\\\\", "|"},
      {"\\\\\\share\\x.zip", "|"},
  };
  for (const auto& c : cases) EXPECT_EQ(Normalised(c.spec), c.expected) << c.spec;
}

TEST_F(WindowsNames, ShareAsTheCurrentDirectory) {
  Current.OnShare = true;
  Current.Share = "\\\\srv\\share\\Dls";
  const struct {
    std::string spec, expected;
  } cases[] = {
      {"*.*", "\\\\srv\\share\\Dls\\*.*|\\\\srv\\share\\Dls\\"},
      {"", "\\\\srv\\share\\Dls\\*.*|\\\\srv\\share\\Dls\\"},
      {"x.zip", "\\\\srv\\share\\Dls\\x.zip|\\\\srv\\share\\Dls\\"},
      {"..\\x.zip", "\\\\srv\\share\\x.zip|\\\\srv\\share\\"},
      {"..\\..\\..\\x.zip", "\\\\srv\\share\\x.zip|\\\\srv\\share\\"},
      {"\\x.zip", "\\\\srv\\share\\x.zip|\\\\srv\\share\\"},  // the share's root
      {"C:x.zip", "C:\\Games\\x.zip|C:\\Games\\"},            // a drive keeps its own
  };
  for (const auto& c : cases) EXPECT_EQ(Normalised(c.spec), c.expected) << c.spec;
  // A current directory that is not a share after all searches nothing.
  Current.Share = "\\\\srv";
  EXPECT_EQ(Normalised("x.zip"), "|");
}

TEST_F(WindowsNames, LongPathsAreNeverCut) {
  // 4,000 characters of three bytes each in one directory's name: far beyond 260.
  std::string e = "\xE2\x82\xAC";  // U+20AC
  std::string deep;
  for (int i = 0; i < 4000; ++i) deep += e;
  EXPECT_EQ(Normalised("C:\\" + deep + "\\x.zip"), "C:\\" + deep + "\\x.zip|C:\\" + deep + "\\");
  // A directory beyond what is held is no directory at all.
  std::string deeper = deep + "\\" + deep;
  EXPECT_EQ(Normalised("C:\\" + deeper + "\\x.zip"), "|");
}

TEST(WindowsNameParts, TheLastDotSplits) {
  PathText name;
  Assign(name, "Super.Game.v2.zip");
  EXPECT_EQ(Str(View(BaseNameOf(name))), "Super.Game.v2");
  EXPECT_EQ(Str(View(ExtensionOf(name))), ".zip");
  Assign(name, "demo..zip");
  EXPECT_EQ(Str(View(BaseNameOf(name))), "demo.");
  Assign(name, "keep.");
  EXPECT_EQ(Str(View(ExtensionOf(name))), ".");
}

}  // namespace
}  // namespace kelvora
