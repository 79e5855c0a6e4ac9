// --same-content above the real snapshot: archives held as bytes on the hosted
// volume, and the calls beneath them failing.
#include <gtest/gtest.h>

#include "hostedvol_fixture.h"

namespace kelvora {
namespace {

using testing::Erasing;
using testing::HostedVolumeTest;
using testing::Keeping;
using Names = std::vector<std::string>;
using hostedvol::Service;

// An empty ZIP: its end record alone, with a comment of `comment` bytes.
std::string EmptyZip(size_t comment) {
  std::string end("PK\x05\x06", 4);
  end += std::string(16, '\0');
  end += static_cast<char>(comment);
  end += '\0';
  return end + std::string(comment, 'c');
}

class HostedContentTest : public HostedVolumeTest {
 protected:
  void SetUp() override {
    HostedVolumeTest::SetUp();
    // Two copies of one (empty) archive, whatever their extensions say.
    hostedvol::AddFileWithBytes(In("A.ZIP"), EmptyZip(3));
    hostedvol::AddFileWithBytes(In("A.ARJ"), EmptyZip(0));
    hostedvol::AddFile(In("A.TXT"), 1);
  }
  std::string GroupA() const { return Erasing(In("A.ZIP"), "25") + Keeping(In("A.ARJ"), "22"); }
};

TEST_F(HostedContentTest, CopiesHoldingTheSameFilesArePrunedAsBySize) {
  auto r = hostedvol::Run("*.* .zip .arj --same-content");
  EXPECT_EQ(r.Out, "\r\n" + GroupA());
  EXPECT_EQ(r.Err, "");
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(hostedvol::NamesIn(Dir()), (Names{"A.ARJ", "A.TXT"}));
}

// A member that could not be sized or opened is still there: its group is not done
// with, and a later visit prunes it; never is anything erased for it or beside it
// unread.
TEST_F(HostedContentTest, AMemberThatCannotBeReadComesBackOnALaterVisit) {
  for (Service service : {Service::HoldFile, Service::OpenIfUnchanged}) {
    for (int nth = 1; nth <= 2; ++nth) {
      SetUp();
      hostedvol::FailNth(service, nth, false);
      auto r = hostedvol::Run("*.* .zip .arj --same-content");
      SCOPED_TRACE(::testing::Message() << static_cast<int>(service) << " " << nth);
      EXPECT_EQ(hostedvol::NamesIn(Dir()), (Names{"A.ARJ", "A.TXT"}));
      EXPECT_EQ(r.Out.find(GroupA()), r.Out.rfind(GroupA()));  // reported once
      EXPECT_NE(r.Out.find(GroupA()), std::string::npos);
      EXPECT_EQ(r.ExitCode, 0);
    }
  }
}

}  // namespace
}  // namespace kelvora
