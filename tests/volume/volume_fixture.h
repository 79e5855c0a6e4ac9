// A fresh test volume for every test.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "platform/testvol/test_volume.h"
#include "tests/report_lines.h"

namespace kelvora::testing {

class VolumeTest : public ::testing::Test {
 protected:
  void SetUp() override { testvol::Reset(); }
};

}  // namespace kelvora::testing
