// Helpers for tests on the test volume: a fresh volume per test, and short ways to
// write the report lines the program is expected to produce.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "platform/testvol/test_volume.h"

namespace kelvora::testing {

class VolumeTest : public ::testing::Test {
 protected:
  void SetUp() override { testvol::Reset(); }
};

// One report line, laid out in columns as the program writes it.
inline std::string Line(const std::string& verb, const std::string& name, const std::string& size) {
  std::string line = verb + ": " + name;
  while (line.size() < 9 + 40) line += ' ';
  std::string field = size;
  while (field.size() < 9) field = " " + field;
  return line + field + " bytes\r\n";
}
inline std::string Erasing(const std::string& name, const std::string& size) {
  return Line("Erasing", name, size);
}
inline std::string Keeping(const std::string& name, const std::string& size) {
  return Line("Keeping", name, size) + "\r\n";
}

}  // namespace kelvora::testing
