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
  const char* at = tail.Chars;
  const char* end = at + tail.Length;
  for (;;) {
    while (at < end && IsGap(*at)) ++at;
    const char* start = at;
    while (at < end && !IsGap(*at)) ++at;
    // Past the last word the slice is empty.
    if (at == start || --i == 0) {
      Assign(word, TextView{start, static_cast<uint16_t>(at - start)});
      return word;
    }
  }
}

uint16_t WordCountOf(TextView tail) {
  uint16_t count = 0;
  bool inGap = true;
  for (const char *at = tail.Chars, *end = at + tail.Length; at < end; ++at) {
    if (inGap && !IsGap(*at)) ++count;
    inGap = IsGap(*at);
  }
  return count;
}

}  // namespace kelvora
