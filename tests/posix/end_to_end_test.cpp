// The built program on real temporary directories: the exact bytes it writes, its
// exit code and the files it leaves.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <set>

#include "run_binary.h"
#include "tests/report_lines.h"

namespace kelvora {
namespace {

using testing::Outcome;
using testing::RunKelvora;
using testing::RunOptions;
using Names = std::set<std::string>;

using testing::Erasing;
using testing::Keeping;

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/kelvora-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = templ;
    chmod(dir_.c_str(), 0755);
  }
  void TearDown() override {
    chmod(dir_.c_str(), 0755);
    std::system(("chmod -R u+rwx " + dir_ + " 2>/dev/null; rm -rf " + dir_).c_str());
  }
  void File(const std::string& name, off_t size) {
    ASSERT_TRUE(testing::MakeSizedFile(dir_ + "/" + name, size)) << name;
  }
  Names Left(const std::string& sub = "") { return testing::NamesIn(dir_ + sub); }
  Outcome Run(std::vector<std::string> args, RunOptions o = {}) {
    if (o.Cwd == "/") o.Cwd = dir_;
    return RunKelvora(args, o);
  }
  std::string dir_;
};

TEST_F(EndToEnd, TypicalRun) {
  File("NEWGAME.ZIP", 412000);
  File("NEWGAME.ARJ", 398761);
  File("NEWGAME.TXT", 1200);
  File("README.ZIP", 3000);
  for (auto spec : {dir_ + "/*.*", dir_, dir_ + "/", std::string("*.*"), std::string("")}) {
    Outcome r = Run({spec, ".zip", ".arj"});
    if (spec == dir_ + "/*.*") {
      EXPECT_EQ(r.Out, "\r\n" + Erasing(dir_ + "/NEWGAME.ZIP", "412,000") +
                           Keeping(dir_ + "/NEWGAME.ARJ", "398,761"));
    } else {
      EXPECT_EQ(r.Out, "\r\n") << "already pruned, spec " << spec;
    }
    EXPECT_EQ(r.Code, 0);
    EXPECT_EQ(r.Err, "");
  }
  EXPECT_EQ(Left(), (Names{"NEWGAME.ARJ", "NEWGAME.TXT", "README.ZIP"}));
}

TEST_F(EndToEnd, UsageScreensAndTheirExitCodes) {
  File("A.ZIP", 1);
  File("A.ARJ", 2);
  Outcome none = Run({});
  EXPECT_EQ(none.Code, 0);
  EXPECT_EQ(std::count(none.Out.begin(), none.Out.end(), '\n'), 10);
  EXPECT_EQ(none.Out.substr(0, 2), "\r\n");
  EXPECT_NE(none.Out.find("Usage   :  KELVORA  file_spec  .ext .ex2 .ex3 .ex4 .etc \r\n\r\n"),
            std::string::npos);
  const struct {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{"*.*"}, 0},
      {{"*.*", "zip", "arj"}, 1},
      {{"*.*", ".", ".zipx", "zip."}, 1},
      {{"*.*", "", "\t"}, 1},
      {{"*.*", std::string(5000, '.')}, 1},
      {{"*.*", ".z\x01p"}, 0},  // a dot and three characters, one of them a control
      {{"*.*", ".zip\n.arj", "\x1b[2J"}, 1},
  };
  for (auto& c : cases) {
    Outcome r = Run(c.args);
    EXPECT_EQ(r.Code, c.code) << c.args.size();
    bool usage = c.args.size() < 2 || c.code == 1;
    std::string expected = usage ? none.Out : "\r\n";
    if (c.code == 1) expected += "Error #1 - No files matching specification found.\r\n";
    EXPECT_EQ(r.Out, expected);
  }
  EXPECT_EQ(Left(), (Names{"A.ZIP", "A.ARJ"}));
}

