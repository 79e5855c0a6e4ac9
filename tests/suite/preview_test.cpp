// The preview on every target: the real run's report and code, and nothing changed.
#include <gtest/gtest.h>

#include "suite_fixture.h"

namespace kelvora {
namespace {

namespace vol = testing::vol;
using testing::Names;
using testing::SuiteTest;

struct Look {
  Names names;
  std::vector<uint32_t> attributes;
  bool operator==(const Look&) const = default;
};

Look TakeLook() {
  Look look{vol::NamesLeft(), {}};
  for (auto& name : look.names) look.attributes.push_back(vol::AttributesOf(name));
  return look;
}

void MakeDisk() {
  vol::Reset();
  vol::AddFile("A.ZIP", 300, vol::kReadOnly);  // a real run may clear it
  vol::AddFile("A.ARJ", 200);
  vol::AddFile("A.RAR", 250);
  vol::AddFile("A.TXT", 1);
  vol::AddFile("B.ZIP", 50);
  vol::AddFile("B.ARJ", 60);
  vol::AddFile("C.ZIP", 10, vol::kHidden);
  vol::AddFile("C.ARJ", 20);
  vol::AddFile("X.A", 100);
  vol::AddFile("X.B", 50);
  vol::AddFile("X.C", 70);
}

// The preview writes the real run's report, ends as it would, and changes nothing;
// each erased file stays out of later searches, or group A would be reported again.
TEST_F(SuiteTest, PreviewReportsExactlyWhatTheRunDoes) {
  for (const char* tail : {"*.* .zip .arj .rar .a .b .c", "*.zip .zip .arj", "a.txt .arj .zip",
                           "*.* .txt .zip .arj .rar"}) {
    MakeDisk();
    Look before = TakeLook();
    auto preview = vol::Run(std::string(tail) + " --dry-run");
    EXPECT_EQ(TakeLook(), before) << tail;
    EXPECT_TRUE(vol::Removed().empty()) << tail;
    auto real = vol::Run(tail);
    EXPECT_EQ(preview.Out, real.Out) << tail;
    EXPECT_EQ(preview.ExitCode, real.ExitCode) << tail;
    EXPECT_NE(real.Out, "\r\n") << tail;
  }
}

TEST_F(SuiteTest, PreviewArgumentInAnyCaseAndPlace) {
  for (const char* tail : {"*.* --DRY-RUN .zip .arj", "*.* .zip --Dry-Run .arj", "*.* .zip .arj --dry-run --dry-run",
                           "--dry-run *.* .zip .arj"}) {
    MakeDisk();
    auto r = vol::Run(tail);
    EXPECT_EQ(r.ExitCode, 0) << tail;
    EXPECT_NE(r.Out, "\r\n") << tail;
    EXPECT_TRUE(vol::Removed().empty()) << tail;
  }
  // It is an option, not an argument: without extensions it shows the usage screen.
  EXPECT_EQ(vol::Run("--dry-run").ExitCode, 0);
  EXPECT_EQ(vol::Run("*.* --dry-run").ExitCode, 0);
  EXPECT_TRUE(vol::Removed().empty());
  // "--dry-runs" is no preview, and no run either.
  EXPECT_EQ(vol::Run("*.* --dry-runs .zip .arj").ExitCode, 4);
  EXPECT_TRUE(vol::Removed().empty());
}

TEST_F(SuiteTest, PreviewWouldEndAsIfEveryErasureSucceeded) {
  MakeDisk();
  vol::FailNth(vol::Service::Removal, 1, true);
  auto preview = vol::Run("*.* .zip .arj --dry-run");
  EXPECT_EQ(preview.ExitCode, 0);
  EXPECT_EQ(preview.Err, "");
  auto real = vol::Run("*.* .zip .arj");
  EXPECT_EQ(real.ExitCode, 2);
}

}  // namespace
}  // namespace kelvora
