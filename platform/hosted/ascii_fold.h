// Upper-casing a to z eight bytes at a time, for the snapshot's hash of every name
// it lists: byte for byte the rule of UpperCaseOf (common/text.h), for words that
// hold no byte beyond ASCII. Kept beside the plain rule because the snapshot
// hashes every listed name, most of them all of ASCII.
#pragma once
#include <stdint.h>

namespace kelvora::hosted {

// The high bit of every byte: a word with any of them set is not all of ASCII.
inline constexpr uint64_t kHighBits = 0x8080808080808080ull;

// w with each byte from 'a' to 'z' made 'A' to 'Z'; no byte of w may be above 0x7F.
inline uint64_t UpperCaseAsciiWord(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  // A byte from 'a' to 'z' gets its high bit from the first sum and not from the
  // second; no carry crosses bytes, since no byte is above 0x7F.
  uint64_t fromA = w + (0x80 - 'a') * kOnes, pastZ = w + (0x80 - 'z' - 1) * kOnes;
  return w ^ (((fromA & ~pastZ) & kHighBits) >> 2);
}

}  // namespace kelvora::hosted