TEST_F(EndToEnd, OnlyListedRegularFilesTakePart) {
  File("Game.ZIP", 500);
  File("game.arj", 400);       // one group without regard to case
  File("Super.Game.v2.zip", 90);
  File("Super.Game.v2.rar", 80);  // base "Super.Game.v2"
  File(".hidden.zip", 1);
  File(".hidden.arj", 9);
  File("x*y.zip", 1);
  File("x*y.arj", 9);
  File("target.zip", 1);
  ASSERT_EQ(symlink("target.zip", (dir_ + "/link.zip").c_str()), 0);
  File("link.arj", 9);
  ASSERT_EQ(mkdir((dir_ + "/dir.zip").c_str(), 0755), 0);
  File("dir.arj", 9);
  ASSERT_EQ(mkfifo((dir_ + "/fifo.zip").c_str(), 0644), 0);
  File("fifo.arj", 9);
  File("README", 1);
  File("README.zip", 9);
  Outcome r = Run({"*.*", ".ZIP", ".arj", ".rar"});
  // Directory order decides which group comes first; each group's lines are fixed.
  EXPECT_NE(r.Out.find(Erasing(dir_ + "/Game.ZIP", "500") + Keeping(dir_ + "/game.arj", "400")),
            std::string::npos);
  EXPECT_NE(r.Out.find(Erasing(dir_ + "/Super.Game.v2.zip", "90") +
                       Keeping(dir_ + "/Super.Game.v2.rar", "80")),
            std::string::npos);
  EXPECT_EQ(std::count(r.Out.begin(), r.Out.end(), '\n'), 1 + 2 * 3);
  EXPECT_EQ(r.Code, 0);
  EXPECT_EQ(Left(), (Names{"game.arj", "Super.Game.v2.rar", ".hidden.zip", ".hidden.arj",
                           "x*y.zip", "x*y.arj", "target.zip", "link.zip", "link.arj", "dir.zip",
                           "dir.arj", "fifo.zip", "fifo.arj", "README", "README.zip"}));
}

// The listing marks members by their extension, before anything is compared, and
// a group search returns only them: each case is a group whose larger file must go,
// or must stay because it is no member.
TEST_F(EndToEnd, MembersAreToldByTheirExtensionsAsTheListGivesThem) {
  const struct {
    std::vector<std::string> exts;
    std::string big, small;  // the larger file of the group, then the smaller
    bool bigGoes;
  } cases[] = {
      {{".zip", ".arj"}, "a.ZIP", "a.arj", true},
      {{".Zip", ".a"}, "b.zIP", "b.A", true},      // one letter, any case
      {{".zip", ".arj"}, "c.zipx", "c.zip", false},  // a longer extension, same first letter
      {{".zip", ".arj"}, "d.ip", "d.zip", false},    // the tail of a listed one
      {{".zip", ".arj"}, "e.pdf", "e.arj", false},
      {{".zip", ".."}, "f.", "f.zip", false},        // ".." is no extension: "f." stays
      {{".arj", ".zip", ".rar"}, "g.RAR", "g.zip", true},
      {{".zip", ".zip", ".ZIP", ".arj"}, "i.zip", "i.arj", true},  // listed twice, as once
      // A wildcard in an extension is a character of it, never a pattern.
      {{".*", ".zip"}, "j.arj", "j.zip", false},
      {{".z*", ".arj"}, "k.zip", "k.arj", false},
      {{".?", ".zip"}, "l.a", "l.zip", false},
  };
  for (auto& c : cases) {
    TearDown();
    SetUp();
    File(c.big, 20);
    File(c.small, 10);
    std::vector<std::string> args = {"*.*"};
    args.insert(args.end(), c.exts.begin(), c.exts.end());
    Outcome r = Run(args);
    EXPECT_EQ(r.Code, 0) << c.big;
    Names left = {c.small};
    if (!c.bigGoes) left.insert(c.big);
    EXPECT_EQ(Left(), left) << c.big;
  }
  // A file that is no member still leads the walk to its group.
  TearDown();
  SetUp();
  File("h.txt", 1);
  File("h.zip", 20);
  File("h.arj", 10);
  EXPECT_EQ(Run({"*.TXT", ".zip", ".arj"}).Out,
            "\r\n" + Erasing(dir_ + "/h.zip", "20") + Keeping(dir_ + "/h.arj", "10"));
  EXPECT_EQ(Left(), (Names{"h.txt", "h.arj"}));
}

// Base names are grouped by a hash of their folded text taken a word at a time:
// each length around a word's edge, spelt in two cases, must still be one group,
// and bytes beyond ASCII, which the host does not fold, keep two spellings apart.
TEST_F(EndToEnd, GroupsAreFoundWhateverTheLengthAndCaseOfTheirBase) {
  Names left;
  for (size_t length : {1, 7, 8, 9, 15, 16, 17, 24, 200}) {
    std::string lower, upper;
    for (size_t i = 0; i < length; ++i) {
      lower += static_cast<char>('a' + i % 26);
      upper += static_cast<char>('A' + i % 26);
    }
    File(lower + ".zip", 20);
    File(upper + ".ARJ", 10);
    left.insert(upper + ".ARJ");
  }
  const char* apart[][2] = {{"\xc3\xa9t\xc3\xa9.zip", "\xc3\x89t\xc3\x89.arj"},  // été, ÉTÉ
                            {"caf\xc3\xa9.zip", "CAF\xc3\x89.arj"}};          // café, CAFÉ
  for (auto& pair : apart) {
    File(pair[0], 20);
    File(pair[1], 10);
    left.insert({pair[0], pair[1]});
  }
  File("\xc3\xa9tudes-\xc3\xa9t\xc3\xa9.zip", 20);  // études-été
  File("\xc3\xa9TUDES-\xc3\xa9T\xc3\xa9.arj", 10);  // the same but for ASCII letters
  left.insert("\xc3\xa9TUDES-\xc3\xa9T\xc3\xa9.arj");
  Outcome r = Run({"*.*", ".zip", ".arj"});
  EXPECT_EQ(r.Code, 0);
  EXPECT_EQ(Left(), left);
}

