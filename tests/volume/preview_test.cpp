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

}  // namespace
}  // namespace kelvora
