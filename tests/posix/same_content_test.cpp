// --same-content end to end: archives made by the real archivers in a fresh
// directory, the program's exact output on both streams, and the files it leaves.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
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

class SameContent : public ::testing::Test {
 public:
  void SetUp() override {
    for (const char* tool : {"zip", "arj", "lha"}) {
      if (std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) != 0) {
        if (std::getenv("KELVORA_REQUIRE_ARCHIVERS")) FAIL() << tool << " is required";
        GTEST_SKIP() << tool << " missing";
      }
    }
    char templ[] = "/tmp/kelvora-content-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    root_ = templ;
    dir_ = root_ + "/dls";
    // Two versions of one item's files, kept outside the directory pruned.
    ASSERT_EQ(Sh("mkdir dls v1 v2 && cd v1 && seq 1 3000 > GAME.EXE && echo readme > README.TXT"
                 " && cd ../v2 && seq 1 6000 > GAME.EXE && echo readme > README.TXT"),
              0);
  }
  void TearDown() override {
    if (!root_.empty()) std::system(("rm -rf '" + root_ + "'").c_str());
  }
  int Sh(const std::string& command) {
    return std::system(("cd '" + root_ + "' && { " + command + "; } >/dev/null 2>&1").c_str());
  }
  // An archive of a version's files, made in that version's folder and moved in.
  void Archive(const std::string& name, const std::string& version) {
    std::string out = "'" + dir_ + "/" + name + "'";
    std::string made;
    std::string ext = name.substr(name.rfind('.') + 1);
    if (ext == "ARJ" || ext == "A2") {
      made = "arj a -y -m1 x.arj GAME.EXE README.TXT && mv x.arj " + out;
    } else if (ext == "LZH") {
      made = "lha a x.lzh GAME.EXE README.TXT && mv x.lzh " + out;
    } else {
      made = "zip -q -X -9 x.zip GAME.EXE README.TXT && mv x.zip " + out;
    }
    ASSERT_EQ(Sh("cd " + version + " && " + made), 0) << name;
  }
  off_t SizeOf(const std::string& name) {
    struct stat st;
    return stat((dir_ + "/" + name).c_str(), &st) == 0 ? st.st_size : -1;
  }
  // Sizes as they were before the run, for the lines that name erased files.
  void NoteSizes() {
    for (const std::string& name : testing::NamesIn(dir_)) sizes_[name] = SizeOf(name);
  }
  off_t Before(const std::string& name) { return sizes_.count(name) ? sizes_[name] : -1; }
  Outcome Run(std::vector<std::string> args) {
    RunOptions o;
    o.Cwd = root_;
    return RunKelvora(args, o);
  }
  std::string root_, dir_;
  std::map<std::string, off_t> sizes_;
};

std::string Grouped(off_t n) {
  std::string s = std::to_string(n);
  for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3) s.insert(static_cast<size_t>(i), ",");
  return s;
}

TEST_F(SameContent, TheSameFilesInTwoFormatsKeepTheSmallerAsWithoutTheOption) {
  Archive("NEWGAME.ZIP", "v1");
  Archive("NEWGAME.ARJ", "v1");
  std::string bigger = SizeOf("NEWGAME.ZIP") > SizeOf("NEWGAME.ARJ") ? "NEWGAME.ZIP" : "NEWGAME.ARJ";
  std::string smaller = bigger == "NEWGAME.ZIP" ? "NEWGAME.ARJ" : "NEWGAME.ZIP";
  std::string report = "\r\n" + Erasing(dir_ + "/" + bigger, Grouped(SizeOf(bigger))) +
                       Keeping(dir_ + "/" + smaller, Grouped(SizeOf(smaller)));
  Outcome preview = Run({"dls", ".zip", ".arj", "--same-content", "--dry-run"});
  Outcome plain = Run({"dls", ".zip", ".arj", "--dry-run"});
  EXPECT_EQ(preview.Out, plain.Out);
  Outcome r = Run({"dls", ".ZIP", ".ARJ", "--SAME-CONTENT"});
  EXPECT_EQ(r.Out, report);
  EXPECT_EQ(r.Err, "");
  EXPECT_EQ(r.Code, 0);
  EXPECT_EQ(preview.Out, r.Out);
  EXPECT_EQ(testing::NamesIn(dir_), (Names{smaller}));
}

