// The Windows profile's names, compiled for the host: "\" and "/", drives with a
// current directory each, UNC shares typed or as the current directory, names kept
// as typed, and no cuts. The system beneath is the hosted test volume
// with a few directories; Wine cannot have a share as its current directory, so
// those cases are proven here. So are the Win32 layer's rules that need no system
// call: the "\\?\" form every name reaches the system in, what attributes keep a
// file out, and the fold by UTF-16 unit.
#include <gtest/gtest.h>

#include <string>

#include "names/names.h"
#include "common/services.h"
#include "platform/testvol/hosted_volume.h"
#include "platform/windows/windows_rules.h"

namespace kelvora {

namespace {

std::string Str(TextView v) { return std::string(v.Chars, v.Length); }

class WindowsNames : public ::testing::Test {
 protected:
  void SetUp() override {
    hostedvol::Reset();
    for (const char* dir : {"C:\\Games", "C:\\Games\\Dls", "D:\\", "D:\\Old", "D:\\Old\\Dls",
                            "\\\\srv\\share", "\\\\srv\\share\\Dls"})
      hostedvol::MakeDirectory(dir);
    hostedvol::SetDriveDirectory('D', "Old\\Dls");
    hostedvol::SetCurrentDirectory("C:\\Games");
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

// A drive named without a root that has no current directory (there is no such
// drive) is what the message names: the working directory is not at fault.
TEST_F(WindowsNames, ADriveWithoutACurrentDirectoryIsNamed) {
  for (const char* spec : {"q:games", "Q:", "q:..\\x.zip"}) {
    hostedvol::RunResult r = hostedvol::Run({spec, ".zip", ".arj"});
    EXPECT_EQ(r.Out, "\r\n") << spec;
    EXPECT_EQ(r.ExitCode, 0) << spec;
    EXPECT_EQ(r.Err, "kelvora: cannot search Q:: system error 15\r\n") << spec;
  }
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

TEST_F(WindowsNames, TheLongFormIsThePlainName) {
  const struct {
    std::string spec, expected;
  } cases[] = {
      {"\\\\?\\C:\\games\\dls", "C:\\games\\dls\\*.*|C:\\games\\dls\\"},  // no "\\" at its end
      {"\\\\?\\c:\\games\\dls\\*.*", "C:\\games\\dls\\*.*|C:\\games\\dls\\"},
      {"\\\\?\\D:\\x.zip", "D:\\x.zip|D:\\"},
      {"\\\\?\\D:", "D:\\Old\\Dls\\*.*|D:\\Old\\Dls\\"},
      {"//?/D:/x.zip", "D:\\x.zip|D:\\"},
      {"\\\\?\\UNC\\srv\\share\\dls", "\\\\srv\\share\\dls\\*.*|\\\\srv\\share\\dls\\"},
      {"\\\\?\\unc\\srv\\share\\x.zip", "\\\\srv\\share\\x.zip|\\\\srv\\share\\"},
      {"\\\\?\\UNC\\srv", "|"},  // a share needs both its names
  };
  for (const auto& c : cases) EXPECT_EQ(Normalised(c.spec), c.expected) << c.spec;
}

// What a long form leaves once a drive or a share has been read from it is the
// system's own namespace: searched nowhere, and named as a device path, not as a
// wildcard ("?") in its directory. A wildcard typed is named as one still.
TEST_F(WindowsNames, ADevicePathIsNamedForWhatItIs) {
  const struct {
    std::string spec;
    Status reason;
  } cases[] = {
      {"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1\\dls", kStatusDevicePath},
      {"\\\\?\\Volume{12345678-1234-1234-1234-123456789abc}\\dls\\*.*", kStatusDevicePath},
      {"//?/GLOBALROOT/Device/HarddiskVolume1/dls", kStatusDevicePath},
      {"\\\\.\\C:\\dls", kStatusDevicePath},
      {"\\\\.\\PhysicalDrive0", kStatusDevicePath},
      {"\\\\?\\", kStatusDevicePath},
      {"C:\\d?s\\*.*", kStatusUnusableSpec},
      {"\\\\?\\C:\\d*\\x.zip", kStatusUnusableSpec},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Normalised(c.spec), "|") << c.spec;
    PathText s;
    Assign(s, TextView{c.spec.data(), static_cast<uint16_t>(c.spec.size())});
    DirText dir;
    EXPECT_TRUE(NormaliseSpec(s, dir).Cut) << c.spec;
    EXPECT_EQ(UnusableSpecReason, c.reason) << c.spec;
  }
}

TEST_F(WindowsNames, ShareAsTheCurrentDirectory) {
  hostedvol::SetCurrentDirectory("\\\\srv\\share\\Dls");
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
  hostedvol::SetCurrentDirectory("\\\\srv");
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

// A character is what Utf8LengthAt says one is, as in patterns and in the report:
// every other byte becomes a replacement of its own, never one for a whole run.
TEST(WindowsUtf8, EachByteOutsideACharacterIsOneReplacement) {
  const struct {
    const char* utf8;
    std::wstring wide;
  } cases[] = {
      {"a\xC3\xA9", L"a\u00E9"},
      {"\xEF\xBF\xBD", L"\uFFFD"},
      {"\xF0\x9F\x98\x80", std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}},
      {"\xE0\x80\x80", L"\uFFFD\uFFFD\uFFFD"},          // overlong
      {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},          // a surrogate
      {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\xC3", L"\uFFFD"},
      {"\xC3z", L"\uFFFDz"},
  };
  for (auto& c : cases) EXPECT_TRUE(windows::WideOf(c.utf8) == c.wide) << c.utf8;
}


// The name each system call is given: the long form, so that no 260-character
// limit applies and "con.zip" or "name." is the file itself. Wine enforces neither,
// so the text is checked here.
TEST(WindowsLongForm, EveryFullNameGetsIt) {
  const struct {
    std::string full;
    std::wstring expected;
  } cases[] = {
      {"C:\\dls\\a.zip", L"\\\\?\\C:\\dls\\a.zip"},
      {"z:\\", L"\\\\?\\z:\\"},
      {"C:\\dls\\con.zip", L"\\\\?\\C:\\dls\\con.zip"},
      {"\\\\srv\\share\\dls\\", L"\\\\?\\UNC\\srv\\share\\dls\\"},
      {"\\\\srv\\share\\a.zip", L"\\\\?\\UNC\\srv\\share\\a.zip"},
      {"\\\\?\\C:\\dls\\", L"\\\\?\\C:\\dls\\"},         // already long: kept
      {"\\\\?\\UNC\\srv\\s\\", L"\\\\?\\UNC\\srv\\s\\"},
      {"C:\\\xE2\x82\xAC.zip", L"\\\\?\\C:\\\u20AC.zip"},
      // Nothing else is a full name the program may hand on.
      {"dls\\a.zip", L""},
      {"C:a.zip", L""},
      {"\\\\.\\C:\\a.zip", L""},          // a device path
      {"C:\\dls\\a.zip:s", L""},             // a data stream
      {"\\\\?\\C:\\a.zip:s", L""},
      {"1:\\a.zip", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(windows::LongFormOf(c.full), c.expected) << c.full;
  // Far beyond 260 characters, unchanged after the prefix.
  std::string deep = "C:";
  for (int i = 0; i < 100; ++i) deep += "\\dir" + std::to_string(i);
  std::wstring wide(deep.begin(), deep.end());
  EXPECT_EQ(windows::LongFormOf(deep), L"\\\\?\\" + wide);
}

// A name only a foreign file system gives: handed back, the system would read it
// as a pattern or as a data stream of another file, or could not open it at all.
TEST(WindowsNamesListed, NoPatternAndNoStreamTakesPart) {
  const struct {
    const char* name;
    bool plain;
  } cases[] = {
      {"a.zip", true},     {"con.zip", true},  {"name.", true},   {"a b .zip", true},
      {"a.zip:x", false},  {"b:c.zip", false}, {":", false},      {"a.zip::$DATA", false},
      {"a*.zip", false},   {"a?.zip", false},  {"\xE2\x82\xAC.zip", true},
      // Characters no Windows name holds: the listing shows them, no call opens them.
      {"a\x01.zip", false}, {"a\x1F.zip", false}, {"\t.zip", false},  {"a\".zip", false},
      {"a<.zip", false},   {"a>.zip", false},  {"a|.zip", false},   {"a\\.zip", false},
      {"a\x7F.zip", true},  {"a b.zip", true},  {"a~!@#$%^&()[]{};',.zip", true},
  };
  for (const auto& c : cases) EXPECT_EQ(windows::IsPlainName(c.name), c.plain) << c.name;
}

TEST(WindowsAttributes, OnlyPlainVisibleFilesAtHandTakePart) {
  using namespace windows;
  const struct {
    uint32_t attributes;
    bool takesPart;
  } cases[] = {
      {0, true},
      {0x80, true},                             // normal
      {0x20, true},                             // archive
      {0x1, true},                              // read-only: erased all the same
      {0x100 | 0x800 | 0x2000, true},           // temporary, compressed, not indexed
      {kAttributeReparsePoint, false},          // a link, junction or placeholder
      {kAttributeReparsePoint | 0x20, false},
      {kAttributeReparsePoint | 0x200, false},  // a sparse one too
      {kAttributeDirectory, false},
      {kAttributeHidden, false},
      {kAttributeSystem, false},
      {kAttributeDevice, false},
      {kAttributeOffline, false},
      {kAttributeRecallOnOpen, false},
      {kAttributeRecallOnDataAccess | 0x20, false},
  };
  for (const auto& c : cases) EXPECT_EQ(MayTakePart(c.attributes), c.takesPart) << std::hex << c.attributes;
}

// Wine reports the creation time as the last-write time, so only here can a fence
// without one of them be seen: a rewrite in place that keeps the size and puts the
// creation time back still differs in its last-write time.
TEST(WindowsFacts, EachFactTellsFilesApart) {
  const hosted::FileFacts listed = windows::FactsOf(7, 300, 1000, 2000);
  EXPECT_TRUE(hosted::IsStillTheFile(listed, windows::FactsOf(7, 300, 1000, 2000)));
  const hosted::FileFacts others[] = {
      windows::FactsOf(8, 300, 1000, 2000),  // another volume
      windows::FactsOf(7, 301, 1000, 2000),  // another size
      windows::FactsOf(7, 300, 1001, 2000),  // made again
      windows::FactsOf(7, 300, 1000, 2001),  // written in place, 100 ns later
      windows::FactsOf(7, uint64_t{300} << 32, 1000, 2000),
  };
  for (const auto& other : others) EXPECT_FALSE(hosted::IsStillTheFile(listed, other));
}

// A stand-in for the system: its mapping folds as Unicode does, surrogate pairs
// included (as Wine's LCMapStringEx does), while its comparison knows only the
// units of the BMP, as the file system's table does.
bool WideUpper(std::wstring& w) {
  for (size_t i = 0; i < w.size(); ++i) {
    if (w[i] >= L'a' && w[i] <= L'z') w[i] = static_cast<wchar_t>(w[i] - 32);
    if (w[i] == 0xE9) w[i] = 0xC9;  // é
    if (w[i] == 0xD801 && i + 1 < w.size() && w[i + 1] >= 0xDC28 && w[i + 1] < 0xDC50)
      w[i + 1] = static_cast<wchar_t>(w[i + 1] - 0x28);  // Deseret small to capital
  }
  return true;
}
wchar_t UnitUpper(wchar_t u) {
  if (u >= L'a' && u <= L'z') return static_cast<wchar_t>(u - 32);
  return u == 0xE9 ? static_cast<wchar_t>(0xC9) : u;
}
bool SameByUnit(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UnitUpper(a[i]) != UnitUpper(b[i])) return false;
  return true;
}
std::wstring Folded(std::wstring w) {
  windows::FoldAsTheSystem(w, WideUpper, SameByUnit);
  return w;
}

TEST(WindowsFold, OneUnitAtATimeAsTheFileSystem) {
  const std::wstring smallDeseret = {0xD801, 0xDC28}, capitalDeseret = {0xD801, 0xDC00};
  EXPECT_NE(Folded(smallDeseret), Folded(capitalDeseret));
  EXPECT_EQ(Folded(smallDeseret), smallDeseret);
  EXPECT_EQ(Folded(L"caf\u00E9"), L"CAF\u00C9");
  EXPECT_EQ(Folded(L"caf\u00E9"), Folded(L"CAF\u00C9"));
  // A name with both: the BMP letters fold, the pair stays.
  EXPECT_EQ(Folded(L"a" + smallDeseret + L"\u00E9"), L"A" + smallDeseret + L"\u00C9");
  EXPECT_NE(Folded(L"a" + smallDeseret), Folded(L"A" + capitalDeseret));
  // A mapping that fails leaves the unit as it is.
  std::wstring w = L"\u00E9x";
  windows::FoldAsTheSystem(w, [](std::wstring&) { return false; }, SameByUnit);
  EXPECT_EQ(w, L"\u00E9x");
}

}  // namespace
}  // namespace kelvora
