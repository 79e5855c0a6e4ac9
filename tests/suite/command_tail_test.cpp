// The command line where paths have drives. Most cases are the DOS program's: one
// command tail of code page bytes, as COMMAND.COM hands it over (tabs between
// words, quotes kept), with "/" for its switches and its own usage screen; a
// specification that begins with "/" and one that matches nothing hold on Windows
// too. The hosted programs' own command lines are proven on the built programs
// (tests/posix, tests/windows).
#include <gtest/gtest.h>

#include "common/program.h"
#include "suite_fixture.h"

namespace kelvora {
namespace {

namespace vol = testing::vol;
using testing::SuiteTest;
using testing::kDosProgram;

const std::string kScreen =
    "\r\n"
    "KELVORA v1.00 - DOS utility: Save only the KELVORA file. (Use with \"QORT\")\r\n"
    "Keeps the smallest. --dry-run --help --version; others exit 4\r\n"
    "\r\n"
    "Usage   :  KELVORA  file_spec  .ext .ex2 .ex3 .ex4 .etc \r\n"
    "\r\n"
    "Example :  KELVORA  *.*  .zip .arj .rar .uc2\r\n"
    "        :  KELVORA  c:\\dls\\*.*  .acb .ha .yc\r\n"
    "        :  KELVORA  newgame.arj  .arj .rar .zip\r\n"
    "\r\n";
const std::string kErrorLine = "Error #1 - No files matching specification found.\r\n";

// These command lines name drives, so each case is registered only where paths have
// them; where the case is the DOS program's alone, that is enough.
class CommandLineTest : public SuiteTest {
  static_assert(!kDosProgram || profile::kHasDrives);