TEST_F(EndToEnd, SpecificationForms) {
  ASSERT_EQ(mkdir((dir_ + "/dls").c_str(), 0755), 0);
  File("dls/a.zip", 20);
  File("dls/a.arj", 10);
  File("b.zip", 20);
  File("b.arj", 10);
  // A file named by the spec reaches its group; a missing path reaches nothing.
  const struct {
    std::string spec;
    std::string out;
  } cases[] = {
      {"dls/nothere/*.*", "\r\n"},
      {"nothere", "\r\n"},
      {"b.ZIP", "\r\n" + Erasing(dir_ + "/b.zip", "20") + Keeping(dir_ + "/b.arj", "10")},
      {"dls/../dls", "\r\n" + Erasing(dir_ + "/dls/a.zip", "20") + Keeping(dir_ + "/dls/a.arj", "10")},
      {std::string(5000, 'x'), "\r\n"},
      {"\x1b[2J*.*", "\r\n"},
  };
  for (auto& c : cases) {
    Outcome r = Run({c.spec, ".zip", ".arj"});
    EXPECT_EQ(r.Out, c.out) << c.spec.substr(0, 40);
    EXPECT_EQ(r.Code, 0);
  }
  EXPECT_EQ(Left(), (Names{"dls", "b.arj"}));
  EXPECT_EQ(Left("/dls"), (Names{"a.arj"}));
}

// A directory that cannot be searched is named on standard error, so that a
// mistyped path does not pass for a clean run; so is a specification without a
// wildcard that names nothing (`kelvora ~/downloads` with the directory missing).
// The report and the code stay those of a run that found nothing. A pattern that
// matches nothing says nothing, and so does a name that is there but takes no part.
TEST_F(EndToEnd, ADirectoryThatCannotBeSearchedIsNamed) {
  ASSERT_EQ(mkdir((dir_ + "/empty").c_str(), 0755), 0);
  File("b.zip", 20);
  File("notes", 5);
  File(".hidden.zip", 5);
  ASSERT_EQ(symlink("nowhere", (dir_ + "/dangling.zip").c_str()), 0);
  const std::string missing = ": No such file or directory\r\n";
  const struct {
    std::string spec;
    std::string err;
  } cases[] = {
      {"nothere/*.*", "kelvora: cannot search " + dir_ + "/nothere/" + missing},
      {"b.zip/*.*", "kelvora: cannot search " + dir_ + "/b.zip/: Not a directory\r\n"},
      {"*.xyz", ""},
      {"nothere*", ""},
      {"nothere?.zip", ""},
      {"nothere", "kelvora: cannot search " + dir_ + "/nothere" + missing},
      {dir_ + "/downloads", "kelvora: cannot search " + dir_ + "/downloads" + missing},
      {"nothere.zip", "kelvora: cannot search " + dir_ + "/nothere.zip" + missing},
      {"dangling.zip", "kelvora: cannot search " + dir_ + "/dangling.zip" + missing},
      {"empty", ""},
      {"notes", ""},
      {".hidden.zip", ""},
  };
  for (auto& c : cases) {
    Outcome r = Run({c.spec, ".zip", ".arj"});
    EXPECT_EQ(r.Out, "\r\n") << c.spec;
    EXPECT_EQ(r.Code, 0) << c.spec;
    EXPECT_EQ(r.Err, c.err) << c.spec;
  }
  EXPECT_EQ(Left(), (Names{"empty", "b.zip", "notes", ".hidden.zip", "dangling.zip"}));
}

