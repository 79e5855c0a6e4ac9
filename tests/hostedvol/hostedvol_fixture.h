// A fresh hosted test volume for every test, with one directory, current, to
// prune in; names as the profile writes them.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testvol/hosted_volume.h"
#include "profile.h"
#include "tests/report_lines.h"

namespace kelvora::testing {

inline constexpr bool kWindowsNames = profile::kSeparator == '\\';

class HostedVolumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hostedvol::Reset();
    hostedvol::MakeDirectory(Dir());
    hostedvol::SetCurrentDirectory(Dir());
  }
  static std::string Dir() { return kWindowsNames ? "C:\\D" : "/d"; }
  static std::string In(const std::string& name) { return Dir() + profile::kSeparator + name; }
};

}  // namespace kelvora::testing
