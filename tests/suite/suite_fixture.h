// A fresh volume for every test of the suite, whichever profile it is built for.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "profile.h"
#include "tests/report_lines.h"
#include "volume.h"

namespace kelvora::testing {

using Names = std::vector<std::string>;

class SuiteTest : public ::testing::Test {
 protected:
  void SetUp() override { vol::Reset(); }
  static std::string In(const std::string& name) { return vol::In(name); }
  static std::string CannotErase(const std::string& name) { return "kelvora: cannot erase " + In(name) + ": "; }
};

}  // namespace kelvora::testing
