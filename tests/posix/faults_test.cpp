// The built program when things go wrong around it: output that cannot be written,
// a break in the middle of a long run, and a directory changed under its feet.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <sstream>

#include "run_binary.h"
#include "tests/report_lines.h"

namespace kelvora {
namespace {

using testing::Outcome;
using testing::RunKelvora;
using testing::RunOptions;
using Names = std::set<std::string>;

class HostFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/kelvora-faults-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    root_ = templ;
    dir_ = root_ + "/dls";
    ASSERT_EQ(mkdir(dir_.c_str(), 0755), 0);
  }
  void TearDown() override { std::system(("rm -rf " + root_).c_str()); }
  static void File(const std::string& path, off_t size) {
    ASSERT_TRUE(testing::MakeSizedFile(path, size)) << path;
  }
  static Names Left(const std::string& dir) { return testing::NamesIn(dir); }
  static off_t SizeOf(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_size : -1;
  }
  void Groups() {
    for (int i = 0; i < 20; ++i) {
      std::string base = dir_ + "/g" + std::to_string(i);
      File(base + ".zip", 100 + i);
      File(base + ".arj", 200 - i);
      File(base + ".txt", 1);
    }
  }
  // count groups PREFIX<i>.zip and PREFIX<i>.arj in dir_, of the sizes given.
  void Pairs(const std::string& prefix, int count, off_t zipSize, off_t arjSize) {
    for (int i = 0; i < count; ++i) {
      std::string base = dir_ + "/" + prefix + std::to_string(i);
      File(base + ".zip", zipSize);
      File(base + ".arj", arjSize);
    }
  }
  // A run in root_ with the race shim loaded on dir_, with the shim settings given.
  RunOptions WithShim(std::vector<std::string> settings) {
    RunOptions o{root_};
    o.Env = {"LD_PRELOAD=" KELVORA_RACE_SHIM, "ASAN_OPTIONS=verify_asan_link_order=0",
             "KELVORA_SHIM_DIR=" + dir_};
    o.Env.insert(o.Env.end(), settings.begin(), settings.end());
    return o;
  }
  // The shim does action to name in dir_ just before the program's change check;
  // extra adds further shim settings.
  RunOptions ShimmedRun(const std::string& action, const std::string& name,
                        std::vector<std::string> extra = {}) {
    extra.insert(extra.begin(), {"KELVORA_SHIM_ACTION=" + action, "KELVORA_SHIM_NAME=" + name});
    return WithShim(extra);
  }
  // The group m.zip (30) and m.arj (20), and a file outside that must never change.
  void GroupBesideASecret() {
    ASSERT_EQ(mkdir((root_ + "/outside").c_str(), 0755), 0);
    File(root_ + "/outside/secret.zip", 777);
    File(dir_ + "/m.zip", 30);
    File(dir_ + "/m.arj", 20);
  }
  std::string root_, dir_;
};

// A full disk or a reader that has gone stops the report, not the pruning.
TEST_F(HostFaults, OutputThatCannotBeWrittenDoesNotStopThePruning) {
  Groups();
  Outcome normal = RunKelvora({dir_, ".zip", ".arj"}, RunOptions{root_});
  Names expected = Left(dir_);
  ASSERT_EQ(expected.size(), 40u);
  for (int how = 0; how < 2; ++how) {
    TearDown();
    SetUp();
    Groups();
    RunOptions o{root_};
    if (how == 0) o.StdoutPath = "/dev/full";
    if (how == 1) o.StdoutReaderGone = true;
    Outcome r = RunKelvora({dir_, ".zip", ".arj"}, o);
    EXPECT_EQ(r.Code, 0) << how;
    EXPECT_EQ(r.Err, "") << how;
    EXPECT_EQ(Left(dir_), expected) << how;
  }
  EXPECT_EQ(normal.Code, 0);
}

