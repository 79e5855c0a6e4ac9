// Archives made by the real archivers for the readers' tests, and lsar's listing
// of them to hold each reader's listing against.
#pragma once
#include <string>
#include <vector>

#include "memory_archive.h"

namespace kelvora::testing {

// A fresh directory for this test binary's archives; removed at exit.
std::string FixtureDir();
// Runs a shell command in FixtureDir(); its exit status.
int RunIn(const std::string& command);
void WriteFixtureFile(const std::string& relative, const std::string& content);
// True when every tool is on PATH. Where KELVORA_REQUIRE_ARCHIVERS is set, a missing
// one fails the test instead.
bool HaveTools(const std::vector<std::string>& tools);
// lsar's listing of an archive in FixtureDir(): files only, with the check lsar
// names for the format; empty with ok false when lsar fails or reports an error.
std::vector<EntryFacts> LsarEntries(const std::string& relative, bool& ok);
// The reader's listing of a file in FixtureDir().
archive::Listing ListingOfFixture(const std::string& relative);

// Archives written byte by byte, little-endian as every format here is.
using Bytes = std::vector<uint8_t>;
// The bytes of a file in FixtureDir().
inline Bytes Fixture(const std::string& relative) { return ReadWholeFile(FixtureDir() + "/" + relative); }
inline void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
inline void Put64(Bytes& b, uint64_t v) {
  Put32(b, static_cast<uint32_t>(v));
  Put32(b, static_cast<uint32_t>(v >> 32));
}

}  // namespace kelvora::testing

// Skips the test, with the reason, unless the archivers it needs are here.
#define KELVORA_NEED_TOOLS(...)                                          \
  do {                                                                   \
    if (!::kelvora::testing::HaveTools({__VA_ARGS__})) GTEST_SKIP() << "archivers missing"; \
  } while (0)