// A wildcard before the last component names no one directory: nothing is searched,
// not even a directory whose own name holds it, and the specification is named.
TEST_F(EndToEnd, AWildcardInTheDirectorySearchesNothing) {
  ASSERT_EQ(mkdir((dir_ + "/odd*dir").c_str(), 0755), 0);
  File("odd*dir/c.zip", 20);
  File("odd*dir/c.arj", 10);
  for (std::string spec : {"*/*.*", "odd*dir/", "odd*dir/*.zip", "o?d*dir/c.zip"}) {
    Outcome r = Run({spec, ".zip", ".arj"});
    EXPECT_EQ(r.Out, "\r\n") << spec;
    EXPECT_EQ(r.Code, 0) << spec;
    EXPECT_EQ(r.Err, "kelvora: cannot search " + spec + ": a wildcard in its directory\r\n") << spec;
  }
  EXPECT_EQ(Left("/odd*dir"), (Names{"c.zip", "c.arj"}));
}

// With both streams into one file, the held report comes out before a message on
// standard error, as it would on a terminal.
TEST_F(EndToEnd, StandardErrorFollowsTheReportHeldBeforeIt) {
  RunOptions o;
  o.Redirections = "> both.txt 2>&1";
  Outcome r = Run({"nothere/*.*", ".zip", ".arj"}, o);
  EXPECT_EQ(r.Code, 0);
  EXPECT_EQ(testing::Slurp(dir_ + "/both.txt"),
            "\r\nkelvora: cannot search " + dir_ + "/nothere/: No such file or directory\r\n");
}

// A working directory that is gone, or deeper than a path can say, cannot be
// searched either: "." is named, and nothing is searched.
TEST_F(EndToEnd, AWorkingDirectoryThatCannotBeReadIsNamed) {
  // Longer than a path: made and reached one directory at a time.
  std::string deep = dir_;
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  while (deep.size() <= 4200) {
    std::string step(200, 'd');
    ASSERT_EQ(mkdir(step.c_str(), 0755), 0);
    ASSERT_EQ(chdir(step.c_str()), 0);
    deep += "/" + step;
  }
  ASSERT_EQ(chdir("/"), 0);
  auto inDeep = [&](auto&& what) {
    ASSERT_TRUE(testing::EnterStepwise(deep));
    what();
    ASSERT_EQ(chdir("/"), 0);
  };
  inDeep([] {
    ASSERT_TRUE(testing::MakeSizedFile("a.zip", 20));
    ASSERT_TRUE(testing::MakeSizedFile("a.arj", 10));
  });
  const struct {
    std::string cwd;
    bool removed;
    std::string reason;
  } cases[] = {
      {dir_ + "/gone", true, "No such file or directory"},
      {deep, false, "File name too long"},
  };
  for (auto& c : cases) {
    for (std::string spec : {".", "*.*", "a.zip"}) {
      if (c.removed) ASSERT_EQ(mkdir(c.cwd.c_str(), 0755), 0);
      RunOptions o;
      o.Cwd = c.cwd;
      o.CwdRemoved = c.removed;
      Outcome r = Run({spec, ".zip", ".arj"}, o);
      EXPECT_EQ(r.Code, 0) << spec;
      EXPECT_EQ(r.Out, "\r\n") << spec;
      EXPECT_EQ(r.Err, "kelvora: cannot search .: " + c.reason + "\r\n") << spec;
    }
  }
  inDeep([] { EXPECT_EQ(testing::NamesIn("."), (Names{"a.zip", "a.arj"})); });
}

// Two names of one file (a hard link) in a group: erasing one would free nothing
// and would change the other, the copy kept. The second name takes no part beside
// the first; the preview says what the run does; a larger member goes as usual.
// When the name compared is itself erased for a smaller member, the other name is
// a larger copy still there, and goes too.
TEST_F(EndToEnd, TwoNamesOfOneFileInAGroup) {
  const struct {
    off_t linked, other;
    Names left;
  } cases[] = {
      {20, 30, {"a.zip", "a.arj"}},
      {30, 20, {"a.rar"}},
  };
  for (auto& c : cases) {
    TearDown();
    SetUp();
    File("a.zip", c.linked);
    ASSERT_EQ(link((dir_ + "/a.zip").c_str(), (dir_ + "/a.arj").c_str()), 0);
    File("a.rar", c.other);
    Outcome p = Run({"*.*", ".zip", ".arj", ".rar", "--dry-run"});
    Outcome r = Run({"*.*", ".zip", ".arj", ".rar"});
    EXPECT_EQ(r.Code, 0) << c.linked;
    EXPECT_EQ(r.Err, "") << c.linked;
    EXPECT_EQ(p.Out, r.Out) << c.linked;
    EXPECT_EQ(Left(), c.left) << c.linked;
    EXPECT_EQ(Left().size(), 3 - (c.linked < c.other ? 1 : 2));
    size_t erasing = 0;
    for (size_t at = r.Out.find("Erasing: "); at != std::string::npos; at = r.Out.find("Erasing: ", at + 1)) ++erasing;
    EXPECT_EQ(erasing, c.linked < c.other ? 1u : 2u) << c.linked;
  }
}