// Between the comparison and the erasure the member is replaced: by a file of
// another size, by a link to a file outside, by another file of the same size
// renamed over it (a new inode), by a file made again with the same size (which
// may get the old inode number back), or it is written in place (same inode, same
// size), its old times put back or not. With a clock that did not tick meanwhile
// (frozen), a file renamed over it or made again differs in its inode alone: the
// one made again gets another number only because the compared file is still held.
// It is not erased, nothing outside changes, and the erasure counts as failed.
TEST_F(HostFaults, MemberChangedBeforeItsErasureIsLeftAndReported) {
  const struct {
    const char* action;
    bool frozen;
  } cases[] = {{"resize", false},   {"symlink", false},      {"renamesame", false},
               {"recreate", false}, {"rewrite", false},      {"rewritetimes", false},
               {"renamesame", true}, {"recreate", true}};
  for (const auto& [action, frozen] : cases) {
    TearDown();
    SetUp();
    GroupBesideASecret();
    RunOptions o = ShimmedRun(action, "m.zip", {"KELVORA_SHIM_TARGET=" + root_ + "/outside/secret.zip"});
    if (frozen) o.Env.push_back("KELVORA_SHIM_FROZEN=1");
    Outcome r = RunKelvora({dir_, ".zip", ".arj"}, o);
    EXPECT_EQ(r.Code, 2) << action;
    // Both files of the group bring it back, and each visit tries again.
    std::string refused = "kelvora: cannot erase " + dir_ + "/m.zip: changed since it was compared\r\n";
    EXPECT_EQ(r.Err, refused + refused) << action;
    EXPECT_NE(r.Out.find("Erasing: " + dir_ + "/m.zip"), std::string::npos) << action;
    EXPECT_EQ(Left(dir_), (Names{"m.zip", "m.arj"})) << action;
    EXPECT_EQ(SizeOf(dir_ + "/m.arj"), 20) << action;
    EXPECT_EQ(SizeOf(root_ + "/outside/secret.zip"), 777) << action;
    if (std::string(action) == "resize") EXPECT_EQ(SizeOf(dir_ + "/m.zip"), 12345);
    if (std::string(action).substr(0, 7) == "rewrite") EXPECT_EQ(SizeOf(dir_ + "/m.zip"), 30);
  }
}

// A member whose type changes after the listing, before it is compared (a link to
// a file or to a directory, or a fifo nobody writes to, now stands there), takes no
// part: the group has one member left, and nothing is erased, reported or waited on.
TEST_F(HostFaults, MemberThatIsNoLongerAFileWhenComparedTakesNoPart) {
  const struct {
    const char* action;
    const char* target;
  } cases[] = {{"symlink", "/outside/secret.zip"}, {"symlink", "/outside"}, {"fifo", ""}};
  for (const auto& [action, target] : cases) {
    TearDown();
    SetUp();
    GroupBesideASecret();
    RunOptions o = ShimmedRun(action, "m.zip",
                              {"KELVORA_SHIM_LOOK=1", "KELVORA_SHIM_TARGET=" + root_ + target});
    Outcome r = RunKelvora({dir_, ".zip", ".arj"}, o);
    EXPECT_EQ(r.Code, 0) << target;
    EXPECT_EQ(r.Out, "\r\n") << target;
    EXPECT_EQ(r.Err, "") << target;
    EXPECT_EQ(Left(dir_), (Names{"m.zip", "m.arj"})) << target;
    EXPECT_EQ(SizeOf(root_ + "/outside/secret.zip"), 777) << target;
  }
}

