// Faults on the hosted volume, above the real snapshot: failed calls of the OS
// layer, files replaced or removed by someone else between the comparison and the
// removal, failed writes and a break during any call.
#include <gtest/gtest.h>

#include "hostedvol_fixture.h"

// A run cut short by a break leaves behind the pattern of the scan it was in, as a
// real process does when it ends there; this process goes on, and LeakSanitizer
// would take that for a leak. Runs that end normally are checked for leaks by the
// pruning fuzz target, input by input.
extern "C" const char* __lsan_default_suppressions() { return "leak:kelvora::FindFirstEntry\n"; }

namespace kelvora {
namespace {

using testing::Erasing;
using testing::HostedVolumeTest;
using testing::Keeping;
using Names = std::vector<std::string>;
using hostedvol::Service;

class HostedFaultTest : public HostedVolumeTest {
 protected:
  void SetUp() override {
    HostedVolumeTest::SetUp();
    hostedvol::AddFile(In("A.ZIP"), 300);
    hostedvol::AddFile(In("A.ARJ"), 200);
    hostedvol::AddFile(In("A.TXT"), 1);
    hostedvol::AddFile(In("B.ZIP"), 50);
    hostedvol::AddFile(In("B.ARJ"), 60);
  }
  std::string GroupA() const { return Erasing(In("A.ZIP"), "300") + Keeping(In("A.ARJ"), "200"); }
  std::string GroupB() const { return Erasing(In("B.ARJ"), "60") + Keeping(In("B.ZIP"), "50"); }
  std::string CannotErase(const std::string& name) const { return "kelvora: cannot erase " + In(name) + ": "; }
};

// A group with a removal undone is not settled: the walk brings it back at each
// later file of it, until its removals are done.
TEST_F(HostedFaultTest, AFailedRemovalBringsItsGroupBackAtEachLaterVisit) {
  const struct {
    const char* name;
    int nth;
    bool fromThenOn;
    std::string out;
    Names left;
  } cases[] = {
      // A.ARJ and A.TXT each bring group A back; so does B.ARJ group B.
      {"every removal", 1, true, GroupA() + GroupA() + GroupA() + GroupB() + GroupB(),
       {"A.ZIP", "A.ARJ", "A.TXT", "B.ZIP", "B.ARJ"}},
      // The visit from A.ARJ erases A.ZIP; A.TXT then leads nowhere.
      {"the first removal", 1, false, GroupA() + GroupA() + GroupB(), {"A.ARJ", "A.TXT", "B.ZIP"}},
  };
  for (auto& c : cases) {
    SetUp();
    hostedvol::FailNth(Service::RemoveIfUnchanged, c.nth, c.fromThenOn);
    auto r = hostedvol::Run("*.* .zip .arj");
    EXPECT_EQ(r.Out, "\r\n" + c.out) << c.name;
    EXPECT_EQ(hostedvol::NamesIn(Dir()), c.left) << c.name;
    EXPECT_EQ(r.ExitCode, 2) << c.name;
    EXPECT_EQ(r.Err.rfind(CannotErase("A.ZIP"), 0), 0u) << c.name;
  }
}

// A member that cannot be opened for its size is still there: its group is not
// done with, and a later visit prunes it. (Where sizes come with the listing no
// file is opened for them, and the run goes as if nothing had failed.)
TEST_F(HostedFaultTest, AMemberThatCannotBeSizedComesBackOnALaterVisit) {
  for (Service service : {Service::HoldFile}) {
    for (int nth = 1; nth <= 4; ++nth) {
      SetUp();
      hostedvol::FailNth(service, nth, false);
      auto r = hostedvol::Run("*.* .zip .arj");
      EXPECT_EQ(hostedvol::NamesIn(Dir()), (Names{"A.ARJ", "A.TXT", "B.ZIP"})) << nth;
      EXPECT_EQ(r.Out.find(GroupA()), r.Out.rfind(GroupA())) << nth;  // reported once
      EXPECT_EQ(r.ExitCode, 0) << nth;
    }
  }
}

// The copy to be kept cannot be checked: nothing more of its group goes on that
// visit; the next visit prunes it.
TEST_F(HostedFaultTest, AKeptCopyThatCannotBeCheckedStopsItsGroup) {
  hostedvol::AddFile(In("A.RAR"), 400);
  hostedvol::FailNth(Service::CheckUnchanged, 1, false);
  auto r = hostedvol::Run("*.* .zip .arj .rar");
  std::string groupA = Erasing(In("A.ZIP"), "300") + Erasing(In("A.RAR"), "400") + Keeping(In("A.ARJ"), "200");
  EXPECT_EQ(r.Out, "\r\n" + groupA + groupA + GroupB());
  EXPECT_EQ(r.Err, CannotErase("A.ZIP") + "the copy to be kept is gone or changed\r\n" + CannotErase("A.RAR") +
                       "the copy to be kept is gone or changed\r\n");
  EXPECT_EQ(r.ExitCode, 2);
  EXPECT_EQ(hostedvol::Removed(), (Names{In("A.ZIP"), In("A.RAR"), In("B.ARJ")}));
  ASSERT_FALSE(hostedvol::OutputBeforeRemoval().empty());
  EXPECT_GT(hostedvol::OutputBeforeRemoval()[0], 2 + groupA.size());
}

// Someone else changes a file between its comparison and its removal: a member
// replaced is never erased, nor is anything beside a copy kept that was replaced;
// a member removed meanwhile is simply gone.
TEST_F(HostedFaultTest, FilesChangedByOthersAfterTheirComparison) {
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
      hostedvol::RemoveAtLook(In(c.file), c.look);
    } else {
      hostedvol::ReplaceAtLook(In(c.file), c.look, c.newSize);
    }
    auto r = hostedvol::Run("*.* .zip .arj");
    EXPECT_EQ(hostedvol::NamesIn(Dir()), c.left) << c.name;
    EXPECT_EQ(r.ExitCode, c.code) << c.name;
    if (c.err.empty()) {
      EXPECT_EQ(r.Err, "") << c.name;
    } else {
      EXPECT_EQ(r.Err.rfind(CannotErase("A.ZIP") + c.err + "\r\n", 0), 0u) << c.name << ": " << r.Err;
    }
    EXPECT_NE(r.Out.find(GroupB()), std::string::npos) << c.name;
  }
}

