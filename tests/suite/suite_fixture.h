// A fresh volume for every test of the suite, whichever profile it is built for, and
// the registration of a case only on the profiles where it can hold.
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

// Registers Case, a case of Fixture, where it can hold and nowhere else: a case
// that cannot hold on a profile is not one of that profile's tests, so it is not
// listed there as skipped. Its body is compiled on every profile all the same.
template <bool kHolds, class Fixture, class Case>
bool RegisterWhere(const char* fixture, const char* name, const char* file, int line) {
  if constexpr (kHolds)
    ::testing::RegisterTest(fixture, name, nullptr, nullptr, file, line, []() -> Fixture* { return new Case; });
  return kHolds;
}

}  // namespace kelvora::testing

// TEST_F(Fixture, Name) where the constant expression `holds` is true, such as a
// profile flag: the condition stands beside the case it decides.
#define SUITE_TEST_IF(holds, Fixture, Name)                                                            \
  class Fixture##_##Name##_Case : public Fixture {                                                     \
    void TestBody() override;                                                                          \
  };                                                                                                   \
  [[maybe_unused]] const bool Fixture##_##Name##_registered =                                          \
      ::kelvora::testing::RegisterWhere<(holds), Fixture, Fixture##_##Name##_Case>(#Fixture, #Name,    \
                                                                                   __FILE__, __LINE__); \
  void Fixture##_##Name##_Case::TestBody()
