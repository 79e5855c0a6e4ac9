// The words of a DOS command tail: shared by the DOS program and the test volume.
// Leaves out quoting, which DOS does not have. Written for size, not speed: a tail
// holds at most 126 bytes, so a word is found by reading the tail from its start.
#include "platform/dos/command_tail.h"

namespace kelvora {

namespace {

bool IsGap(char c) { return static_cast<unsigned char>(c) <= 32; }

}  // namespace

LineText WordOf(TextView tail, uint16_t i) {
  LineText word;
  uint16_t at = 0;
  for (;;) {
    while (at < tail.Length && IsGap(tail.Chars[at])) ++at;
    uint16_t start = at;
    while (at < tail.Length && !IsGap(tail.Chars[at])) ++at;
    // Past the last word the slice is empty.
    if (at == start || --i == 0) {
      Assign(word, TextView{tail.Chars + start, static_cast<uint16_t>(at - start)});
      return word;
    }
  }
}

uint16_t WordCountOf(TextView tail) {
  uint16_t count = 0;
  for (uint16_t at = 0; at < tail.Length; ++at)
    if (!IsGap(tail.Chars[at]) && (at == 0 || IsGap(tail.Chars[at - 1]))) ++count;
  return count;
}

}  // namespace kelvora
