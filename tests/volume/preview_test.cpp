#include <gtest/gtest.h>

#include <map>

#include "volume_fixture.h"

namespace kelvora {
namespace {

using testing::VolumeTest;
using Names = std::vector<std::string>;

struct Snapshot {
  Names names;
  std::map<std::string, int> attributes;
  bool operator==(const Snapshot&) const = default;
};

Snapshot Take() {
  Snapshot s;
  s.names = testvol::NamesIn("C:\\");
  for (auto& n : s.names) s.attributes[n] = testvol::AttributesOf("C:\\" + n);
  return s;
}

void MakeDisk() {
  testvol::Reset();
  testvol::AddFile("C:\\A.ZIP", 300, 0x21);  // read-only: a real run clears it
  testvol::AddFile("C:\\A.ARJ", 200);
  testvol::AddFile("C:\\A.RAR", 250);
  testvol::AddFile("C:\\A.TXT", 1);
  testvol::AddFile("C:\\B.ZIP", 50);
  testvol::AddFile("C:\\B.ARJ", 60);
  testvol::AddFile("C:\\C.ZIP", 10, 0x02);
  testvol::AddFile("C:\\C.ARJ", 20);
  testvol::AddFile("C:\\X.A", 100);
  testvol::AddFile("C:\\X.B", 50);
  testvol::AddFile("C:\\X.C", 70);
}

// The preview writes the real run's report, ends as it would, and changes nothing;
// each erased file stays out of later searches, or group A would be reported again.
TEST_F(VolumeTest, PreviewReportsExactlyWhatTheRunDoes) {
  for (const char* tail : {"*.* .zip .arj .rar .a .b .c", "*.zip .zip .arj", "a.txt .arj .zip",
                           "*.* .txt .zip .arj .rar"}) {
    MakeDisk();
    Snapshot before = Take();
    auto preview = testvol::Run(std::string(tail) + " --dry-run");
    EXPECT_EQ(Take(), before) << tail;
    EXPECT_TRUE(testvol::Removed().empty()) << tail;
    auto real = testvol::Run(tail);
    EXPECT_EQ(preview.Out, real.Out) << tail;
    EXPECT_EQ(preview.ExitCode, real.ExitCode) << tail;
    EXPECT_NE(real.Out, "\r\n") << tail;
  }
}

TEST_F(VolumeTest, PreviewArgumentInAnyCaseAndPlace) {
  for (const char* tail : {"*.* --DRY-RUN .zip .arj", "*.* .zip --Dry-Run .arj",
                           "*.* .zip .arj --dry-run --dry-run"}) {
    MakeDisk();
    auto r = testvol::Run(tail);
    EXPECT_EQ(r.ExitCode, 0) << tail;
    EXPECT_NE(r.Out, "\r\n") << tail;
    EXPECT_TRUE(testvol::Removed().empty()) << tail;
  }
  // It is an option, not an argument: a specification alone shows the usage screen.
  EXPECT_EQ(testvol::Run("--dry-run").ExitCode, 0);
  EXPECT_EQ(testvol::Run("*.* --dry-run").ExitCode, 0);
  EXPECT_EQ(testvol::Run("--dry-run *.* .zip .arj").ExitCode, 0);
  EXPECT_TRUE(testvol::Removed().empty());
  // "--dry-runs" is no preview, and no run either.
  EXPECT_EQ(testvol::Run("*.* --dry-runs .zip .arj").ExitCode, 4);
  EXPECT_TRUE(testvol::Removed().empty());
}

TEST_F(VolumeTest, PreviewWouldEndAsIfEveryErasureSucceeded) {
  MakeDisk();
  testvol::RefuseDeletion("C:\\A.ZIP");
  auto preview = testvol::Run("*.* .zip .arj --dry-run");
  EXPECT_EQ(preview.ExitCode, 0);
  EXPECT_EQ(preview.Err, "");
  auto real = testvol::Run("*.* .zip .arj");
  EXPECT_EQ(real.ExitCode, 2);
}

// On DOS the record of simulated erasures is a fixed table: 768 names.
TEST_F(VolumeTest, PreviewTooLargeStopsWithCodeThreeAndChangesNothing) {
  for (int groups : {768, 769}) {
    testvol::Reset();
    testvol::MakeDirectory("C:\\MANY");
    for (int i = 0; i < groups; ++i) {
      std::string base = "C:\\MANY\\F" + std::to_string(i);
      testvol::AddFile(base + ".ZIP", 20);
      testvol::AddFile(base + ".ARJ", 10);
    }
    auto r = testvol::Run("C:\\MANY\\*.* .zip .arj --dry-run");
    EXPECT_TRUE(testvol::Removed().empty());
    EXPECT_EQ(testvol::NamesIn("C:\\MANY").size(), 2u * groups);
    if (groups == 768) {
      EXPECT_EQ(r.ExitCode, 0);
      EXPECT_EQ(r.Err, "");
    } else {
      EXPECT_EQ(r.ExitCode, 3);
      EXPECT_EQ(r.Err, "kelvora: preview too large\r\n");
    }
  }
}

}  // namespace
}  // namespace kelvora
