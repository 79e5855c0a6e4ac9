// Faults only the hosted targets meet, above the real snapshot: members that cannot
// be sized, files replaced or removed by someone else between the comparison and
// the removal, a listing refused. The faults every target meets are in the suite.
#include <gtest/gtest.h>

#include "hostedvol_fixture.h"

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

// A listing refused is named on standard error, as a directory not there is; the
// report and the code stay those of a run that found nothing.
TEST_F(HostedFaultTest, AListingRefusedIsNamed) {
  hostedvol::FailNth(Service::ListDirectory, 1, false);
  auto r = hostedvol::Run("*.* .zip .arj");
  EXPECT_EQ(r.Out, "\r\n");
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Err.rfind("kelvora: cannot search " + Dir(), 0), 0u) << r.Err;
  EXPECT_TRUE(hostedvol::Removed().empty());
}

}  // namespace
}  // namespace kelvora
