#include "command_tail.h"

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
    if (at == tail.Length) break;
    ++seen;
    while (at < tail.Length && !IsGap(tail.Chars[at])) {
      if (seen == i) AppendChar(word, tail.Chars[at]);
      ++at;
    }
    if (seen == i) break;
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