// A directory that cannot be listed is named on standard error; no match says
// nothing. The report and the code stay those of a run that found nothing.
TEST_F(HostedFaultTest, ADirectoryThatCannotBeListedIsNamed) {
  const struct {
    std::string tail;
    std::string err;  // its start
  } cases[] = {
      {In("NOTHERE") + profile::kSeparator + "*.* .zip", "kelvora: cannot search " + In("NOTHERE")},
      {"*.XYZ .zip", ""},
      {"NOTHERE.ZIP .zip", ""},
  };
  for (auto& c : cases) {
    auto r = hostedvol::Run(c.tail);
    EXPECT_EQ(r.Out, "\r\n") << c.tail;
    EXPECT_EQ(r.ExitCode, 0) << c.tail;
    EXPECT_EQ(r.Err.substr(0, c.err.size()), c.err) << c.tail;
    EXPECT_EQ(r.Err.empty(), c.err.empty()) << c.tail;
  }
  // The listing itself refused: the same.
  hostedvol::FailNth(Service::ListDirectory, 1, false);
  auto r = hostedvol::Run("*.* .zip .arj");
  EXPECT_EQ(r.Err.rfind("kelvora: cannot search " + Dir(), 0), 0u) << r.Err;
  EXPECT_TRUE(hostedvol::Removed().empty());
}

TEST_F(HostedFaultTest, FailedWritesStopTheReportButNotThePruning) {
  const struct {
    int nth;
    bool fromThenOn;
    std::string out;
  } cases[] = {
      {2, true, "\r\n"},                                // all after the first empty line
      {3, false, "\r\n" + Erasing(In("A.ZIP"), "300")},  // the "Keeping" line of group A
  };
  for (auto& c : cases) {
    SetUp();
    hostedvol::FailNth(Service::WriteText, c.nth, c.fromThenOn);
    auto r = hostedvol::Run("*.* .zip .arj");
    EXPECT_EQ(r.Out, c.out) << c.nth;
    EXPECT_EQ(hostedvol::NamesIn(Dir()), (Names{"A.ARJ", "A.TXT", "B.ZIP"})) << c.nth;
  }
}

// Whatever call the break arrives in, the run ends with 255, the report sent ends
// on a whole line, and every file erased had its line sent first.
TEST_F(HostedFaultTest, BreakDuringAnyCall) {
  auto full = hostedvol::Run("*.* .zip .arj");
  int calls = hostedvol::CallCount();
  ASSERT_GT(calls, 10);
  for (int n = 1; n <= calls; ++n) {
    SetUp();
    hostedvol::BreakAtCall(n);
    auto r = hostedvol::Run("*.* .zip .arj");
    EXPECT_EQ(r.ExitCode, 255) << "break at call " << n;
    EXPECT_EQ(full.Out.compare(0, r.Out.size(), r.Out), 0) << n;
    EXPECT_TRUE(r.Out.empty() || r.Out.substr(r.Out.size() - 2) == "\r\n") << n;
    for (size_t i = 0; i < hostedvol::Removed().size(); ++i) {
      std::string sent = r.Out.substr(0, hostedvol::OutputBeforeRemoval()[i]);
      EXPECT_NE(sent.find("Erasing: " + hostedvol::Removed()[i] + " "), std::string::npos) << n;
    }
  }
}

}  // namespace
}  // namespace kelvora
