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

// What only the DOS program has, which no profile flag names since it lives in the
// DOS platform layer: failures named by DOS's own numbers ("DOS error 5") and a
// command tail. The DOS profile is the one that cuts long names to 8.3.
inline constexpr bool kDosProgram = profile::kCutsLongNames;
// Names folded beyond ASCII, as Windows folds them: a system whose names compare
// without regard to case and are Unicode text.
inline constexpr bool kFoldsBeyondAscii = profile::kNamesMayHaveTwins && profile::kTextIsUtf8;

// A name as the system stores it: upper-cased where it upper-cases paths.
inline std::string Stored(std::string name) {
  if (profile::kUpperCasesPaths)
    for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return name;
}

class SuiteTest : public ::testing::Test {
 protected:
  void SetUp() override { vol::Reset(); }
  static std::string In(const std::string& name) { return vol::In(name); }
  static std::string CannotErase(const std::string& name) { return "kelvora: cannot erase " + In(name) + ": "; }
};

}  // namespace kelvora::testing
