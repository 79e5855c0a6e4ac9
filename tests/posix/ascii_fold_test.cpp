// The snapshot's word-at-a-time fold against the plain rule it stands in for.
#include "platform/hosted/ascii_fold.h"

#include <gtest/gtest.h>

#include "common/text.h"

namespace kelvora {
namespace {

uint64_t FoldedByteByByte(uint64_t w) {
  uint64_t out = 0;
  for (int lane = 0; lane < 8; ++lane) {
    char c = static_cast<char>(w >> (8 * lane));
    out |= uint64_t{static_cast<unsigned char>(UpperCaseOf(c))} << (8 * lane);
  }
  return out;
}

// Every ASCII byte in every lane, beside neighbours that are letters, the bytes
// just outside a to z, and others, so that a carry or borrow crossing lanes shows.
TEST(AsciiFold, EqualsUpperCaseOfInEveryLane) {
  const uint8_t neighbours[] = {0x00, '`', 'a', 'z', '{', '@', 'A', 'Z', '[', 0x7F};
  for (uint8_t n : neighbours)
    for (int lane = 0; lane < 8; ++lane)
      for (unsigned b = 0; b < 0x80; ++b) {
        uint64_t w = n * 0x0101010101010101ull;
        w &= ~(uint64_t{0xFF} << (8 * lane));
        w |= uint64_t{b} << (8 * lane);
        ASSERT_EQ(hosted::UpperCaseAsciiWord(w), FoldedByteByByte(w))
            << "byte " << b << " in lane " << lane << " beside " << unsigned{n};
      }
}

}  // namespace
}  // namespace kelvora