// The copy to be kept goes (removed, or moved out of the directory) or changes while
// its group is pruned: nothing more of the group is erased, so the last copy is
// never lost. Each member left is named.
TEST_F(HostFaults, KeptCopyGoneOrChangedStopsItsGroup) {
  const struct {
    const char* action;
    Names left;
    int visits;  // the group is pruned again from each of its files still listed
    bool frozen;  // made again within one tick of the clock: only the inode differs
  } cases[] = {
      {"remove", {"m.zip", "n.arj"}, 1, false},
      {"moveaway", {"m.zip", "n.arj"}, 1, false},
      {"resize", {"m.zip", "m.arj", "n.arj"}, 2, false},
      {"rewrite", {"m.zip", "m.arj", "n.arj"}, 2, false},
      {"recreate", {"m.zip", "m.arj", "n.arj"}, 2, true},
      {"renamesame", {"m.zip", "m.arj", "n.arj"}, 2, false},
      {"symlink", {"m.zip", "m.arj", "n.arj"}, 2, false},
      {"fifo", {"m.zip", "m.arj", "n.arj"}, 2, false},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    File(dir_ + "/m.zip", 30);
    File(dir_ + "/m.arj", 20);
    File(dir_ + "/n.zip", 30);  // another group, pruned as usual
    File(dir_ + "/n.arj", 20);
    RunOptions o = ShimmedRun(c.action, "m.arj", {"KELVORA_SHIM_TARGET=" + dir_ + "/n.zip"});
    if (c.frozen) o.Env.push_back("KELVORA_SHIM_FROZEN=1");
    Outcome r = RunKelvora({dir_, ".zip", ".arj"}, o);
    EXPECT_EQ(r.Code, 2) << c.action;
    std::string refused =
        "kelvora: cannot erase " + dir_ + "/m.zip: the copy to be kept is gone or changed\r\n";
    std::string expected;
    for (int i = 0; i < c.visits; ++i) expected += refused;
    EXPECT_EQ(r.Err, expected) << c.action;
    EXPECT_NE(r.Out.find("Erasing: " + dir_ + "/m.zip"), std::string::npos) << c.action;
    EXPECT_NE(r.Out.find("Erasing: " + dir_ + "/n.zip"), std::string::npos) << c.action;
    EXPECT_EQ(Left(dir_), c.left) << c.action;
    EXPECT_EQ(SizeOf(dir_ + "/m.zip"), 30) << c.action;
  }
}

// The report redirected into the directory it prunes, with its extension listed:
// the file standard output or standard error writes to takes no part in its
// group, so it is neither erased nor kept in place of a real copy. Standard output
// into the directory on a full disk (every write fails) leaves that file empty, the
// smallest of its group.
TEST_F(HostFaults, TheReportsOwnFileTakesNoPartInItsGroup) {
  const struct {
    std::string redirections;
    std::vector<std::string> exts;
    std::vector<std::pair<std::string, off_t>> files;
    Names left;
    bool fullDisk;
    std::string linked = {};  // a second name in the directory of the file written outside it
  } cases[] = {
      {"2> dls/report.txt", {".zip", ".txt"}, {{"report.zip", 200000}}, {"report.zip", "report.txt"}, false},
      {"2>> dls/errors.log", {".zip", ".arj", ".log"},
       {{"errors.log", 5}, {"errors.zip", 300}, {"errors.arj", 200}}, {"errors.log", "errors.arj"}, false},
      {"> dls/report.txt", {".zip", ".txt"}, {{"report.zip", 200000}}, {"report.zip", "report.txt"}, true},
      {"> dls/report.txt", {".zip", ".txt"}, {{"report.zip", 0}}, {"report.zip", "report.txt"}, false},
      // Known by the file, not its name: an empty report under a name of its group.
      {"> report.log", {".zip", ".arj"}, {{"report.arj", 5}}, {"report.zip", "report.arj"}, false,
       "report.zip"},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    for (const auto& [name, size] : c.files) File(dir_ + "/" + name, size);
    if (!c.linked.empty()) {
      File(root_ + "/report.log", 0);
      ASSERT_EQ(link((root_ + "/report.log").c_str(), (dir_ + "/" + c.linked).c_str()), 0);
    }
    RunOptions o = c.fullDisk ? WithShim({"KELVORA_SHIM_FULL=1"}) : RunOptions{root_};
    o.Redirections = c.redirections;
    std::vector<std::string> args = {"dls"};
    args.insert(args.end(), c.exts.begin(), c.exts.end());
    Outcome r = RunKelvora(args, o);
    EXPECT_EQ(r.Code, 0) << c.redirections;
    EXPECT_EQ(Left(dir_), c.left) << c.redirections;
    if (c.files.size() == 3) {
      EXPECT_EQ(r.Out, "\r\n" + testing::Erasing(dir_ + "/errors.zip", "300") +
                           testing::Keeping(dir_ + "/errors.arj", "200"));
    }
  }
}

