// The preview on every target: the real run's report and code, and nothing changed.
#include <gtest/gtest.h>

#include "suite_fixture.h"

namespace kelvora {
namespace {

namespace vol = testing::vol;
using testing::Names;
using testing::SuiteTest;
using testing::kDosProgram;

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

// The record of simulated erasures is a fixed table: three quarters of its slots
// (768 names on DOS) fit, and one more stops the preview before anything changes.
// Filling a table of more than a thousand names on the test volume takes minutes,
// so the case is registered where the table is small.
constexpr uint32_t kPreviewFits = profile::kPreviewSlots / 4 * 3;
SUITE_TEST_IF(kPreviewFits <= 1000, SuiteTest, PreviewTooLargeStopsWithCodeThreeAndChangesNothing) {
  for (uint32_t groups : {kPreviewFits, kPreviewFits + 1}) {
    vol::Reset();
    for (uint32_t i = 0; i < groups; ++i) {
      std::string base = "F" + std::to_string(i);
      vol::AddFile(base + ".ZIP", 20);
      vol::AddFile(base + ".ARJ", 10);
    }
    auto r = vol::Run("*.* .zip .arj --dry-run");
    EXPECT_TRUE(vol::Removed().empty());
    EXPECT_EQ(vol::NamesLeft().size(), 2u * groups);
    if (groups == kPreviewFits) {
      EXPECT_EQ(r.ExitCode, 0);
      EXPECT_EQ(r.Err, "");
    } else {
      EXPECT_EQ(r.ExitCode, 3);
      EXPECT_EQ(r.Err, "kelvora: preview too large\r\n");
    }
  }
}

// Two entries of one name (a disk editor's copy) where the first goes for a smaller
// copy of another name: DOS deletes the first entry of the name, and the second is
// then compared like any other member, erased or kept. The preview reports
// exactly what the run does, though it records the name once.
// Nowhere else do two entries hold one name.
SUITE_TEST_IF(kDosProgram, SuiteTest, PreviewMeetsTheSecondEntryOfANameItErased) {
  const std::vector<std::pair<uint32_t, const char*>> orders[] = {
      {{50, "N.ARJ"}, {100, "N.ZIP"}, {500, "N.ZIP"}, {1, "N.TXT"}},
      {{100, "N.ZIP"}, {50, "N.ARJ"}, {500, "N.ZIP"}},
      {{100, "N.ZIP"}, {80, "N.ARJ"}, {10, "N.ZIP"}, {1, "N.TXT"}},
  };
  for (auto& files : orders) {
    std::string real, preview;
    for (const char* extra : {"", " --dry-run"}) {
      vol::Reset();
      for (auto& [size, name] : files) vol::AddFile(name, size);
      auto r = vol::Run(std::string("*.* .zip .arj") + extra);
      EXPECT_EQ(r.ExitCode, 0) << files[1].first << extra;
      EXPECT_EQ(r.Err, "") << files[1].first << extra;
      (*extra ? preview : real) = r.Out;
    }
    EXPECT_EQ(preview, real) << files[1].first;
  }
}

}  // namespace
}  // namespace kelvora