// A file mounted over a member hides the directory's own file: the member takes no
// part, and neither the file beneath nor its siblings are judged by the mount's.
TEST_F(EndToEnd, AFileMountedOverAMemberTakesNoPart) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount";
  File("m.zip", 100);
  File("m.arj", 50);
  File("small", 10);
  if (std::system(("mount --bind " + dir_ + "/small " + dir_ + "/m.zip 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "cannot bind-mount here";
  Outcome r = Run({"*.*", ".zip", ".arj"});
  std::system(("umount " + dir_ + "/m.zip").c_str());
  EXPECT_EQ(r.Code, 0);
  EXPECT_EQ(r.Out, "\r\n");
  EXPECT_EQ(Left(), (Names{"m.zip", "m.arj", "small"}));
  struct stat st;
  ASSERT_EQ(stat((dir_ + "/m.zip").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 100);
}

TEST_F(EndToEnd, ControlCharactersInNamesAreShownAsQuestionMarks) {
  const struct {
    std::string name, shown;
  } cases[] = {
      {"bad\x1b]0;x\x07", "bad?]0;x?"},
      {"del\x7f", "del?"},
      {"c1\xc2\x9b" "31m", "c1?31m"},          // U+009B, the C1 control sequence introducer
      {"lone\x9b" "2J", "lone?2J"},            // the same as a single byte
      {"bare\x85\xc2", "bare?\xc2"},         // a stray continuation; a cut lead byte is no control
      {"caf\xc3\xa9", "caf\xc3\xa9"},          // valid UTF-8 stays
      {"sp\xe2\x80\x85", "sp\xe2\x80\x85"},    // U+2005: its 0x80 and 0x85 are no controls
      {"latin\xe9", "latin\xe9"},              // not UTF-8, not a control: as it is
  };
  for (auto& c : cases) {
    File(c.name + ".zip", 20);
    File(c.name + ".arj", 10);
    Outcome r = Run({"*.*", ".zip", ".arj"});
    EXPECT_EQ(r.Out, "\r\n" + Erasing(dir_ + "/" + c.shown + ".zip", "20") +
                         Keeping(dir_ + "/" + c.shown + ".arj", "10"))
        << c.shown;
    unlink((dir_ + "/" + c.name + ".arj").c_str());
  }
}

// An argument that begins with "-" is an option wherever it stands; one nobody knows
// (a mistyped preview, say) stops the run before anything is searched.
// A message names arguments and paths as long as the system allows, two of them at
// once where a copy is kept for another; it goes out whole, whatever its length.
TEST_F(EndToEnd, MessagesAreNeverCut) {
  // A directory as deep as a path can name, and names as long as a name can be.
  std::string deep = dir_;
  while (deep.size() < 4090 - 201) {
    deep += "/" + std::string(200, 'd');
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  }
  deep += "/" + std::string(4090 - deep.size() - 1, 'e');
  ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  std::string base(250, 'N');
  // Beyond a path's length from the root: made from the directory.
  int deepFd = open(deep.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(deepFd, 0);
  for (auto [ext, size] : {std::pair{".zip", 20}, std::pair{".arj", 10}}) {
    int fd = openat(deepFd, (base + ext).c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0) << ext;
    ASSERT_EQ(ftruncate(fd, size), 0);
    close(fd);
  }
  close(deepFd);
  std::string option = "--" + std::string(8680, 'x'), word(8680, 'w');
  const struct {
    std::vector<std::string> Args;
    std::string Err;
    int Code;
  } cases[] = {
      {{dir_, ".zip", option}, "kelvora: unknown option " + option + "; nothing was changed\r\n", 4},
      {{dir_, ".zip", word},
       "kelvora: ignored 1 argument that is neither an extension nor an option (" + word +
           "); quote a pattern the shell would expand\r\n",
       0},
      {{deep, ".zip", ".arj", "--same-content", "--dry-run"},
       "kelvora: kept " + deep + "/" + base + ".zip: " + deep + "/" + base +
           ".arj is not an intact archive (a format not read)\r\n",
       0},
  };
  for (const auto& c : cases) {
    Outcome r = Run(c.Args);
    EXPECT_EQ(r.Err, c.Err) << c.Err.size();
    EXPECT_EQ(r.Code, c.Code);
  }
  EXPECT_EQ(Left(), (Names{std::string(200, 'd')}));
}

TEST_F(EndToEnd, OptionsStandAnywhereAndUnknownOnesChangeNothing) {
  File("A.zip", 20);
  File("A.arj", 10);
  Outcome screen = Run({});
  const std::string preview = "\r\n" + Erasing(dir_ + "/A.zip", "20") + Keeping(dir_ + "/A.arj", "10");
  const struct {
    std::vector<std::string> args;
    int code;
    std::string out, err;
  } cases[] = {
      {{"--dry-run", dir_, ".zip", ".arj"}, 0, preview, ""},
      {{dir_, ".zip", ".arj", "--DRY-RUN"}, 0, preview, ""},
      {{dir_, "--dry-run"}, 0, screen.Out, ""},  // no extension left: the plain screen
      {{"--help", dir_, ".zip", ".arj"}, 0, screen.Out, ""},
      {{"--version"}, 0, "kelvora " KELVORA_VERSION "\r\n", ""},
      {{dir_, ".zip", ".arj", "--dryrun"}, 4, screen.Out,
       "kelvora: unknown option --dryrun; nothing was changed\r\n"},
      {{"-n", dir_, ".zip", ".arj"}, 4, screen.Out,
       "kelvora: unknown option -n; nothing was changed\r\n"},
      {{dir_, ".zip", ".arj", "--dry_run", "--help"}, 4, screen.Out,
       "kelvora: unknown option --dry_run; nothing was changed\r\n"},
      {{dir_, ".zip", "-\x1b[2J"}, 4, screen.Out,
       "kelvora: unknown option -?[2J; nothing was changed\r\n"},
  };
  for (auto& c : cases) {
    Outcome r = Run(c.args);
    EXPECT_EQ(r.Code, c.code) << c.args[0];
    EXPECT_EQ(r.Out, c.out) << c.args[0];
    EXPECT_EQ(r.Err, c.err) << c.args[0];
    EXPECT_EQ(Left(), (Names{"A.zip", "A.arj"})) << c.args[0];
  }
  // After "--" nothing is an option, so a name beginning with "-" can be given.
  File("-odd.zip", 20);
  File("-odd.arj", 10);
  Outcome r = Run({"--", "-odd.zip", ".zip", ".arj"});
  EXPECT_EQ(r.Out, "\r\n" + Erasing(dir_ + "/-odd.zip", "20") + Keeping(dir_ + "/-odd.arj", "10"));
  EXPECT_EQ(Left(), (Names{"A.zip", "A.arj", "-odd.arj"}));
}

// A count that wrapped at 16 bits never ended, or dropped "--dry-run" at the end.
TEST_F(EndToEnd, EveryArgumentIsReadHoweverMany) {
  File("A.zip", 100);
  File("A.arj", 50);
  for (size_t fillers : {65535u - 3u, 65535u, 70000u}) {
    std::vector<std::string> args{dir_, ".zip", ".arj"};
    args.insert(args.end(), fillers, "x");
    args.push_back("--dry-run");
    Outcome r = Run(args);
    EXPECT_EQ(r.Code, 0) << fillers;
    EXPECT_EQ(r.Out, "\r\n" + Erasing(dir_ + "/A.zip", "100") + Keeping(dir_ + "/A.arj", "50"))
        << fillers;
    EXPECT_EQ(Left(), (Names{"A.zip", "A.arj"})) << fillers;
  }
}

// The directory question is asked of the path searched, ".." resolved as text: with
// it asked of the raw text, a missing component or a link made "X" a file pattern in
// the current directory, and the lone file x's group there was pruned instead.
TEST_F(EndToEnd, DotDotIsResolvedBeforeTheDirectoryIsTested) {
  ASSERT_EQ(mkdir((dir_ + "/X").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir_ + "/elsewhere").c_str(), 0755), 0);
  ASSERT_EQ(symlink((dir_ + "/elsewhere").c_str(), (dir_ + "/lnk").c_str()), 0);
  File("x", 1);
  File("x.zip", 100);
  File("x.arj", 50);
  for (std::string spec : {"nothere/../X", "lnk/../X"}) {
    File("X/A.zip", 100);
    File("X/A.arj", 50);
    Outcome r = Run({spec, ".zip", ".arj"});
    EXPECT_EQ(r.Out, "\r\n" + Erasing(dir_ + "/X/A.zip", "100") + Keeping(dir_ + "/X/A.arj", "50"))
        << spec;
    EXPECT_EQ(Left("/X"), (Names{"A.arj"})) << spec;
    EXPECT_EQ(Left(), (Names{"X", "elsewhere", "lnk", "x", "x.zip", "x.arj"})) << spec;
  }
}

TEST_F(EndToEnd, SizesAreSixtyFourBit) {
  File("big.zip", 5368709120);  // 5 GiB, sparse
  File("big.arj", 4294967296);
  // Cut to 32 bits, unsigned or signed, each pair would compare the other way.
  File("wrap.zip", 4294967297);
  File("wrap.arj", 2);
  File("sign.zip", 3221225472);
  File("sign.arj", 1073741824);
  Outcome r = Run({"*.*", ".zip", ".arj"});
  for (const std::string& group :
       {Erasing(dir_ + "/big.zip", "5,368,709,120") + Keeping(dir_ + "/big.arj", "4,294,967,296"),
        Erasing(dir_ + "/wrap.zip", "4,294,967,297") + Keeping(dir_ + "/wrap.arj", "2"),
        Erasing(dir_ + "/sign.zip", "3,221,225,472") + Keeping(dir_ + "/sign.arj", "1,073,741,824")})
    EXPECT_NE(r.Out.find(group), std::string::npos) << group;
  EXPECT_EQ(Left(), (Names{"big.arj", "wrap.arj", "sign.arj"}));
}

// Every file's name, size and inode: a preview must leave all three as they were.
std::string Inventory(const std::string& dir) {
  std::string all;
  std::set<std::string> names;
  DIR* d = opendir(dir.c_str());
  // The parent changes with whatever else runs beside the test; it is not looked at.
  while (dirent* e = readdir(d))
    if (std::string(e->d_name) != "..") names.insert(e->d_name);
  closedir(d);
  for (auto& n : names) {
    struct stat st;
    lstat((dir + "/" + n).c_str(), &st);
    all += n + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_ino) + " " +
           std::to_string(st.st_mode) + "\n";
  }
  return all;
}

TEST_F(EndToEnd, PreviewReportsTheRunAndChangesNothing) {
  const std::vector<std::vector<std::string>> runs = {
      {"*.*", ".zip", ".arj", ".rar"},
      {"*.zip", ".zip", ".arj"},
      {"a.txt", ".zip", ".arj", ".rar"},
      {"", ".TXT", ".zip", ".arj", ".rar"},
  };
  for (auto& args : runs) {
    TearDown();
    SetUp();
    File("a.zip", 300);
    File("a.arj", 200);
    File("a.rar", 250);
    File("a.txt", 1);
    File("B.ZIP", 50);
    File("b.arj", 60);
    File(".c.zip", 1);
    File("c.zip", 10);
    ASSERT_EQ(symlink("a.zip", (dir_ + "/c.arj").c_str()), 0);
    chmod((dir_ + "/a.zip").c_str(), 0444);
    std::string before = Inventory(dir_);
    std::vector<std::string> preview = args;
    preview.insert(preview.begin() + 1, "--Dry-Run");
    Outcome p = Run(preview);
    EXPECT_EQ(Inventory(dir_), before) << args[0];
    Outcome r = Run(args);
    EXPECT_EQ(p.Out, r.Out) << args[0];
    EXPECT_EQ(p.Code, r.Code) << args[0];
    EXPECT_NE(r.Out, "\r\n") << args[0];
    EXPECT_NE(Inventory(dir_), before) << args[0];
  }
}

class Unprivileged : public EndToEnd {
 protected:
  void SetUp() override {
    EndToEnd::SetUp();
    if (geteuid() != 0) GTEST_SKIP() << "needs root to drop to an unprivileged user";
  }
};

TEST_F(Unprivileged, EveryErasureRefusedIsReportedAndChangesNothing) {
  // Two members a group, the larger one listed second in size: the report is the
  // same whichever order the directory lists them in.
  File("a.zip", 30);
  File("a.arj", 20);
  File("c.zip", 7);
  File("c.arj", 9);
  File("b.zip", 5);
  // The directory stays root's: the unprivileged user may read it, not change it.
  Outcome r = Run({"*.*", ".zip", ".arj"}, RunOptions{dir_, true, ""});
  EXPECT_EQ(r.Code, 2);
  std::string a = Erasing(dir_ + "/a.zip", "30") + Keeping(dir_ + "/a.arj", "20");
  std::string c = Erasing(dir_ + "/c.arj", "9") + Keeping(dir_ + "/c.zip", "7");
  // Both files of each group bring it back; b's single member says nothing.
  auto count = [&](const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
    return n;
  };
  EXPECT_EQ(count(r.Out, a), 2u);
  EXPECT_EQ(count(r.Out, c), 2u);
  EXPECT_EQ(r.Out.size(), 2 + 2 * a.size() + 2 * c.size());
  std::string refusedA = "kelvora: cannot erase " + dir_ + "/a.zip: Permission denied\r\n";
  std::string refusedC = "kelvora: cannot erase " + dir_ + "/c.arj: Permission denied\r\n";
  EXPECT_EQ(count(r.Err, refusedA), 2u);
  EXPECT_EQ(count(r.Err, refusedC), 2u);
  EXPECT_EQ(r.Err.size(), 2 * refusedA.size() + 2 * refusedC.size());
  EXPECT_EQ(Left(), (Names{"a.zip", "a.arj", "b.zip", "c.zip", "c.arj"}));
  // The preview says what would happen if every erasure succeeded.
  Outcome p = Run({"*.*", ".zip", ".arj", "--dry-run"}, RunOptions{dir_, true, ""});
  EXPECT_EQ(p.Code, 0);
  EXPECT_EQ(p.Err, "");
  EXPECT_EQ(p.Out.size(), 2 + a.size() + c.size());
}

// Permissions on a file protect it from nothing: a member the user may neither
// read nor write goes, and is kept, as any other, where the directory lets the user
// change it. Reading its listing is what it refuses.
TEST_F(Unprivileged, FilesTheUserMayNotReadTakePartAsAnyOther) {
  File("a.zip", 30);
  File("a.arj", 20);
  File("b.zip", 10);
  File("b.arj", 20);
  for (const char* name : {"a.zip", "a.arj", "b.zip", "b.arj"})
    ASSERT_EQ(chmod((dir_ + "/" + name).c_str(), 0), 0);
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
  Outcome c = Run({"*.*", ".zip", ".arj", "--same-content"}, RunOptions{dir_, true, ""});
  EXPECT_EQ(c.Out, "\r\n");
  // A read that failed brings the group back at the walk's next file of it.
  std::string keptA = "kelvora: kept " + dir_ + "/a.zip: " + dir_ +
                      "/a.arj is not an intact archive (unreadable)\r\n";
  std::string keptB = "kelvora: kept " + dir_ + "/b.arj: " + dir_ +
                      "/b.zip is not an intact archive (unreadable)\r\n";
  auto count = [&](const std::string& line) {
    size_t n = 0;
    for (size_t at = 0; (at = c.Err.find(line, at)) != std::string::npos; at += line.size()) ++n;
    return n;
  };
  EXPECT_EQ(count(keptA), 2u) << c.Err;
  EXPECT_EQ(count(keptB), 2u) << c.Err;
  EXPECT_EQ(c.Err.size(), 2 * (keptA.size() + keptB.size())) << c.Err;
  Outcome r = Run({"*.*", ".zip", ".arj"}, RunOptions{dir_, true, ""});
  EXPECT_EQ(r.Code, 0);
  EXPECT_EQ(r.Err, "");
  EXPECT_NE(r.Out.find(Erasing(dir_ + "/a.zip", "30") + Keeping(dir_ + "/a.arj", "20")), std::string::npos);
  EXPECT_NE(r.Out.find(Erasing(dir_ + "/b.arj", "20") + Keeping(dir_ + "/b.zip", "10")), std::string::npos);
  EXPECT_EQ(Left(), (Names{"a.arj", "b.zip"}));
}

// A directory that may be read but not searched gives its names and none of its
// files: named, like a directory that cannot be read at all.
TEST_F(Unprivileged, ADirectoryThatCannotBeSearchedIsNamed) {
  ASSERT_EQ(mkdir((dir_ + "/listed").c_str(), 0755), 0);
  File("listed/a.zip", 2);
  File("listed/a.arj", 1);
  ASSERT_EQ(chmod((dir_ + "/listed").c_str(), 0744), 0);
  Outcome r = Run({dir_ + "/listed", ".zip", ".arj"}, RunOptions{dir_, true, ""});
  EXPECT_EQ(r.Out, "\r\n");
  EXPECT_EQ(r.Code, 0);
  EXPECT_EQ(r.Err, "kelvora: cannot search " + dir_ + "/listed/: Permission denied\r\n");
  chmod((dir_ + "/listed").c_str(), 0755);
  EXPECT_EQ(Left("/listed"), (Names{"a.zip", "a.arj"}));
}

TEST_F(Unprivileged, UnreadableDirectorySearchesNothing) {
  ASSERT_EQ(mkdir((dir_ + "/closed").c_str(), 0700), 0);
  File("closed/a.zip", 2);
  File("closed/a.arj", 1);
  Outcome r = Run({dir_ + "/closed", ".zip", ".arj"}, RunOptions{dir_, true, ""});
  EXPECT_EQ(r.Out, "\r\n");
  EXPECT_EQ(r.Code, 0);
  EXPECT_EQ(r.Err, "kelvora: cannot search " + dir_ + "/closed/: Permission denied\r\n");
  EXPECT_EQ(Left("/closed"), (Names{"a.zip", "a.arj"}));
}

}  // namespace
}  // namespace kelvora