// Counts the times part occurs in text.
size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// The names of dir in the order the system lists them.
std::vector<std::string> ListingOrder(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

// An erasure that fails leaves its group open, and the walk comes back to it from
// each further file its search reaches: the four files of A, members or not,
// whether the pattern is a group's ("A.*") or a wider one.
TEST_F(HostFaults, AGroupIsVisitedOnceForEachFileTheWalkReaches) {
  for (const char* pattern : {"A.*", "A*.*", "*.*", "a.*"}) {
    TearDown();
    SetUp();
    File(dir_ + "/A.zip", 30);
    File(dir_ + "/A.arj", 20);
    File(dir_ + "/A.txt", 1);
    File(dir_ + "/A.pdf", 1);
    Outcome r = RunKelvora({"dls/" + std::string(pattern), ".zip", ".arj"},
                           WithShim({"KELVORA_SHIM_REFUSE=A.zip"}));
    EXPECT_EQ(r.Code, 2) << pattern;
    EXPECT_EQ(Occurrences(r.Err, "kelvora: cannot erase " + dir_ + "/A.zip: Operation not permitted\r\n"), 4u)
        << pattern;
    EXPECT_EQ(Occurrences(r.Out, testing::Keeping(dir_ + "/A.arj", "20")), 4u) << pattern;
  }
}

// The first member of a group, gone when it is first looked at, is passed over as
// a search would have passed it: the next member is first, and the group is pruned.
TEST_F(HostFaults, AFirstMemberGoneAtItsFirstLookIsReplacedByTheNext) {
  File(dir_ + "/a.zip", 30);
  File(dir_ + "/a.arj", 20);
  File(dir_ + "/a.rar", 10);
  std::vector<std::string> order = ListingOrder(dir_);
  ASSERT_EQ(order.size(), 3u);
  // Of the two left, the larger is erased for the smaller.
  std::vector<std::string> rest(order.begin() + 1, order.end());
  std::sort(rest.begin(), rest.end(),
            [&](auto& a, auto& b) { return SizeOf(dir_ + "/" + a) < SizeOf(dir_ + "/" + b); });
  Outcome r = RunKelvora({dir_, ".zip", ".arj", ".rar"},
                         ShimmedRun("remove", "*", {"KELVORA_SHIM_LOOK=1"}));
  EXPECT_EQ(r.Code, 0);
  EXPECT_EQ(r.Err, "");
  EXPECT_EQ(Left(dir_), (Names{rest[0]}));
  EXPECT_EQ(Occurrences(r.Out, "Erasing: "), 1u);
  EXPECT_EQ(Occurrences(r.Out, "Keeping: " + dir_ + "/" + rest[0]), 1u);
}

// A member that is a link when it is first looked at takes no part, and is marked
// so: the walk does not come back to its group from it. The group stays open (its
// largest member cannot be erased), so every other file still brings it back.
TEST_F(HostFaults, AMemberThatIsNoLongerAFileLeadsTheWalkNowhere) {
  File(dir_ + "/a.zip", 1);
  File(dir_ + "/a.arj", 1);
  File(dir_ + "/a.rar", 1);
  std::vector<std::string> order = ListingOrder(dir_);
  ASSERT_EQ(order.size(), 3u);
  // Listed first, the largest, refused; then the one kept; last, the one turned into
  // a link: the walk has then passed neither of the others.
  File(dir_ + "/" + order[0], 30);
  File(dir_ + "/" + order[1], 20);
  File(dir_ + "/" + order[2], 25);
  ASSERT_EQ(ListingOrder(dir_), order);
  RunOptions o = ShimmedRun("symlink", order[2],
                            {"KELVORA_SHIM_LOOK=1", "KELVORA_SHIM_TARGET=" + root_ + "/elsewhere",
                             "KELVORA_SHIM_REFUSE=" + order[0]});
  Outcome r = RunKelvora({dir_, ".zip", ".arj", ".rar"}, o);
  EXPECT_EQ(r.Code, 2);
  EXPECT_EQ(Occurrences(r.Err, "kelvora: cannot erase " + dir_ + "/" + order[0]), 2u);
  EXPECT_EQ(Occurrences(r.Out, "Keeping: " + dir_ + "/" + order[1]), 2u);
}

// A lone file, or one whose extension is not listed, costs no look of its own: only
// the members of a group of two are opened or statted, by name.
TEST_F(HostFaults, OnlyTheMembersOfGroupsAreLookedAt) {
  for (int i = 0; i < 50; ++i) File(dir_ + "/lone" + std::to_string(i) + ".zip", 10);
  File(dir_ + "/other.txt", 1);
  File(dir_ + "/other.pdf", 1);
  File(dir_ + "/m.zip", 30);
  File(dir_ + "/m.arj", 20);
  std::string looks = root_ + "/looks.txt";
  Outcome r = RunKelvora({dir_, ".zip", ".arj"}, WithShim({"KELVORA_SHIM_LOOKS=" + looks}));
  EXPECT_EQ(r.Code, 0);
  std::istringstream lines(testing::Slurp(looks));
  Names looked;
  for (std::string line; std::getline(lines, line);) looked.insert(line);
  EXPECT_EQ(looked, (Names{"m.zip", "m.arj"}));
  EXPECT_EQ(Left(dir_).size(), 53u);
}

// The report goes out in as few writes as it can, but never later than a removal:
// each file's "Erasing" line is in the report before the file goes (the shim looks
// at every unlinkat), and every closing line is there at the end. The report is
// several times longer than what is held at once.
TEST_F(HostFaults, EachErasingLineIsOutBeforeItsFileGoes) {
  Pairs("g", 300, 20, 10);
  std::string report = root_ + "/report.txt";
  ASSERT_TRUE(testing::MakeSizedFile(report, 0));
  RunOptions o = WithShim({"KELVORA_SHIM_REPORT=" + report});
  o.StdoutPath = report;
  Outcome r = RunKelvora({dir_, ".zip", ".arj"}, o);
  EXPECT_EQ(r.Code, 0);
  EXPECT_EQ(r.Err, "");
  std::string text = testing::Slurp(report);
  auto count = [&](const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("Erasing: "), 300u);
  EXPECT_EQ(count("Keeping: "), 300u);
  ASSERT_GE(text.size(), 4u);
  EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n");  // the last group's closing lines
  EXPECT_EQ(Left(dir_).size(), 300u);
}

// Starts the program on dir with its report going into a pipe the test reads from
// out[0]; the child's pid, or -1.
pid_t StartWithReportInPipe(const std::string& dir, int out[2]) {
  if (pipe(out) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    execl(KELVORA_BINARY, KELVORA_BINARY, dir.c_str(), ".zip", ".arj", (char*)nullptr);
    _exit(122);
  }
  close(out[1]);
  return pid;
}

// Ctrl-C while the report is stuck in a pipe nobody reads: the run ends at once.
TEST_F(HostFaults, BreakWhileOutputIsBlockedEndsTheRun) {
  Pairs("g", 1000, 2, 1);
  int out[2];
  pid_t pid = StartWithReportInPipe(dir_, out);
  ASSERT_GT(pid, 0);
  // Wait until the pipe is full, so that the program is blocked on its write.
  int waiting = 0;
  for (int queued = 0; queued < 60000 && waiting < 2000; ++waiting) {
    ASSERT_EQ(ioctl(out[0], FIONREAD, &queued), 0);
    usleep(10000);
  }
  ASSERT_LT(waiting, 2000) << "the report never filled the pipe";
  usleep(100000);
  kill(pid, SIGINT);
  int status = 0;
  // A generous bound: the run must end, not merely end quickly.
  bool ended = false;
  for (int i = 0; i < 500 && !ended; ++i) {
    ended = waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) usleep(10000);
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  close(out[0]);
  ASSERT_TRUE(ended) << "still blocked five seconds after the break";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
}

// The directory path is swapped for a link to another directory mid-run: the run
// stays in the directory it opened, and the other one is not touched.
TEST_F(HostFaults, DirectorySwappedForALinkMidRunChangesNothingElsewhere) {
  ASSERT_EQ(mkdir((root_ + "/decoy").c_str(), 0755), 0);
  File(root_ + "/decoy/m.zip", 30);
  File(root_ + "/decoy/m.arj", 20);
  File(dir_ + "/m.zip", 30);
  File(dir_ + "/m.arj", 20);
  RunOptions o = ShimmedRun("swapdir", "m.zip", {"KELVORA_SHIM_TARGET=" + root_ + "/decoy"});
  Outcome r = RunKelvora({dir_, ".zip", ".arj"}, o);
  EXPECT_EQ(r.Code, 0);
  EXPECT_EQ(Left(root_ + "/decoy"), (Names{"m.zip", "m.arj"}));
  EXPECT_EQ(Left(dir_ + ".moved"), (Names{"m.arj"}));  // the directory the run opened
}

// Ctrl-C halfway through a long run: code 255, a report of whole lines, every
// erased file announced first, and of the announced ones at most the last left.
TEST_F(HostFaults, BreakHalfwayThroughALongRun) {
  const int groups = 225000;  // 450,000 files
  Pairs("f", groups, 2, 1);
  int out[2];
  pid_t pid = StartWithReportInPipe(dir_, out);
  ASSERT_GT(pid, 0);
  std::string report;
  char buffer[65536];
  bool sent = false;
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
    report.append(buffer, n);
    if (!sent && report.size() > 64u * groups / 2 * 2) {  // about half the groups reported
      kill(pid, SIGINT);
      sent = true;
    }
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(sent);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
  ASSERT_GE(report.size(), 2u);
  EXPECT_EQ(report.substr(report.size() - 2), "\r\n");

  Names left = Left(dir_);
  std::istringstream lines(report.substr(2));
  std::string line, lastErased;
  size_t erasedLines = 0, stillThere = 0;
  while (std::getline(lines, line)) {
    ASSERT_EQ(line.back(), '\r');
    if (line.size() == 1) continue;
    // Whole lines only.
    ASSERT_TRUE(line.compare(0, 9, "Erasing: ") == 0 || line.compare(0, 9, "Keeping: ") == 0) << line;
    ASSERT_EQ(line.compare(line.size() - 7, 7, " bytes\r"), 0) << line;
    std::string name = line.substr(9, line.find(' ', 9) - 9);
    std::string leaf = name.substr(dir_.size() + 1);
    if (line.compare(0, 8, "Erasing:") == 0) {
      ++erasedLines;
      lastErased = leaf;
      if (left.count(leaf)) ++stillThere;
    } else {
      EXPECT_TRUE(left.count(leaf)) << "kept file gone: " << leaf;
    }
  }
  EXPECT_GT(erasedLines, 1000u);
  EXPECT_LT(erasedLines, static_cast<size_t>(groups));
  EXPECT_LE(stillThere, 1u);
  if (stillThere) EXPECT_TRUE(left.count(lastErased));
  // Nothing was erased without its line: what is gone is exactly what was announced.
  EXPECT_EQ(left.size(), 2u * groups - (erasedLines - stillThere));
}

}  // namespace
}  // namespace kelvora
