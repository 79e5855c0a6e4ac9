#include "text.h"

namespace kelvora {

TextView View(const char* z) {
  uint16_t n = 0;
  while (z[n]) ++n;
  return TextView{z, n, false};
}

void Clear(TextRef t) {
  *t.Length = 0;
  *t.Cut = false;
}

void Append(TextRef t, TextView more) {
  uint16_t room = static_cast<uint16_t>(t.Capacity - *t.Length);
  uint16_t taken = more.Length < room ? more.Length : room;
  if (more.Cut || taken < more.Length) *t.Cut = true;
  __builtin_memcpy(t.Chars + *t.Length, more.Chars, taken);
  *t.Length = static_cast<uint16_t>(*t.Length + taken);
}

TextView Slice(TextView v, uint16_t from, uint16_t count) {
  if (from > v.Length) from = v.Length;
  uint16_t left = v.Length - from;
  return TextView{v.Chars + from, count < left ? count : left, false};
}

int32_t FirstIndexOf(TextView v, char c) {
  for (uint16_t i = 0; i < v.Length; ++i)
    if (v.Chars[i] == c) return i;
  return -1;
}

int32_t LastIndexOf(TextView v, char c) {
  for (uint16_t i = v.Length; i > 0; --i)
    if (v.Chars[i - 1] == c) return i - 1;
  return -1;
}

bool Equal(TextView a, TextView b) {
  if (a.Length != b.Length) return false;
  for (uint16_t i = 0; i < a.Length; ++i)
    if (a.Chars[i] != b.Chars[i]) return false;
  return true;
}

bool Contains(TextView hay, TextView needle) {
  if (needle.Length > hay.Length) return false;
  for (uint16_t i = 0; i + needle.Length <= hay.Length; ++i)
    if (Equal(Slice(hay, i, needle.Length), needle)) return true;
  return false;
}

void UpperCaseInPlace(TextRef t) {
  for (uint16_t i = 0; i < *t.Length; ++i)
    if (t.Chars[i] >= 'a' && t.Chars[i] <= 'z') t.Chars[i] -= 'a' - 'A';
}

void AppendDecimal(TextRef t, profile::WideUnsigned n) {
  char digits[20];
  uint16_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n);
  while (count) AppendChar(t, digits[--count]);
}

}  // namespace kelvora
