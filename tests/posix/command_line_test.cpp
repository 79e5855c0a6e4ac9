// The command line of the built program, on real directories: which arguments are
// options, which are extensions, and what is said about the others.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <set>

#include "run_binary.h"
#include "tests/report_lines.h"

namespace kelvora {
namespace {

using testing::Erasing;
using testing::Keeping;
using testing::Outcome;
using testing::RunKelvora;
using testing::RunOptions;
using Names = std::set<std::string>;

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/kelvora-cli-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = templ;
    chmod(dir_.c_str(), 0755);
  }
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
  void Fresh() {
    TearDown();
    SetUp();
  }
  void File(const std::string& name, off_t size) {
    ASSERT_TRUE(testing::MakeSizedFile(dir_ + "/" + name, size)) << name;
  }
  Names Left() { return testing::NamesIn(dir_); }
  Outcome Run(const std::vector<std::string>& args) { return RunKelvora(args, RunOptions{dir_}); }
  std::string Screen() { return RunKelvora({}, RunOptions{dir_}).Out; }
  static std::string Unknown(const std::string& option) {
    return "kelvora: unknown option " + option + "; nothing was changed\r\n";
  }
  std::string dir_;
};

// A dash pasted from a document starts an option as "-" does: one nobody knows
// stops the run, before the specification or after it.
TEST_F(CommandLine, APastedDashStartsAnOption) {
  File("A.zip", 20);
  File("A.arj", 10);
  const std::string screen = Screen();
  for (const char* dash : {"\u2010", "\u2011", "\u2012", "\u2013", "\u2014", "\u2015", "\u2212"}) {
    for (const std::string& option :
         {std::string(dash) + "dry-run", std::string(dash) + dash + "dry-run", std::string(dash)}) {
      for (bool first : {false, true}) {
        std::vector<std::string> args{dir_, ".zip", ".arj"};
        if (first) {
          args.insert(args.begin(), option);
        } else {
          args.push_back(option);
        }
        Outcome r = Run(args);
        EXPECT_EQ(r.Code, 4) << option;
        EXPECT_EQ(r.Out, screen) << option;
        EXPECT_EQ(r.Err, Unknown(option)) << option;
      }
    }
  }
  EXPECT_EQ(Left(), (Names{"A.zip", "A.arj"}));
  // Other characters beyond ASCII begin an operand, a name like any other.
  File("\u2016x.zip", 20);
  File("\u2016x.arj", 10);
  Outcome r = Run({"\u2016x.zip", ".zip", ".arj"});
  EXPECT_EQ(r.Code, 0);
  EXPECT_EQ(Left(), (Names{"A.zip", "A.arj", "\u2016x.arj"}));
}

// An argument that is no option, and whose letters a to z, every other character
// dropped and case ignored, hold those of --dry-run or --same-content, is a
// mistyped option: refused like an unknown one, wherever it stands, nothing
// touched. So are the ways a preview is mistyped by hand or pasted.
TEST_F(CommandLine, AMistypedPreviewOrRunByContentIsRefused) {
  File("A.zip", 20);
  File("A.arj", 10);
  const std::string screen = Screen();
  const char* const after[] = {
      "/dry-run",                       // "/" begins a path here, never a switch
      "dry-run",                        // no dashes
      "DRY_RUN",
      ".rar--dry-run",                  // glued to an extension
      ".rar\u00a0--dry-run",            // a no-break space where a space was meant
      "\uff0d\uff0d" "dry-run",          // fullwidth hyphen-minus
      "\ufe63" "dry-run",                // small hyphen-minus
      "\u2043" "dry-run",                // hyphen bullet
      "\u00ad--dry-run",                // soft hyphen
      "\u200b--dry-run",                // zero-width space
      "\u201c--dry-run\u201d",           // quotes pasted with it
      "\u0393\u00c7\u00f4" "dry-run",      // an en dash in UTF-8 read as code page 437
      "\u0393\u00c7\u00f4same-content",
      "same content",                   // one argument, quoted with its space
  };
  for (const char* arg : after) {
    for (bool first : {false, true}) {
      std::vector<std::string> args{dir_, ".zip", ".arj"};
      args.insert(first ? args.begin() : args.end(), arg);
      Outcome r = Run(args);
      EXPECT_EQ(r.Code, 4) << arg;
      EXPECT_EQ(r.Out, screen) << arg;
      EXPECT_EQ(r.Err, Unknown(arg)) << arg;
    }
  }
  // A word glued to the pattern is one too; the first unknown is named.
  const struct {
    std::vector<std::string> args;
    std::string named;
  } glued[] = {
      {{dir_ + "/*.*--dry-run", ".zip", ".arj"}, dir_ + "/*.*--dry-run"},
      {{dir_ + "/*.*\u2013dry-run", ".zip", ".arj"}, dir_ + "/*.*\u2013dry-run"},
      {{dir_, ".zip", ".arj", "x", "dry-run", "-n"}, "dry-run"},
      {{dir_, ".zip", ".arj", "-n", "dry-run"}, "-n"},
  };
  for (auto& c : glued) {
    Outcome r = Run(c.args);
    EXPECT_EQ(r.Code, 4) << c.named;
    EXPECT_EQ(r.Err, Unknown(c.named)) << c.named;
  }
  EXPECT_EQ(Left(), (Names{"A.zip", "A.arj"}));
  // Letters short of an option's stay an ignored argument; after "--" the
  // specification is taken whatever it holds.
  for (const char* arg : {"dryru", "run-dry", "samecontnet"}) {
    Outcome r = Run({dir_, ".zip", ".arj", arg, "--dry-run"});
    EXPECT_EQ(r.Code, 0) << arg;
    EXPECT_NE(r.Err.find("ignored 1 argument"), std::string::npos) << arg;
  }
  std::string sub = dir_ + "/dry-run";
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  ASSERT_TRUE(testing::MakeSizedFile(sub + "/B.zip", 20));
  ASSERT_TRUE(testing::MakeSizedFile(sub + "/B.arj", 10));
  Outcome r = Run({"--", sub, ".zip", ".arj"});
  EXPECT_EQ(r.Code, 0);
  EXPECT_EQ(testing::NamesIn(sub), (Names{"B.arj"}));
}

