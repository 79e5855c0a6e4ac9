// --same-content on the volumes: archives held as bytes, and the calls beneath them
// failing. The DOS program reads no archive: there it is an unknown option, and
// nothing is searched or changed.
#include <gtest/gtest.h>

#include "suite_fixture.h"

namespace kelvora {
namespace {

namespace vol = testing::vol;
using testing::Erasing;
using testing::Keeping;
using testing::Names;
using testing::SuiteTest;
using vol::Service;

// An empty ZIP: its end record alone, with a comment of `comment` bytes.
std::string EmptyZip(size_t comment) {
  std::string end("PK\x05\x06", 4);
  end += std::string(16, '\0');
  end += static_cast<char>(comment);
  end += '\0';
  return end + std::string(comment, 'c');
}

class SameContentTest : public SuiteTest {
 protected:
  void SetUp() override {
    SuiteTest::SetUp();
    // Two copies of one (empty) archive, whatever their extensions say.
    vol::AddFileWithBytes("A.ZIP", EmptyZip(3));
    vol::AddFileWithBytes("A.ARJ", EmptyZip(0));
    vol::AddFile("A.TXT", 1);
  }
  static std::string GroupA() { return Erasing(In("A.ZIP"), "25") + Keeping(In("A.ARJ"), "22"); }
  // Where no archive is read the option is refused, and nothing is changed.
  static bool Refused(const vol::RunResult& r) {
    if constexpr (profile::kReadsArchives) return false;
    EXPECT_EQ(r.ExitCode, 4);
    EXPECT_EQ(r.Err.rfind("kelvora: unknown option --same-content; nothing was changed", 0), 0u) << r.Err;
    EXPECT_TRUE(vol::Removed().empty());
    EXPECT_EQ(vol::NamesLeft(), (Names{"A.ZIP", "A.ARJ", "A.TXT"}));
    return true;
  }
};

TEST_F(SameContentTest, CopiesHoldingTheSameFilesArePrunedAsBySize) {
  auto r = vol::Run("*.* .zip .arj --same-content");
  if (Refused(r)) return;
  EXPECT_EQ(r.Out, "\r\n" + GroupA());
  EXPECT_EQ(r.Err, "");
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(vol::NamesLeft(), (Names{"A.ARJ", "A.TXT"}));
}

// A member that could not be sized or opened is still there: its group is not done
// with, and a later visit prunes it; never is anything erased for it or beside it
// unread.
TEST_F(SameContentTest, AMemberThatCannotBeReadComesBackOnALaterVisit) {
  for (Service service : {Service::Hold, Service::Open}) {
    for (int nth = 1; nth <= 2; ++nth) {
      SetUp();
      vol::FailNth(service, nth, false);
      auto r = vol::Run("*.* .zip .arj --same-content");
      SCOPED_TRACE(::testing::Message() << static_cast<int>(service) << " " << nth);
      if (Refused(r)) continue;
      EXPECT_EQ(vol::NamesLeft(), (Names{"A.ARJ", "A.TXT"}));
      EXPECT_EQ(r.Out.find(GroupA()), r.Out.rfind(GroupA()));  // reported once
      EXPECT_NE(r.Out.find(GroupA()), std::string::npos);
      EXPECT_EQ(r.ExitCode, 0);
    }
  }
}

}  // namespace
}  // namespace kelvora