// The stories that size alone gets wrong, and a class of two beside a third copy.
TEST_F(SameContent, CopiesThatSizeAloneWouldLoseStay) {
  struct Case {
    const char* Name;
    void (*Make)(SameContent&);
    // The expected streams, from the sizes made.
    std::string (*Out)(SameContent&);
    std::string (*Err)(SameContent&);
    Names Left;
  } cases[] = {
      {"a download that broke off is the smallest",
       [](SameContent& t) {
         t.Archive("NEWGAME.ZIP", "v1");
         t.Archive("NEWGAME.ARJ", "v1");
         ASSERT_EQ(t.Sh("truncate -s 1000 dls/NEWGAME.ARJ"), 0);
       },
       [](SameContent&) { return std::string("\r\n"); },
       [](SameContent& t) {
         return "kelvora: kept " + t.dir_ + "/NEWGAME.ZIP: " + t.dir_ +
                "/NEWGAME.ARJ is not an intact archive (truncated)\r\n";
       },
       {"NEWGAME.ZIP", "NEWGAME.ARJ"}},
      {"an older version is smaller",
       [](SameContent& t) {
         t.Archive("NEWGAME.ZIP", "v2");
         t.Archive("NEWGAME.ARJ", "v1");
         ASSERT_LT(t.SizeOf("NEWGAME.ARJ"), t.SizeOf("NEWGAME.ZIP"));
       },
       [](SameContent&) { return std::string("\r\n"); },
       [](SameContent& t) {
         return "kelvora: kept " + t.dir_ + "/NEWGAME.ZIP: its contents differ from " + t.dir_ +
                "/NEWGAME.ARJ\r\n";
       },
       {"NEWGAME.ZIP", "NEWGAME.ARJ"}},
      {"a text file named .ZIP",
       [](SameContent& t) {
         t.Archive("NEWGAME.ARJ", "v1");
         ASSERT_EQ(t.Sh("echo not an archive > dls/NEWGAME.ZIP"), 0);
       },
       [](SameContent&) { return std::string("\r\n"); },
       [](SameContent& t) {
         return "kelvora: kept " + t.dir_ + "/NEWGAME.ARJ: " + t.dir_ +
                "/NEWGAME.ZIP is not an intact archive (a format not read)\r\n";
       },
       {"NEWGAME.ZIP", "NEWGAME.ARJ"}},
      {"an LZH stores CRC-16, a ZIP CRC-32: their decoded bytes are the same",
       [](SameContent& t) {
         t.Archive("NEWGAME.ZIP", "v1");
         t.Archive("NEWGAME.LZH", "v1");
         ASSERT_LT(t.SizeOf("NEWGAME.LZH"), t.SizeOf("NEWGAME.ZIP")) << "the case needs lha to pack smaller";
       },
       [](SameContent& t) {
         bool zipStays = t.Before("NEWGAME.ZIP") < t.Before("NEWGAME.LZH");
         std::string going = zipStays ? "NEWGAME.LZH" : "NEWGAME.ZIP";
         std::string staying = zipStays ? "NEWGAME.ZIP" : "NEWGAME.LZH";
         return "\r\n" + Erasing(t.dir_ + "/" + going, Grouped(t.Before(going))) +
                Keeping(t.dir_ + "/" + staying, Grouped(t.Before(staying)));
       },
       [](SameContent&) { return std::string(); },
       {"NEWGAME.LZH"}},
      {"three copies in two classes",
       [](SameContent& t) {
         t.Archive("NEWGAME.ZIP", "v2");
         t.Archive("NEWGAME.ARJ", "v2");
         t.Archive("NEWGAME.A2", "v1");
       },
       [](SameContent& t) {
         std::string zip = "NEWGAME.ZIP", arj = "NEWGAME.ARJ";
         bool zipGoes = t.Before(zip) > t.Before(arj);
         std::string going = zipGoes ? zip : arj, staying = zipGoes ? arj : zip;
         return "\r\n" + Erasing(t.dir_ + "/" + going, Grouped(t.Before(going))) +
                Keeping(t.dir_ + "/" + staying, Grouped(t.Before(staying)));
       },
       [](SameContent& t) {
         std::string zip = "NEWGAME.ZIP", arj = "NEWGAME.ARJ";
         std::string staying = t.Before(zip) > t.Before(arj) ? arj : zip;
         return "kelvora: kept " + t.dir_ + "/" + staying + ": its contents differ from " + t.dir_ +
                "/NEWGAME.A2\r\n";
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_EQ(Sh("rm -f dls/*"), 0);
    c.Make(*this);
    if (HasFatalFailure()) return;
    Names before = testing::NamesIn(dir_);
    NoteSizes();
    Outcome preview = Run({"dls", ".zip", ".arj", ".a2", ".lzh", "--dry-run", "--same-content"});
    EXPECT_EQ(testing::NamesIn(dir_), before);
    Outcome r = Run({"--same-content", "dls", ".zip", ".arj", ".a2", ".lzh"});
    EXPECT_EQ(r.Out, c.Out(*this));
    EXPECT_EQ(r.Err, c.Err(*this));
    EXPECT_EQ(r.Code, 0);
    EXPECT_EQ(preview.Out, r.Out);
    EXPECT_EQ(preview.Err, r.Err);
    Names left = c.Left;
    if (left.empty()) {
      left = {"NEWGAME.A2", Before("NEWGAME.ZIP") > Before("NEWGAME.ARJ") ? "NEWGAME.ARJ" : "NEWGAME.ZIP"};
    }
    EXPECT_EQ(testing::NamesIn(dir_), left);
  }
}

// The smallest-stays rule inside a class, told by the listing order: of equal sizes
// the first listed stays; a member that is not intact heads no class, so copies
// listed after it that hold its files still form one of their own; and the copy a
// "kept" line names is the one size alone would keep, the first of least size.
TEST_F(SameContent, TheFirstOfLeastSizeStaysInAClassAndIsNamed) {
  ASSERT_EQ(Sh("mkdir s1 s2 && printf aaaa > s1/X.TXT && printf bbbb > s2/X.TXT"), 0);
  // Names made empty first, so that their order in the listing is known before
  // each gets its bytes (rewriting a file leaves its place in the directory).
  auto listed = [&](int count) {
    std::string names;
    for (int i = 0; i < count; ++i) names += std::string(" dls/N.Z") + static_cast<char>('A' + i);
    EXPECT_EQ(Sh("rm -f dls/* && touch" + names), 0);
    std::vector<std::string> order;
    if (DIR* d = opendir(dir_.c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') order.push_back(e->d_name);
      closedir(d);
    }
    return order;
  };
  auto zipOf = [&](const std::string& folder, const std::string& name) {
    EXPECT_EQ(Sh("cd " + folder + " && rm -f x.zip && zip -q -X -0 x.zip X.TXT && cp x.zip '" + dir_ + "/" + name + "'"), 0);
  };
  auto in = [&](const std::string& name) { return dir_ + "/" + name; };
  const std::vector<std::string> args = {"--same-content", "dls", ".za", ".zb", ".zc"};

  {
    SCOPED_TRACE("equal sizes, one class");
    std::vector<std::string> order = listed(2);
    zipOf("s1", order[0]);
    zipOf("s1", order[1]);
    off_t size = SizeOf(order[0]);
    Outcome r = Run(args);
    EXPECT_EQ(r.Out, "\r\n" + Erasing(in(order[1]), Grouped(size)) + Keeping(in(order[0]), Grouped(size)));
    EXPECT_EQ(r.Err, "");
    EXPECT_EQ(testing::NamesIn(dir_), (Names{order[0]}));
  }
  {
    SCOPED_TRACE("equal sizes, two classes");
    std::vector<std::string> order = listed(2);
    zipOf("s1", order[0]);
    zipOf("s2", order[1]);
    ASSERT_EQ(SizeOf(order[0]), SizeOf(order[1]));
    Outcome r = Run(args);
    EXPECT_EQ(r.Out, "\r\n");
    EXPECT_EQ(r.Err, "kelvora: kept " + in(order[1]) + ": its contents differ from " + in(order[0]) + "\r\n");
  }
  {
    SCOPED_TRACE("a copy that is not intact, listed first");
    // Archives holding nothing are the same whatever else they are, and a file in
    // no format read holds nothing: it must not head the class of two empty
    // archives after it, nor be erased for them (it is larger).
    std::vector<std::string> order = listed(3);
    ASSERT_EQ(Sh("echo 'this is no archive, only some text' > '" + in(order[0]) + "'"), 0);
    for (int i : {1, 2})
      ASSERT_EQ(Sh("printf 'PK\\005\\006\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0' > '" + in(order[i]) + "'"), 0);
    ASSERT_EQ(SizeOf(order[1]), 22);
    Outcome r = Run(args);
    EXPECT_EQ(r.Out, "\r\n" + Erasing(in(order[2]), "22") + Keeping(in(order[1]), "22"));
    EXPECT_EQ(r.Err, "kelvora: kept " + in(order[0]) + ": it is not an intact archive (a format not read)\r\n");
    EXPECT_EQ(testing::NamesIn(dir_), (Names{order[0], order[1]}));
  }
}

// Kept lines are said once, however often the walk reaches the group's files.
TEST_F(SameContent, AGroupIsJudgedOnce) {
  Archive("NEWGAME.ZIP", "v2");
  Archive("NEWGAME.ARJ", "v1");
  ASSERT_EQ(Sh("echo notes > dls/NEWGAME.TXT"), 0);
  Outcome r = Run({"dls/*.*", ".zip", ".arj", "--same-content"});
  size_t lines = 0;
  for (size_t at = r.Err.find("kelvora: kept"); at != std::string::npos; at = r.Err.find("kelvora: kept", at + 1))
    ++lines;
  EXPECT_EQ(lines, SizeOf("NEWGAME.ZIP") > SizeOf("NEWGAME.ARJ") ? 1u : 0u) << r.Err;
}

// A group larger than the table: the members beyond it stay unread and are named,
// once; the group is judged once, whether the walk reaches it from one file or from
// each of its members, and whether anything of it could go or not (copies that are
// no archives are each named once, never again at a later visit).
TEST_F(SameContent, MembersBeyondTheTableAreNamedOnce) {
  Archive("ONE.ZIP", "v1");
  std::vector<std::string> args = {"", "--same-content"};
  std::string copies;
  for (int i = 0; i < 258; ++i) {
    std::string ext = {'.', 'Q', static_cast<char>('A' + i / 26), static_cast<char>('A' + i % 26)};
    args.push_back(ext);
    copies += " NEWGAME" + ext;
  }
  ASSERT_EQ(Sh("mv dls/ONE.ZIP . && echo notes > NOTES.TXT"), 0);
  const struct {
    std::string Spec, Copy;
    size_t Left, Lines;  // on standard error: each member named at most once
  } cases[] = {{"dls/NEWGAME.QAA", "ONE.ZIP", 3, 2}, {"dls", "ONE.ZIP", 3, 2}, {"dls", "NOTES.TXT", 258, 257}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Spec + " " + c.Copy);
    ASSERT_EQ(Sh("rm -f dls/* && cd dls && for x in" + copies + "; do cp ../" + c.Copy + " $x; done"), 0);
    args[0] = c.Spec;
    Outcome r = Run(args);
    Names left = testing::NamesIn(dir_);
    EXPECT_EQ(left.size(), c.Left);
    EXPECT_EQ(r.Code, 0);
    const std::string tooMany = ": too many copies to compare\r\n";
    size_t named = 0, lines = 0;
    for (size_t at = r.Err.find(tooMany); at != std::string::npos; at = r.Err.find(tooMany, at + 1))
      ++named;
    for (char ch : r.Err) lines += ch == '\n';
    EXPECT_EQ(named, 2u) << r.Err;
    EXPECT_EQ(lines, c.Lines) << r.Err;
    // Every member still there at the end was named, but for the one kept (that
    // size alone would keep, where nothing went).
    size_t unnamed = 0;
    for (const std::string& name : left)
      unnamed += r.Err.find("kept " + dir_ + "/" + name + ": ") == std::string::npos;
    EXPECT_EQ(unnamed, 1u);
  }
}

// Two names of one file in a group: the second takes no part beside the first, as
// by size alone, whether that file goes for a smaller copy (its other name is then
// compared at the walk's next visit) or is the copy kept. The preview says the same.
TEST_F(SameContent, TwoNamesOfOneFileInAGroup) {
  const struct {
    std::string Linked, Other;  // zip's options for the file of two names, for the other copy
    Names Left;
  } cases[] = {{"-0", "-9", {"NEWGAME.RAR"}}, {"-9", "-0", {"NEWGAME.ZIP", "NEWGAME.ARJ"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Linked);
    ASSERT_EQ(Sh("rm -f dls/* && cd v2 && zip -q -X " + c.Linked + " ../dls/NEWGAME.ZIP GAME.EXE README.TXT"
                 " && zip -q -X " + c.Other + " ../dls/NEWGAME.RAR GAME.EXE README.TXT"
                 " && ln ../dls/NEWGAME.ZIP ../dls/NEWGAME.ARJ"),
              0);
    Outcome p = Run({"dls", ".zip", ".arj", ".rar", "--same-content", "--dry-run"});
    EXPECT_EQ(testing::NamesIn(dir_), (Names{"NEWGAME.ZIP", "NEWGAME.ARJ", "NEWGAME.RAR"}));
    Outcome r = Run({"dls", ".zip", ".arj", ".rar", "--same-content"});
    EXPECT_EQ(r.Err, "");
    EXPECT_EQ(r.Code, 0);
    EXPECT_EQ(p.Out, r.Out);
    EXPECT_EQ(p.Err, r.Err);
    EXPECT_EQ(testing::NamesIn(dir_), c.Left) << r.Out;
  }
}

// The copy kept for a class goes after its reading, before the erasure it stands
// for: nothing of its class is erased, and the member left is named.
TEST_F(SameContent, AKeptCopyGoneBeforeTheErasureStopsItsClass) {
  Archive("NEWGAME.ZIP", "v2");
  Archive("NEWGAME.ARJ", "v2");
  ASSERT_GT(SizeOf("NEWGAME.ZIP"), SizeOf("NEWGAME.ARJ"));
  RunOptions o;
  o.Cwd = root_;
  // Its first look sizes it, its second reads its headers, its third decodes its
  // data, its fourth checks it again.
  o.Env = {"LD_PRELOAD=" KELVORA_RACE_SHIM, "ASAN_OPTIONS=verify_asan_link_order=0",
           "KELVORA_SHIM_DIR=" + dir_, "KELVORA_SHIM_ACTION=remove",
           "KELVORA_SHIM_NAME=NEWGAME.ARJ", "KELVORA_SHIM_LOOK=4"};
  Outcome r = RunKelvora({"dls", ".zip", ".arj", "--same-content"}, o);
  EXPECT_EQ(r.Err, "kelvora: cannot erase " + dir_ + "/NEWGAME.ZIP: the copy to be kept is gone or changed\r\n");
  EXPECT_EQ(r.Code, 2);
  EXPECT_EQ(testing::NamesIn(dir_), (Names{"NEWGAME.ZIP"}));
}

// A digest key someone could foresee would let two crafted archives pass for one:
// where the system gives no random value, no listing is trusted and nothing goes.
TEST_F(SameContent, WithoutARandomKeyNothingIsErased) {
  Archive("NEWGAME.ZIP", "v1");
  Archive("NEWGAME.ARJ", "v1");
  RunOptions o;
  o.Cwd = root_;
  o.Env = {"LD_PRELOAD=" KELVORA_RACE_SHIM, "ASAN_OPTIONS=verify_asan_link_order=0",
           "KELVORA_SHIM_NORANDOM=1"};
  Outcome r = RunKelvora({"dls", ".zip", ".arj", "--same-content"}, o);
  EXPECT_EQ(r.Out, "\r\n");
  EXPECT_NE(r.Err.find("is not an intact archive (unreadable)\r\n"), std::string::npos) << r.Err;
  EXPECT_EQ(r.Code, 0);
  EXPECT_EQ(testing::NamesIn(dir_), (Names{"NEWGAME.ZIP", "NEWGAME.ARJ"}));
}

// A member replaced after its comparison is not the file read, and one replaced
// after its reading is not the file erased: the race shim puts another file of the
// same size in its place at its second look (the reading of its headers), its third
// (the decoding of its data) or its fourth (the check before its removal).
TEST_F(SameContent, AMemberReplacedBetweenItsReadingAndItsErasureStays) {
  const std::string unreadableTwice = "kelvora: kept %/NEWGAME.ZIP: it is not an intact archive (unreadable)\r\n"
                                      "kelvora: kept %/NEWGAME.ZIP: it is not an intact archive (unreadable)\r\n";
  const struct {
    int Look;
    std::string Out, Err;
    int Code;
  } cases[] = {
      // A member that could not be read brings its group back at the walk's next
      // file of it, since a read may succeed then; here it finds the stranger again.
      {2, "\r\n", unreadableTwice, 0},
      {3, "\r\n", unreadableTwice, 0},
      // The group comes back, as after any failed erasure, and finds the stranger.
      {4, "", "kelvora: cannot erase %/NEWGAME.ZIP: changed since it was compared\r\n"
              "kelvora: kept %/NEWGAME.ZIP: it is not an intact archive (unreadable)\r\n", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Look);
    ASSERT_EQ(Sh("rm -f dls/*"), 0);
    Archive("NEWGAME.ZIP", "v2");
    Archive("NEWGAME.ARJ", "v2");
    ASSERT_GT(SizeOf("NEWGAME.ZIP"), SizeOf("NEWGAME.ARJ"));
    std::string zip = dir_ + "/NEWGAME.ZIP", arj = dir_ + "/NEWGAME.ARJ";
    off_t zipSize = SizeOf("NEWGAME.ZIP"), arjSize = SizeOf("NEWGAME.ARJ");
    RunOptions o;
    o.Cwd = root_;
    o.Env = {"LD_PRELOAD=" KELVORA_RACE_SHIM, "ASAN_OPTIONS=verify_asan_link_order=0",
             "KELVORA_SHIM_DIR=" + dir_, "KELVORA_SHIM_ACTION=renamesame",
             "KELVORA_SHIM_NAME=NEWGAME.ZIP", "KELVORA_SHIM_LOOK=" + std::to_string(c.Look)};
    Outcome r = RunKelvora({"dls", ".zip", ".arj", "--same-content"}, o);
    std::string out = c.Out.empty() ? "\r\n" + Erasing(zip, Grouped(zipSize)) + Keeping(arj, Grouped(arjSize)) : c.Out;
    std::string err = c.Err;
    for (size_t at; (at = err.find('%')) != std::string::npos;) err.replace(at, 1, dir_);
    EXPECT_EQ(r.Out, out);
    EXPECT_EQ(r.Err, err);
    EXPECT_EQ(r.Code, c.Code);
    // The file put in its place stays, untouched.
    EXPECT_EQ(testing::NamesIn(dir_), (Names{"NEWGAME.ZIP", "NEWGAME.ARJ"}));
    EXPECT_EQ(SizeOf("NEWGAME.ZIP"), zipSize);
  }
}

// Archives whose headers another reader would take otherwise: neither is erased
// for a copy that lists the same files, and the reason is named.
TEST_F(SameContent, ArchivesThatExtractOtherwiseThanTheyListStay) {
  struct Case {
    const char* Name;
    const char* Make;  // in the root; the pruned pair is dls/NEWGAME.ZIP and dls/NEWGAME.ARJ
    const char* Said;  // in the kept line
  } cases[] = {
      // A ZIP entry named like a directory that holds GAME.EXE's data: a file to
      // unar and 7-Zip.
      {"a directory with data",
       "cd v1 && arj a -y -m1 ../dls/NEWGAME.ARJ README.TXT && python3 -c \"import zipfile; z = zipfile.ZipFile("
       "'../dls/NEWGAME.ZIP', 'w'); z.write('README.TXT'); z.writestr('GAME.EXE/', open('GAME.EXE', 'rb').read())\"",
       "is not an intact archive (a damaged header)"},
      // Directories made on FAT, marked by their attribute alone, beside real empty
      // files of those names (the "ARJ" is a ZIP too: a member's bytes say its format).
      {"directories marked by their attribute",
       "cd v1 && touch def jkl && zip -q -X -9 ../dls/NEWGAME.ZIP README.TXT def jkl && python3 -c \"import zipfile\n"
       "z = zipfile.ZipFile('../dls/NEWGAME.ARJ', 'w')\nz.write('README.TXT')\nfor n in ('def', 'jkl'):\n"
       "  i = zipfile.ZipInfo(n); i.create_system = 0; i.external_attr = 0x10; z.writestr(i, b'')\"",
       "its contents differ from"},
      // The ZIP holds the older version's archive and then this one's: the end
      // record finds the second only.
      {"two archives in one file",
       "cd v2 && zip -q -X -9 ../x.zip GAME.EXE README.TXT && cd ../v1 && zip -q -X -9 ../y.zip GAME.EXE README.TXT"
       " && arj a -y -m1 ../dls/NEWGAME.ARJ GAME.EXE README.TXT && cd .. && cat x.zip y.zip > dls/NEWGAME.ZIP",
       "is not an intact archive (another archive before it)"},
      // A stored entry whose packed data is 20 bytes for a size of 7, its CRC and
      // size the real file's: unzip and 7-Zip refuse it.
      {"a stored entry whose sizes disagree",
       "cd v1 && arj a -y -m1 ../dls/NEWGAME.ARJ README.TXT && python3 -c \"import struct, zipfile, zlib\n"
       "data = open('README.TXT', 'rb').read()\nz = zipfile.ZipFile('../dls/NEWGAME.ZIP', 'w')\n"
       "z.writestr('README.TXT', data + bytes(20 - len(data)))\nz.close()\n"
       "b = bytearray(open('../dls/NEWGAME.ZIP', 'rb').read())\nc = b.find(b'PK\\\\1\\\\2')\n"
       "for at in (14, c + 16): b[at:at + 4] = struct.pack('<I', zlib.crc32(data))\n"
       "for at in (22, c + 24): b[at:at + 4] = struct.pack('<I', len(data))\n"
       "open('../dls/NEWGAME.ZIP', 'wb').write(b)\"",
       "is not an intact archive (a damaged header)"},
      // One path twice, the contents swapped in the other copy: the same listing,
      // other files once extracted.
      {"one path twice",
       "mkdir -p w1 w2 && echo first > w1/readme.txt && echo second > w1/README.TXT"
       " && echo second > w2/readme.txt && echo first > w2/README.TXT"
       " && cd w1 && zip -q -X -9 ../dls/NEWGAME.ZIP readme.txt README.TXT"
       " && cd ../w2 && arj a -y -m1 ../dls/NEWGAME.ARJ readme.txt README.TXT",
       "is not an intact archive (a path held twice)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_EQ(Sh("rm -f dls/* x.zip y.zip v1/def v1/jkl"), 0);
    ASSERT_EQ(Sh(c.Make), 0);
    Outcome r = Run({"dls", ".zip", ".arj", "--same-content"});
    EXPECT_NE(r.Err.find(c.Said), std::string::npos) << r.Err;
    EXPECT_EQ(r.Code, 0);
    EXPECT_EQ(testing::NamesIn(dir_), (Names{"NEWGAME.ZIP", "NEWGAME.ARJ"})) << r.Out;
  }
}

}  // namespace
}  // namespace kelvora
