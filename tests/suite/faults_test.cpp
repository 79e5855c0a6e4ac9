// Faults as every target meets them: removals refused, the copy to be kept found
// changed, a directory that cannot be searched, failed writes, a break in any call,
// a member that cannot be sized. Then those only one kind of system meets: files
// changed by other programs (not on DOS, where nothing runs beside the program),
// and DOS's own calls and error numbers, each registered only where it can arise.
#include <gtest/gtest.h>

#include "suite_fixture.h"

namespace kelvora {
namespace {

namespace vol = testing::vol;
using testing::Erasing;
using testing::Keeping;
using testing::Names;
using testing::SuiteTest;
using testing::kDosProgram;
using vol::Service;

class FaultTest : public SuiteTest {
 protected:
  void SetUp() override {
    SuiteTest::SetUp();
    vol::AddFile("A.ZIP", 300);
    vol::AddFile("A.ARJ", 200);
    vol::AddFile("A.TXT", 1);
    vol::AddFile("B.ZIP", 50);
    vol::AddFile("B.ARJ", 60);
  }
  static std::string GroupA() { return Erasing(In("A.ZIP"), "300") + Keeping(In("A.ARJ"), "200"); }
  static std::string GroupB() { return Erasing(In("B.ARJ"), "60") + Keeping(In("B.ZIP"), "50"); }
};

// A group with a removal undone is not done with: the walk brings it back whole at
// each later file of it, until its removals are done; later groups go as usual.
TEST_F(FaultTest, AFailedRemovalBringsItsGroupBackAtEachLaterVisit) {
  const struct {
    const char* name;
    bool fromThenOn;
    std::string out;
    Names left;
  } cases[] = {
      // A.ARJ and A.TXT each bring group A back; so does B.ARJ group B.
      {"every removal", true, GroupA() + GroupA() + GroupA() + GroupB() + GroupB(),
       {"A.ZIP", "A.ARJ", "A.TXT", "B.ZIP", "B.ARJ"}},
      // The visit from A.ARJ erases A.ZIP; A.TXT then leads nowhere.
      {"the first removal", false, GroupA() + GroupA() + GroupB(), {"A.ARJ", "A.TXT", "B.ZIP"}},
  };
  for (auto& c : cases) {
    SetUp();
    vol::FailNth(Service::Removal, 1, c.fromThenOn);
    auto r = vol::Run("*.* .zip .arj");
    EXPECT_EQ(r.Out, "\r\n" + c.out) << c.name;
    EXPECT_EQ(vol::NamesLeft(), c.left) << c.name;
    EXPECT_EQ(r.ExitCode, 2) << c.name;
    EXPECT_EQ(r.Err.rfind(CannotErase("A.ZIP"), 0), 0u) << c.name;
  }
}

// The copy to be kept is found changed before an erasure: nothing more of its
// group goes on that visit, and each member left is named. The next visit finds it
// unchanged and prunes the group. Where nothing runs beside the program (DOS) the
// copy cannot change, and the look is left out.
TEST_F(FaultTest, AKeptCopyChangedStopsItsGroup) {
  vol::AddFile("A.RAR", 400);
  vol::FailNth(Service::KeptCheck, 1, false);
  auto r = vol::Run("*.* .zip .arj .rar");
  std::string groupA = Erasing(In("A.ZIP"), "300") + Erasing(In("A.RAR"), "400") + Keeping(In("A.ARJ"), "200");
  if constexpr (profile::kRunsAlone) {
    // Nothing runs beside the program: the copy kept is never looked at again, so
    // the fault planted at that look is never met and the run goes as without it.
    EXPECT_EQ(r.Out, "\r\n" + groupA + GroupB());
    EXPECT_EQ(r.Err, "");
    EXPECT_EQ(r.ExitCode, 0);
    return;
  }
  EXPECT_EQ(r.Out, "\r\n" + groupA + groupA + GroupB());
  EXPECT_EQ(r.Err, CannotErase("A.ZIP") + "the copy to be kept is gone or changed\r\n" + CannotErase("A.RAR") +
                       "the copy to be kept is gone or changed\r\n");
  EXPECT_EQ(r.ExitCode, 2);
  EXPECT_EQ(vol::Removed(), (Names{In("A.ZIP"), In("A.RAR"), In("B.ARJ")}));
  // Nothing went during the first visit.
  ASSERT_FALSE(vol::OutputBeforeRemoval().empty());
  EXPECT_GT(vol::OutputBeforeRemoval()[0], 2 + groupA.size());
}

// A directory that cannot be searched (not there, a file, a drive not there, a
// listing refused) is named on standard error, and where the profile says so a
// name without a wildcard that names nothing; a pattern that matches nothing says
// nothing. The report and the code stay those of a run that found nothing. The DOS
// program names the failure by DOS's own number.
TEST_F(FaultTest, ADirectoryThatCannotBeSearchedIsNamed) {
  const std::string sep(1, profile::kSeparator);
  const std::string cannot = "kelvora: cannot search ";
  const struct {
    std::string tail;
    std::string err;  // its start
    std::string dosErr;  // the whole of it on DOS, where it differs from err
    bool listingRefused = false;
  } cases[] = {
      {In("NOTHERE") + sep + "*.* .zip", cannot + In("NOTHERE"), cannot + In("NOTHERE\\: DOS error 3\r\n")},
      {"*.XYZ .zip", ""},
      {"NOTHERE.ZIP .zip", profile::kNamesSpecNamingNothing ? cannot + In("NOTHERE.ZIP") : ""},
      // A file named as a directory is no directory, with or without a pattern.
      {In("A.ZIP") + sep + "*.* .zip .arj", cannot + In("A.ZIP"), cannot + In("A.ZIP\\: DOS error 3\r\n")},
      {"A.ZIP" + sep + " .zip .arj", cannot + In("A.ZIP"), cannot + In("A.ZIP\\: DOS error 3\r\n")},
      {"*.* .zip .arj", cannot + vol::Dir(), cannot + vol::Dir() + "\\: DOS error 5\r\n", true},
  };
  for (auto& c : cases) {
    SetUp();
    if (c.listingRefused) vol::FailNth(Service::Listing, 1, false);
    auto r = vol::Run(c.tail);
    EXPECT_EQ(r.Out, "\r\n") << c.tail;
    EXPECT_EQ(r.ExitCode, 0) << c.tail;
    EXPECT_EQ(r.Err.substr(0, c.err.size()), c.err) << c.tail;
    EXPECT_EQ(r.Err.empty(), c.err.empty()) << c.tail;
    if (kDosProgram && !c.dosErr.empty()) EXPECT_EQ(r.Err, c.dosErr) << c.tail;
    EXPECT_TRUE(vol::Removed().empty()) << c.tail;
  }
  // A drive that is not there.
  if constexpr (profile::kHasDrives) {
    SetUp();
    auto r = vol::Run("Q:\\*.* .zip");
    EXPECT_EQ(r.Out, "\r\n");
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Err.substr(0, cannot.size() + 2), cannot + "Q:") << r.Err;
    if (kDosProgram) EXPECT_EQ(r.Err, cannot + "Q:\\: DOS error 15\r\n");
  }
}

TEST_F(FaultTest, FailedWritesStopTheReportButNotThePruning) {
  const struct {
    int nth;
    bool fromThenOn;
    std::string out;
  } cases[] = {
      {2, true, "\r\n"},                                 // all after the first empty line
      {3, false, "\r\n" + Erasing(In("A.ZIP"), "300")},  // the "Keeping" line of group A, and all after
  };
  for (auto& c : cases) {
    SetUp();
    vol::FailNth(Service::Write, c.nth, c.fromThenOn);
    auto r = vol::Run("*.* .zip .arj");
    EXPECT_EQ(r.Out, c.out) << c.nth;
    EXPECT_EQ(r.ExitCode, 0) << c.nth;
    EXPECT_EQ(vol::NamesLeft(), (Names{"A.ARJ", "A.TXT", "B.ZIP"})) << c.nth;
  }
}

// Whatever call the break arrives in, the run ends with 255, the report sent ends
// on a whole line, and every file erased had its line sent first. The volumes take
// a write whole, as the systems do into a file; on the DOS console DOS looks for
// Ctrl-C while it writes and may stop inside a line, which no test here can show.
TEST_F(FaultTest, BreakDuringAnyCall) {
  auto full = vol::Run("*.* .zip .arj");
  int calls = vol::CallCount();
  ASSERT_GT(calls, 10);
  for (int n = 1; n <= calls; ++n) {
    SetUp();
    vol::BreakAtCall(n);
    auto r = vol::Run("*.* .zip .arj");
    EXPECT_EQ(r.ExitCode, 255) << "break at call " << n;
    EXPECT_EQ(full.Out.compare(0, r.Out.size(), r.Out), 0) << n;  // a prefix of the full report
    EXPECT_TRUE(r.Out.empty() || r.Out.substr(r.Out.size() - 2) == "\r\n") << n;
    for (size_t i = 0; i < vol::Removed().size(); ++i) {
      std::string sent = r.Out.substr(0, vol::OutputBeforeRemoval()[i]);
      EXPECT_NE(sent.find("Erasing: " + vol::Removed()[i] + " "), std::string::npos) << n;
    }
  }
}

// A member that cannot be opened for its size is still there: its group is not
// done with, and a later visit prunes it. Where sizes come with the listing no
// file is opened for them, and the run goes as if nothing had failed.
TEST_F(FaultTest, AMemberThatCannotBeSizedComesBackOnALaterVisit) {
  for (int nth = 1; nth <= 4; ++nth) {
    SetUp();
    vol::FailNth(Service::Hold, nth, false);
    auto r = vol::Run("*.* .zip .arj");
    EXPECT_EQ(vol::NamesLeft(), (Names{"A.ARJ", "A.TXT", "B.ZIP"})) << nth;
    EXPECT_EQ(r.Out.find(GroupA()), r.Out.rfind(GroupA())) << nth;  // reported once
    EXPECT_EQ(r.ExitCode, 0) << nth;
  }
}

// Someone else changes a file between its comparison and its removal: a member
// replaced is never erased, nor is anything beside a copy kept that was replaced;
// a member removed meanwhile is simply gone. Nothing runs beside the DOS program.
SUITE_TEST_IF(!profile::kRunsAlone, FaultTest, FilesChangedByOthersAfterTheirComparison) {
  // Where sizes are read from the files, each is held as it is compared (look 1)
  // and checked as it is removed or kept (look 2); where they come with the
  // listing, that check is the first look.
  const int check = profile::kSizesComeWithSearch ? 1 : 2;
  const struct {
    const char* name;
    const char* file;
    int look;  // the look at it that finds the change
    bool removes;
    int64_t newSize;
    Names left;
    int code;
    std::string err;
  } cases[] = {
      {"member replaced, same size", "A.ZIP", check, false, -1, {"A.ZIP", "A.ARJ", "A.TXT", "B.ZIP"}, 2,
       "changed since it was compared"},
      {"member replaced, smaller", "A.ZIP", check, false, 1, {"A.ZIP", "A.ARJ", "A.TXT", "B.ZIP"}, 2,
       "changed since it was compared"},
      {"member removed", "A.ZIP", check, true, -1, {"A.ARJ", "A.TXT", "B.ZIP"}, 0, ""},
      {"kept copy replaced", "A.ARJ", check, false, -1, {"A.ZIP", "A.ARJ", "A.TXT", "B.ZIP"}, 2,
       "the copy to be kept is gone or changed"},
      {"kept copy removed", "A.ARJ", check, true, -1, {"A.ZIP", "A.TXT", "B.ZIP"}, 2,
       "the copy to be kept is gone or changed"},
  };
  for (auto& c : cases) {
    SetUp();
    if (c.removes) {
      vol::RemoveAtLook(c.file, c.look);
    } else {
      vol::ReplaceAtLook(c.file, c.look, c.newSize);
    }
    auto r = vol::Run("*.* .zip .arj");
    EXPECT_EQ(vol::NamesLeft(), c.left) << c.name;
    EXPECT_EQ(r.ExitCode, c.code) << c.name;
    if (c.err.empty()) {
      EXPECT_EQ(r.Err, "") << c.name;
    } else {
      EXPECT_EQ(r.Err.rfind(CannotErase("A.ZIP") + c.err + "\r\n", 0), 0u) << c.name << ": " << r.Err;
    }
    EXPECT_NE(r.Out.find(GroupB()), std::string::npos) << c.name;
  }
}

// DOS refuses the deletion of one file (in use, say) each time: the walk reaches
// A.ZIP, A.ARJ and A.TXT, and each brings group A back whole; the attributes were
// cleared before the refusal, as the DOS program clears them before each deletion.
// The hosted layers refuse no one file of their own accord.
SUITE_TEST_IF(kDosProgram, FaultTest, RefusedDeletionRepeatsItsGroupOnEveryLaterVisit) {
  vol::RefuseDeletion("A.ZIP");
  auto r = vol::Run("*.* .zip .arj");
  EXPECT_EQ(r.Out, "\r\n" + GroupA() + GroupA() + GroupA() + GroupB());
  EXPECT_EQ(r.ExitCode, 2);
  std::string line = CannotErase("A.ZIP") + "DOS error 5\r\n";
  EXPECT_EQ(r.Err, line + line + line);
  EXPECT_EQ(vol::NamesLeft(), (Names{"A.ZIP", "A.ARJ", "A.TXT", "B.ZIP"}));
  EXPECT_EQ(vol::AttributesOf("A.ZIP"), 0u);
}

// A group's own search that fails at its first step, and not for finding nothing
// (DOS takes a pattern made of a name with a space inside, or first byte 05h, for
// an illegal path), is named at each visit of the walk, as any unsearchable thing
// is, and nothing of it goes; the code stays what the rest of the run gives. The
// preview says the same. A hosted group is answered from the listing already taken.
SUITE_TEST_IF(kDosProgram, FaultTest, AGroupItsOwnSearchCannotReachIsNamedAndLeftWhole) {
  for (const char* preview : {" --dry-run", ""}) {
    SCOPED_TRACE(preview);
    vol::RefuseSearch(In("A.*"), 3);
    auto r = vol::Run(std::string("*.* .zip .arj") + preview);
    EXPECT_EQ(r.Out, "\r\n" + GroupB());
    std::string line = "kelvora: cannot search " + In("A.*") + ": DOS error 3\r\n";
    EXPECT_EQ(r.Err, line + line + line);  // from A.ZIP, A.ARJ and A.TXT
    EXPECT_EQ(r.ExitCode, 0);
  }
  EXPECT_EQ(vol::NamesLeft(), (Names{"A.ZIP", "A.ARJ", "A.TXT", "B.ZIP"}));
}

// The DOS program asks a member's attributes, clears them and deletes it; each of
// those calls may fail with its own DOS number.
// The hosted layers erase by one call on the file held.
SUITE_TEST_IF(kDosProgram, FaultTest, FailedServiceCallsDuringErasure) {
  const struct {
    const char* name;
    Service service;
    int nth;
    bool fromThenOn;
    uint32_t status;
    Names left;
    int code;
    std::string err;
  } cases[] = {
      // Query 1 is the specification's. Query 2 fails: A.ZIP is left alone and said
      // to be there still; the next visit of group A erases it.
      {"attribute query", Service::Attributes, 2, false, 5, {"A.ARJ", "A.TXT", "B.ZIP"}, 2,
       CannotErase("A.ZIP") + "DOS error 5\r\n"},
      // The query says the file is not there: nothing to erase, nothing to report.
      {"file gone meanwhile", Service::Attributes, 2, false, 2, {"A.ARJ", "A.TXT", "B.ZIP"}, 0, ""},
      // Clearing the attributes fails: the deletion goes ahead all the same.
      {"attribute change", Service::AttributeChange, 1, true, 5, {"A.ARJ", "A.TXT", "B.ZIP"}, 0, ""},
  };
  for (auto& c : cases) {
    SetUp();
    vol::FailNth(c.service, c.nth, c.fromThenOn, c.status);
    auto r = vol::Run("*.* .zip .arj");
    EXPECT_EQ(vol::NamesLeft(), c.left) << c.name;
    EXPECT_EQ(r.ExitCode, c.code) << c.name;
    if (!c.err.empty()) EXPECT_EQ(r.Err, c.err) << c.name;
    // Later groups are reported and pruned as usual.
    EXPECT_NE(r.Out.find(GroupB()), std::string::npos) << c.name;
  }
}

// A deletion DOS answers "not found" is looked at again; only a second "not found"
// means the file is gone. Query 1 is the specification's, 2 the erasure's own.
// A hosted removal that finds no file is done.
SUITE_TEST_IF(kDosProgram, FaultTest, DeletionAnsweredNotFoundIsGoneOnlyIfASecondLookAgrees) {
  const struct {
    const char* name;
    uint32_t secondLook;  // 0: the volume's own answer (the file is there)
    int code;
    std::string err;
  } cases[] = {
      {"file still there", 0, 2, CannotErase("A.ZIP") + "DOS error 2\r\n"},
      {"second look not found", 2, 0, ""},
      {"second look drive not ready", 21, 2, CannotErase("A.ZIP") + "DOS error 21\r\n"},
  };
  for (auto& c : cases) {
    SetUp();
    vol::FailNth(Service::Removal, 1, false, 2);
    if (c.secondLook) vol::FailNth(Service::Attributes, 3, false, c.secondLook);
    auto r = vol::Run("*.* .zip .arj");
    EXPECT_EQ(r.ExitCode, c.code) << c.name;
    EXPECT_EQ(r.Err, c.err) << c.name;
    // The walk's next visit of group A erases A.ZIP.
    EXPECT_EQ(vol::NamesLeft(), (Names{"A.ARJ", "A.TXT", "B.ZIP"})) << c.name;
  }
}

// A break in the call that would remove a member: its line is sent, the file is
// still there. The calls are counted as the DOS program makes them.
SUITE_TEST_IF(kDosProgram, FaultTest, BreakStopsBeforeTheNextErasure) {
  // Calls: the empty line (1), current drive (2) and directory (3), the spec's
  // attributes (4), the outer search (5), the group search (6 to 9), A.ZIP's line
  // (10), its attributes (11, 12) and its removal (13).
  vol::BreakAtCall(13);
  auto r = vol::Run("*.* .zip .arj");
  EXPECT_EQ(r.ExitCode, 255);
  EXPECT_EQ(r.Out, "\r\n" + Erasing(In("A.ZIP"), "300"));
  EXPECT_TRUE(vol::Exists("A.ZIP"));
  EXPECT_TRUE(vol::Removed().empty());
}

}  // namespace
}  // namespace kelvora
