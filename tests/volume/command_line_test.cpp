#include <gtest/gtest.h>

#include "volume_fixture.h"

namespace kelvora {
namespace {

using testing::VolumeTest;

const std::string kScreen =
    "\r\n"
    "KELVORA v1.00 - DOS utility: Save only the KELVORA file. (Use with \"QORT\")\r\n"
    "Keeps the smallest copy of each name. --dry-run --help --version; others exit 4\r\n"
    "\r\n"
    "Usage   :  KELVORA  file_spec  .ext .ex2 .ex3 .ex4 .etc \r\n"
    "\r\n"
    "Example :  KELVORA  *.*  .zip .arj .rar .uc2\r\n"
    "        :  KELVORA  c:\\dls\\*.*  .acb .ha .yc\r\n"
    "        :  KELVORA  newgame.arj  .arj .rar .zip\r\n"
    "\r\n";
const std::string kErrorLine = "Error #1 - No files matching specification found.\r\n";

class CommandLineTest : public VolumeTest {
 protected:
  void SetUp() override {
    VolumeTest::SetUp();
    testvol::AddFile("C:\\A.ZIP", 10);
    testvol::AddFile("C:\\A.ARJ", 20);
    testvol::AddFile("C:\\A.Z", 5);
    testvol::AddFile("C:\\A.B", 30);
  }
};

TEST_F(CommandLineTest, UsageScreenAndExitCodes) {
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
    auto r = testvol::Run(c.tail);
    EXPECT_EQ(r.Out, c.out) << "tail '" << c.tail << "'";
    EXPECT_EQ(r.ExitCode, c.code) << "tail '" << c.tail << "'";
  }
  EXPECT_TRUE(testvol::Removed().empty());
  // Ten lines without the error line, eleven with it.
  EXPECT_EQ(std::count(kScreen.begin(), kScreen.end(), '\n'), 10);
}

// Which extension arguments join the list, seen through what the run erases.
TEST_F(CommandLineTest, AcceptedExtensionArguments) {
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
    testvol::Reset();
    SetUp();
    auto r = testvol::Run(c.tail);
    EXPECT_EQ(r.ExitCode, 0) << c.tail;
    EXPECT_EQ(testvol::Removed(), c.removed) << c.tail;
  }
}

// The same options as on every target, read from the command tail.
TEST_F(CommandLineTest, OptionsAndTheirExitCodes) {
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
  testvol::AddFile("C:\\-A.ZIP", 10);
  testvol::AddFile("C:\\-A.ARJ", 20);
  for (auto& c : cases) {
    auto r = testvol::Run(c.tail);
    std::string err = c.err.empty() ? "" : unknown;
    if (!c.err.empty()) err.replace(err.find('%'), 1, c.err);
    EXPECT_EQ(r.Out, c.out) << c.tail;
    EXPECT_EQ(r.Err, err) << c.tail;
    EXPECT_EQ(r.ExitCode, c.code) << c.tail;
    EXPECT_EQ(testvol::Removed(), c.removed) << c.tail;
  }
}

TEST_F(CommandLineTest, SpecificationMatchingNothingWritesOnlyTheEmptyLine) {
  for (const char* tail : {"*.txt .zip .arj", "c:\\nodir\\*.* .zip .arj", "q:*.* .zip .arj"}) {
    auto r = testvol::Run(tail);
    EXPECT_EQ(r.Out, "\r\n") << tail;
    EXPECT_EQ(r.ExitCode, 0) << tail;
  }
  EXPECT_TRUE(testvol::Removed().empty());
}

}  // namespace
}  // namespace kelvora