 protected:
  void SetUp() override {
    SuiteTest::SetUp();
    vol::SetCurrentDirectory("C:\\");
    vol::AddFileAt("C:\\A.ZIP", 10);
    vol::AddFileAt("C:\\A.ARJ", 20);
    vol::AddFileAt("C:\\A.Z", 5);
    vol::AddFileAt("C:\\A.B", 30);
  }
};

SUITE_TEST_IF(kDosProgram, CommandLineTest, UsageScreenAndExitCodes) {
  const struct {
    const char* tail;
    std::string out;
    int code;
  } cases[] = {
      {"", kScreen, 0},
      {"   \t ", kScreen, 0},
      {"*.*", kScreen, 0},
      {"*.* zip arj", kScreen + kErrorLine, 1},
      {"*.* . .zipx .arjx", kScreen + kErrorLine, 1},
      {".zip", kScreen, 0},  // a lone spec, even one that looks like an extension
  };
  for (auto& c : cases) {
    auto r = vol::Run(c.tail);
    EXPECT_EQ(r.Out, c.out) << "tail '" << c.tail << "'";
    EXPECT_EQ(r.ExitCode, c.code) << "tail '" << c.tail << "'";
  }
  EXPECT_TRUE(vol::Removed().empty());
  // Ten lines without the error line, eleven with it.
  EXPECT_EQ(std::count(kScreen.begin(), kScreen.end(), '\n'), 10);
}

// Which extension arguments join the list, seen through what the run erases.
SUITE_TEST_IF(kDosProgram, CommandLineTest, AcceptedExtensionArguments) {
  const struct {
    const char* tail;
    std::vector<std::string> removed;
  } cases[] = {
      {"*.* .zip .arj", {"C:\\A.ARJ"}},
      {"*.* .Zip .aRJ", {"C:\\A.ARJ"}},
      {"*.*\t.zip\t.arj", {"C:\\A.ARJ"}},                    // tabs split as spaces do
      {"*.* .z .zip", {"C:\\A.ZIP"}},                      // .z has length 2: accepted
      {"*.* .zipx .zip .arj", {"C:\\A.ARJ"}},              // five characters: ignored
      {"*.* .z.b", {"C:\\A.B"}},                           // one entry acting as two
      {"*.* .zip .zip", {}},                               // a duplicate is no second member
      {".zip *.* .zip", {}},                               // argument 1 is never an extension
  };
  for (auto& c : cases) {
    SetUp();
    auto r = vol::Run(c.tail);
    EXPECT_EQ(r.ExitCode, 0) << c.tail;
    EXPECT_EQ(vol::Removed(), c.removed) << c.tail;
  }
}

// The same options as on every target, read from the command tail.
SUITE_TEST_IF(kDosProgram, CommandLineTest, OptionsAndTheirExitCodes) {
  const std::string unknown = "kelvora: unknown option %; nothing was changed\r\n";
  const struct {
    const char* tail;
    std::string out;
    std::string err;  // "%" stands for the option
    int code;
    std::vector<std::string> removed;
  } cases[] = {
      {"--HELP *.* .zip .arj", kScreen, "", 0, {}},
      {"*.* .zip .arj --version", "kelvora " KELVORA_VERSION "\r\n", "", 0, {}},
      {"*.* .zip .arj -n", kScreen, "-n", 4, {}},
      {"*.* .zip .arj --dryrun --dry-run", kScreen, "--dryrun", 4, {}},
      // The DOS program has no archive readers: it must not prune by size instead.
      {"*.* .zip .arj --same-content", kScreen, "--same-content", 4, {}},
      {"-- -A.* .zip .arj", "\r\n" + testing::Erasing("C:\\-A.ARJ", "20") +
                               testing::Keeping("C:\\-A.ZIP", "10"),
       "", 0, {"C:\\-A.ARJ"}},
  };
  vol::AddFileAt("C:\\-A.ZIP", 10);
  vol::AddFileAt("C:\\-A.ARJ", 20);
  for (auto& c : cases) {
    auto r = vol::Run(c.tail);
    std::string err = c.err.empty() ? "" : unknown;
    if (!c.err.empty()) err.replace(err.find('%'), 1, c.err);
    EXPECT_EQ(r.Out, c.out) << c.tail;
    EXPECT_EQ(r.Err, err) << c.tail;
    EXPECT_EQ(r.ExitCode, c.code) << c.tail;
    EXPECT_EQ(vol::Removed(), c.removed) << c.tail;
  }
}

// A dot that begins or ends what follows the first one would put the empty
// extension in the list, and with it "F.", a name a disk editor can leave on FAT.
SUITE_TEST_IF(kDosProgram, CommandLineTest, NoExtensionArgumentListsTheEmptyExtension) {
  const struct {
    const char* tail;
    const char* list;  // the list the run builds, its closing dot included
    std::vector<std::string> removed;
  } cases[] = {
      {"*.* .zip ..", ".ZIP.", {}},
      {"*.* .zip ...", ".ZIP.", {}},
      {"*.* .zip .r.", ".ZIP.", {}},
      {"*.* .zip ..Z", ".ZIP.", {}},
      {"*.* .zip .z.", ".ZIP.", {}},
      {"*.* .zip .z.b", ".ZIP.Z.B.", {"C:\\A.ZIP", "C:\\A.B"}},  // a dot between two others splits
      {"*.* .zip .arj .", ".ZIP.ARJ.", {"C:\\A.ARJ"}},
  };
  for (auto& c : cases) {
    SetUp();
    vol::AddFileAt("C:\\F.", 20);
    vol::AddFileAt("C:\\F.ZIP", 10);
    auto r = vol::Run(c.tail);
    EXPECT_EQ(r.ExitCode, 0) << c.tail;
    EXPECT_EQ(std::string(ExtensionList.Chars, ExtensionList.Length), c.list) << c.tail;
    EXPECT_EQ(vol::Removed(), c.removed) << c.tail;
    EXPECT_TRUE(vol::ExistsAt("C:\\F.")) << c.tail;
  }
  // With nothing else listed, such an argument leaves the list empty: error 1.
  for (const char* tail : {"*.* ..", "*.* .r. ..Z ..."}) {
    auto r = vol::Run(tail);
    EXPECT_EQ(r.Out, kScreen + kErrorLine) << tail;
    EXPECT_EQ(r.ExitCode, 1) << tail;
  }
}

// "/" is DOS's switch character: a switch is an option like any other, known or
// refused, wherever it stands, and so is anything after the specification that
// begins with "-", "--" or no "--" before it. After the specification a switch
// glued to the word before it, as DOS's own programs take one, is refused whole:
// never passed over, so that the run it was meant to change is not made.
SUITE_TEST_IF(kDosProgram, CommandLineTest, SwitchesAndOptionsAfterTheSpecification) {
  const std::string report =
      "\r\n" + testing::Erasing("C:\\A.ARJ", "20") + testing::Keeping("C:\\A.ZIP", "10");
  const std::string minusReport =
      "\r\n" + testing::Erasing("C:\\-A.ARJ", "20") + testing::Keeping("C:\\-A.ZIP", "10");
  const std::string version = "kelvora " KELVORA_VERSION "\r\n";
  const struct {
    const char* tail;
    std::string out;
    const char* unknown;  // the option named on standard error, if any
    int code;
  } cases[] = {
      {"A.* .zip .arj /dry-run", report, nullptr, 0},
      {"A.* .zip .arj /DRY-RUN", report, nullptr, 0},
      {"/Dry-Run A.* .zip .arj", report, nullptr, 0},
      {"*.* .zip .arj /n", kScreen, "/n", 4},
      {"/N *.* .zip .arj", kScreen, "/N", 4},
      {"/DLS .zip .arj", kScreen, "/DLS", 4},   // one word: a switch, never a directory
      {"*.* .zip .arj /", kScreen, "/", 4},
      {"/? *.* .zip .arj", kScreen, nullptr, 0},
      {"*.* .zip .arj /?", kScreen, nullptr, 0},
      {"*.* /HELP", kScreen, nullptr, 0},
      {"/version", version, nullptr, 0},
      {"-- -A.* .zip .arj --dry-run", minusReport, nullptr, 0},
      {"-- -A.* .zip .arj /dry-run", minusReport, nullptr, 0},
      {"-- -A.* .zip .arj -odd", kScreen, "-odd", 4},
      {"-- -A.* .zip .arj /x", kScreen, "/x", 4},
      {"*.* .zip .arj -x -y", kScreen, "-x", 4},  // the first unknown option is named
      {"*.* .zip /y --x", kScreen, "/y", 4},
      {"A.* .zip .arj .txt/dry-run", kScreen, ".txt/dry-run", 4},
      {"A.* .zip .arj/dry-run", kScreen, ".arj/dry-run", 4},
      {"A.* .zip .arj x/n", kScreen, "x/n", 4},
      {"A.* .zip .arj /dry-run/x", kScreen, "/dry-run/x", 4},
      {"--help --version *.* .zip .arj", kScreen, nullptr, 0},  // help wins
      {"--version *.* .zip .arj --help", kScreen, nullptr, 0},
      {"--x --help", kScreen, "--x", 4},  // an unknown option stops even the help
  };
  vol::AddFileAt("C:\\-A.ZIP", 10);
  vol::AddFileAt("C:\\-A.ARJ", 20);
  for (auto& c : cases) {
    auto r = vol::Run(c.tail);
    std::string err;
    if (c.unknown) err = std::string("kelvora: unknown option ") + c.unknown + "; nothing was changed\r\n";
    EXPECT_EQ(r.Out, c.out) << c.tail;
    EXPECT_EQ(r.Err, err) << c.tail;
    EXPECT_EQ(r.ExitCode, c.code) << c.tail;
    EXPECT_TRUE(vol::Removed().empty()) << c.tail;
  }
}

// An argument whose letters, every other byte dropped and case ignored, hold those
// of --dry-run or --same-content is a mistyped option, refused like an unknown
// one: a dash pasted from a document (the en and em dash as a UTF-8 editor writes
// them, the en dash as a Windows-1252 editor does), no dash at all, or a word
// glued to the pattern, which DOS would cut away to 8.3 without a word.
SUITE_TEST_IF(kDosProgram, CommandLineTest, AMistypedPreviewIsRefused) {
  const struct {
    const char* tail;
    const char* unknown;  // the argument named
  } cases[] = {
      {"*.* .zip .arj \xE2\x80\x93" "dry-run", "\xE2\x80\x93" "dry-run"},
      {"*.* .zip .arj \xE2\x80\x94" "dry-run", "\xE2\x80\x94" "dry-run"},
      {"*.* .zip .arj \x96\x96" "DRY-RUN", "\x96\x96" "DRY-RUN"},
      {"*.* .zip .arj \x96same-content", "\x96same-content"},
      {"*.* .zip .arj dry-run", "dry-run"},
      {"*.* .zip .arj Dry_Run", "Dry_Run"},
      {"*.* .zip .arj \"--dry-run\"", "\"--dry-run\""},
      {"*.* .zip \xE2\x80\x93" "dry-run .arj", "\xE2\x80\x93" "dry-run"},
      {"*.*--dry-run .zip .arj", "*.*--dry-run"},
      {"*.*\xE2\x80\x93" "dry-run .zip .arj", "*.*\xE2\x80\x93" "dry-run"},
      {"A.ARJ--DRY-RUN .zip .arj", "A.ARJ--DRY-RUN"},
      {"DRY-RUN *.* .zip .arj", "DRY-RUN"},
      {"*.* .zip .arj x \x96" "dry-run -n", "\x96" "dry-run"},  // the first is named
  };
  for (auto& c : cases) {
    auto r = vol::Run(c.tail);
    EXPECT_EQ(r.Out, kScreen) << c.tail;
    EXPECT_EQ(r.Err, std::string("kelvora: unknown option ") + c.unknown + "; nothing was changed\r\n") << c.tail;
    EXPECT_EQ(r.ExitCode, 4) << c.tail;
    EXPECT_TRUE(vol::Removed().empty()) << c.tail;
  }
  // Letters that fall short of an option's are an argument like any other, and
  // after "--" the specification is taken whatever it holds.
  for (const char* tail : {"*.* .zip .arj DRYRU", "*.* .zip .arj RUNDRY", "*.* .zip .arj SAMECONTEN",
                           "-- A.* .zip .arj"}) {
    SetUp();
    auto r = vol::Run(tail);
    EXPECT_EQ(r.Err, "") << tail;
    EXPECT_EQ(r.ExitCode, 0) << tail;
    EXPECT_EQ(vol::Removed(), (std::vector<std::string>{"C:\\A.ARJ"})) << tail;
  }
  SetUp();
  vol::AddFileAt("C:\\DRYRUN.ZIP", 10);
  vol::AddFileAt("C:\\DRYRUN.ARJ", 20);
  auto r = vol::Run("-- DRYRUN.* .zip .arj");
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(vol::Removed(), (std::vector<std::string>{"C:\\DRYRUN.ARJ"}));
}

// A specification that goes on past a second "/" or "\\" is a path, never a switch
// (how "/" in it is read is the path rules' matter); after "--" the specification
// may begin with "/" whatever follows.
SUITE_TEST_IF(profile::kHasDrives && profile::kSwitchCharacter == '/', CommandLineTest,
              ASpecificationMayBeginWithTheSwitchCharacter) {
  for (const char* tail : {"/DLS/*.* .zip .arj", "/DLS\\*.* .zip .arj", "-- /N .zip .arj"}) {
    auto r = vol::Run(tail);
    EXPECT_EQ(r.Err.find("unknown option"), std::string::npos) << tail;
    EXPECT_EQ(r.ExitCode, 0) << tail;
    EXPECT_EQ(r.Out.substr(0, 2), "\r\n") << tail;
    EXPECT_EQ(r.Out.find("Usage"), std::string::npos) << tail;
  }
  EXPECT_TRUE(vol::Removed().empty());
}

// COMMAND.COM expands no pattern, so nothing on DOS is said about the arguments
// that are neither the specification, an extension nor an option.
SUITE_TEST_IF(kDosProgram, CommandLineTest, OtherArgumentsAreIgnoredWithoutAWordOnDos) {
  auto r = vol::Run("*.* .zip B.ZIP .arj C.ARJ");
  EXPECT_EQ(r.Err, "");
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(vol::Removed(), (std::vector<std::string>{"C:\\A.ARJ"}));
}

SUITE_TEST_IF(profile::kHasDrives, CommandLineTest, SpecificationMatchingNothingWritesOnlyTheEmptyLine) {
  for (const char* tail : {"*.txt .zip .arj", "c:\\nodir\\*.* .zip .arj", "q:*.* .zip .arj"}) {
    auto r = vol::Run(tail);
    EXPECT_EQ(r.Out, "\r\n") << tail;
    EXPECT_EQ(r.ExitCode, 0) << tail;
  }
  EXPECT_TRUE(vol::Removed().empty());
}

}  // namespace
}  // namespace kelvora