// "--" lets the specification begin with "-"; after the specification an option
// is an option whether "--" came before it or not.
TEST_F(CommandLine, OptionsAfterTheSpecificationCountWhateverCameBefore) {
  File("-odd.zip", 20);
  File("-odd.arj", 10);
  const std::string preview = "\r\n" + Erasing(dir_ + "/-odd.zip", "20") + Keeping(dir_ + "/-odd.arj", "10");
  const std::string screen = Screen();
  const struct {
    std::vector<std::string> args;
    int code;
    std::string out, err;
  } cases[] = {
      {{"--", "-odd.zip", ".zip", ".arj", "--dry-run"}, 0, preview, ""},
      {{"--", "-odd.zip", "--dry-run", ".zip", ".arj"}, 0, preview, ""},
      {{"--", "-odd.zip", ".zip", ".arj", "--dryrun"}, 4, screen, Unknown("--dryrun")},
      {{"--", "-odd.zip", ".zip", ".arj", "-n"}, 4, screen, Unknown("-n")},
      {{"--", "-odd.zip", ".zip", ".arj", "--help"}, 0, screen, ""},
      // A specification, naming nothing, and so named.
      {{"--", "--dry-run", ".zip", ".arj"}, 0, "\r\n",
       "kelvora: cannot search " + dir_ + "/--dry-run: No such file or directory\r\n"},
      // A later "--" is passed over: what follows is read as ever.
      {{"--", "-odd.zip", ".zip", "--", ".arj", "--dry-run"}, 0, preview, ""},
      {{"--", "-odd.zip", ".zip", ".arj", "--", "-n"}, 4, screen, Unknown("-n")},
  };
  for (auto& c : cases) {
    Outcome r = Run(c.args);
    EXPECT_EQ(r.Code, c.code) << c.args[3];
    EXPECT_EQ(r.Out, c.out) << c.args[3];
    EXPECT_EQ(r.Err, c.err) << c.args[3];
    EXPECT_EQ(Left(), (Names{"-odd.zip", "-odd.arj"})) << c.args[3];
  }
}

// Of several unknown options the first is named; the help wins over the version
// wherever each stands, and an unknown option over both.
TEST_F(CommandLine, WhichOptionSpeaks) {
  File("A.zip", 20);
  File("A.arj", 10);
  const std::string screen = Screen();
  const struct {
    std::vector<std::string> args;
    int code;
    std::string out, err;
  } cases[] = {
      {{dir_, ".zip", ".arj", "-x", "--y"}, 4, screen, Unknown("-x")},
      {{"--y", dir_, ".zip", "-x"}, 4, screen, Unknown("--y")},
      {{"--help", "--version"}, 0, screen, ""},
      {{"--version", "--help"}, 0, screen, ""},
      {{"--version", dir_, ".zip", ".arj", "--HELP"}, 0, screen, ""},
      {{"--version", "--help", "-q"}, 4, screen, Unknown("-q")},
      {{"--VERSION", dir_, ".zip"}, 0, "kelvora " KELVORA_VERSION "\r\n", ""},
  };
  for (auto& c : cases) {
    Outcome r = Run(c.args);
    EXPECT_EQ(r.Code, c.code) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(r.Out, c.out) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(r.Err, c.err) << c.args[0] << " " << c.args[1];
  }
  EXPECT_EQ(Left(), (Names{"A.zip", "A.arj"}));
}

