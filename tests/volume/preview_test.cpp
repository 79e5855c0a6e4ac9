#include <gtest/gtest.h>

#include "volume_fixture.h"

namespace kelvora {
namespace {

using testing::VolumeTest;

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

// Two entries of one name (a disk editor's copy) where the first goes for a smaller
// copy of another name: DOS deletes the first entry of the name, and the second is
// then compared like any other member, erased or kept. The preview reports
// exactly what the run does, though it records the name once.
TEST_F(VolumeTest, PreviewMeetsTheSecondEntryOfANameItErased) {
  const std::vector<std::pair<uint32_t, const char*>> orders[] = {
      {{50, "N.ARJ"}, {100, "N.ZIP"}, {500, "N.ZIP"}, {1, "N.TXT"}},
      {{100, "N.ZIP"}, {50, "N.ARJ"}, {500, "N.ZIP"}},
      {{100, "N.ZIP"}, {80, "N.ARJ"}, {10, "N.ZIP"}, {1, "N.TXT"}},
  };
  for (auto& files : orders) {
    std::string real, preview;
    for (const char* extra : {"", " --dry-run"}) {
      testvol::Reset();
      for (auto& [size, name] : files) testvol::AddFile(std::string("C:\\") + name, size);
      auto r = testvol::Run(std::string("*.* .zip .arj") + extra);
      EXPECT_EQ(r.ExitCode, 0) << files[1].first << extra;
      EXPECT_EQ(r.Err, "") << files[1].first << extra;
      (*extra ? preview : real) = r.Out;
    }
    EXPECT_EQ(preview, real) << files[1].first;
  }
}

}  // namespace
}  // namespace kelvora
