#include "platform/dos/command_tail.h"

namespace kelvora {

namespace {

bool IsGap(char c) { return static_cast<unsigned char>(c) <= 32; }

}  // namespace

LineText WordOf(TextView tail, uint16_t i) {
  LineText word;
  uint16_t seen = 0;
  uint16_t at = 0;
  while (at < tail.Length) {
    while (at < tail.Length && IsGap(tail.Chars[at])) ++at;
    uint16_t start = at;
    while (at < tail.Length && !IsGap(tail.Chars[at])) ++at;
    if (at > start && ++seen == i) {
      Assign(word, TextView{tail.Chars + start, static_cast<uint16_t>(at - start)});
      break;
    }
  }
  return word;
}

uint16_t WordCountOf(TextView tail) {
  uint16_t count = 0;
  for (uint16_t at = 0; at < tail.Length; ++at)
    if (!IsGap(tail.Chars[at]) && (at == 0 || IsGap(tail.Chars[at - 1]))) ++count;
  return count;
}

}  // namespace kelvora