// An extension is a dot and one to three characters, counted as UTF-8 characters;
// a byte that starts none counts as one. A dot first or last after the leading one
// would list the empty extension, and with it "g.", which is never a member.
TEST_F(CommandLine, ExtensionArgumentsCountCharacters) {
  const struct {
    std::string ext;  // listed beside .zip
    std::string other;  // the group's other file, 20 bytes beside g.zip's 10
    bool otherGoes;
  } cases[] = {
      {".\u00e4\u00f6\u00fc", "g.\u00e4\u00f6\u00fc", true},   // three letters, six bytes
      {".\u00e4\u00f6", "g.\u00e4\u00f6", true},
      {".\u00e4", "g.\u00e4", true},
      {".\u20ac\u20ac\u20ac", "g.\u20ac\u20ac\u20ac", true},  // three bytes each
      {".\U0001F600", "g.\U0001F600", true},                  // four bytes
      {".\u00e4\u00f6\u00fc\u00df", "g.\u00e4\u00f6\u00fc\u00df", false},  // four letters
      {".\xe4\xf6\xfc", "g.\xe4\xf6\xfc", true},               // Latin-1 bytes, one each
      {".\xe4\xf6\xfc\xdf", "g.\xe4\xf6\xfc\xdf", false},
      {".\xc3", "g.\xc3", true},                               // a sequence cut short
      {"..", "g.", false},
      {"...", "g.", false},
      {".r.", "g.", false},
      {".r.", "g.r", false},
      {"..Z", "g.", false},
      {"..Z", "g.Z", false},
      {".a.b", "g.b", true},  // two entries, neither empty
  };
  for (auto& c : cases) {
    Fresh();
    File("g.zip", 10);
    File(c.other, 20);
    Outcome r = Run({dir_, ".zip", c.ext});
    EXPECT_EQ(r.Code, 0) << c.ext;
    Names left{"g.zip"};
    if (!c.otherGoes) left.insert(c.other);
    EXPECT_EQ(Left(), left) << c.ext;
  }
}

// Arguments that are neither the specification, an extension nor an option stay
// ignored, with one line that counts them, names the first and says why it
// happens: the shell expanded an unquoted pattern.
TEST_F(CommandLine, OtherArgumentsAreNamedOnStandardError) {
  const std::string hint = "; quote a pattern the shell would expand\r\n";
  const std::string one = "kelvora: ignored 1 argument that is neither an extension nor an option (";
  const std::string many = "arguments that are neither an extension nor an option (the first: ";
  const struct {
    std::vector<std::string> args;  // after the specification, the directory
    int code;
    std::string err;
    Names left;
  } cases[] = {
      {{".zip", ".arj", "/x"}, 0, one + "/x)" + hint, {"a.arj", "b.arj"}},
      {{".zip", "x", ".arj", "\x1b[2J"}, 0, "kelvora: ignored 2 " + many + "x)" + hint,
       {"a.arj", "b.arj"}},
      {{"zip", "arj"}, 1, "kelvora: ignored 2 " + many + "zip)" + hint,
       {"a.zip", "a.arj", "b.zip", "b.arj"}},
      {{".zip", ".arj", "\x1b[2J"}, 0, one + "?[2J)" + hint, {"a.arj", "b.arj"}},
      {{".zip", ".arj"}, 0, "", {"a.arj", "b.arj"}},
      {{".zip", ".arj", "--help", "x"}, 0, "", {"a.zip", "a.arj", "b.zip", "b.arj"}},
      {{".zip", ".arj", "--version", "x"}, 0, "", {"a.zip", "a.arj", "b.zip", "b.arj"}},
  };
  for (auto& c : cases) {
    Fresh();
    for (const char* name : {"a.zip", "b.zip"}) File(name, 20);
    for (const char* name : {"a.arj", "b.arj"}) File(name, 10);
    std::vector<std::string> args{dir_};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome r = Run(args);
    EXPECT_EQ(r.Code, c.code) << c.args.back();
    EXPECT_EQ(r.Err, c.err) << c.args.back();
    EXPECT_EQ(Left(), c.left) << c.args.back();
  }
  // `kelvora *.* .zip .arj` with the pattern unquoted: the shell hands over the
  // names, the first is taken for the specification, and the line says so.
  Fresh();
  for (const char* name : {"a.zip", "b.zip"}) File(name, 20);
  for (const char* name : {"a.arj", "b.arj"}) File(name, 10);
  Outcome r = Run({"a.arj", "a.zip", "b.arj", "b.zip", ".zip", ".arj"});
  EXPECT_EQ(r.Code, 0);
  EXPECT_EQ(r.Out, "\r\n" + Erasing(dir_ + "/a.zip", "20") + Keeping(dir_ + "/a.arj", "10"));
  EXPECT_EQ(r.Err, "kelvora: ignored 3 " + many + "a.zip)" + hint);
  EXPECT_EQ(Left(), (Names{"a.arj", "b.zip", "b.arj"}));
}

}  // namespace
}  // namespace kelvora
