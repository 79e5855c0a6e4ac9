/*
 * Builds texts in fixed-size buffers, and compares, searches and slices them through views.
 * FieldsOf turns a pointer to a text of any capacity into access to its fields, and the writing
 * functions work on those. Appends and assignments end in AppendChars, which alone copies blocks
 * and keeps them within the capacity; AppendRepeated checks each character itself. A cut mark
 * stays until the text is cleared, so a caller can append several times and test it once at the
 * end. Views own nothing and last only as long as the characters they point to.
 */
#include "text.h"

#include <stddef.h>

namespace kelvora {

namespace {

// The fields of any BoundedText, found at the places every capacity shares.
using Sample = BoundedText<1>;
static_assert(offsetof(BoundedText<255>, Chars) == offsetof(Sample, Chars) &&
              offsetof(BoundedText<8>, Cut) == offsetof(Sample, Cut) &&
              offsetof(BoundedText<67>, Room) == offsetof(Sample, Room),
              "every capacity lays its fields out alike");

// Length and Cut are references, so writing them changes the text itself; Room is a copy, as a
// capacity stays fixed.
struct Fields {
  uint16_t& Length;
  uint16_t Room;
  bool& Cut;
  char* Chars;
};

Fields FieldsOf(AnyText* t) {
  char* base = reinterpret_cast<char*>(t);
  return Fields{*reinterpret_cast<uint16_t*>(base + offsetof(Sample, Length)),
                *reinterpret_cast<profile::TextRoom*>(base + offsetof(Sample, Room)),
                *reinterpret_cast<bool*>(base + offsetof(Sample, Cut)),
                base + offsetof(Sample, Chars)};
}

Fields FieldsOf(const AnyText* t) { return FieldsOf(const_cast<AnyText*>(t)); }

}  // namespace

TextView ViewOfZeroTerminated(const char* z) {
  uint16_t n = 0;
  while (z[n]) ++n;
  return TextView{z, n};
}

void ClearText(AnyText* t) {
  Fields f = FieldsOf(t);
  f.Length = 0;
  f.Cut = false;
}

void AppendChars(AnyText* t, const char* from, uint16_t count) {
  Fields f = FieldsOf(t);
  // Length never exceeds Room, so this cannot wrap. With Room 8, Length 6 and count 5, two
  // characters are taken, Cut is set and Length becomes 8.
  uint16_t room = static_cast<uint16_t>(f.Room - f.Length);
  uint16_t taken = count < room ? count : room;
  if (taken < count) f.Cut = true;
  __builtin_memcpy(f.Chars + f.Length, from, taken);
  f.Length = static_cast<uint16_t>(f.Length + taken);
}

void AppendLiteral(AnyText* t, const char* literal) {
  TextView v = ViewOfZeroTerminated(literal);
  AppendChars(t, v.Chars, v.Length);
}

void AppendText(AnyText* t, const AnyText* s) {
  Fields from = FieldsOf(s);
  AppendChars(t, from.Chars, from.Length);
  if (from.Cut) FieldsOf(t).Cut = true;
}

// s must be another text than t: clearing comes first and would leave nothing to append.
void AssignText(AnyText* t, const AnyText* s) {
  ClearText(t);
  AppendText(t, s);
}

void AssignChars(AnyText* t, const char* from, uint16_t count) {
  ClearText(t);
  AppendChars(t, from, count);
}

void AppendCharText(AnyText* t, char c) { AppendChars(t, &c, 1); }

void AppendRepeated(AnyText* t, char c, uint16_t count) {
  Fields f = FieldsOf(t);
  while (count--) {
    // Tested before each write, so a text filled exactly to its capacity is not cut.
    if (f.Length == f.Room) {
      f.Cut = true;
      return;
    }
    f.Chars[f.Length++] = c;
  }
}

void UpperCaseText(AnyText* t) {
  Fields f = FieldsOf(t);
  for (char *c = f.Chars, *end = c + f.Length; c < end; ++c) *c = UpperCaseOf(*c);
}

void AppendDecimalText(AnyText* t, profile::WideUnsigned n, bool grouped) {
  // Written from the right, so a comma goes in as each group of three fills up.
  char digits[27];  // 20 digits of 64 bits and 6 commas, with room to spare
  uint16_t at = sizeof digits;
  uint16_t inGroup = 0;
  // The body runs once even for 0, which gives "0". A comma is written only when another digit
  // follows: 1234567 puts down 765, a comma, 432, a comma, then 1, while 123 gets none.
  do {
    if (grouped && inGroup == 3) {
      digits[--at] = ',';
      inGroup = 0;
    }
    digits[--at] = static_cast<char>('0' + n % 10);
    n /= 10;
    ++inGroup;
  } while (n);
  AppendChars(t, digits + at, static_cast<uint16_t>(sizeof digits - at));
}

TextView Slice(TextView v, uint16_t from, uint16_t count) {
  // Without this a start past the end would make the subtraction below wrap; now it gives an empty
  // view.
  if (from > v.Length) from = v.Length;
  uint16_t left = v.Length - from;
  return TextView{v.Chars + from, count < left ? count : left};
}

int16_t FirstIndexOf(TextView v, char c) {
  for (uint16_t i = 0; i < v.Length; ++i)
    if (v.Chars[i] == c) return i;
  return -1;
}

int16_t LastIndexOf(TextView v, char c) {
  // i stands one past the character tested, so the unsigned count can stop at 0.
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

char UpperCaseOf(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool EqualFolded(TextView a, TextView b) {
  if (a.Length != b.Length) return false;
  for (uint16_t i = 0; i < a.Length; ++i)
    if (UpperCaseOf(a.Chars[i]) != UpperCaseOf(b.Chars[i])) return false;
  return true;
}

bool HasWildcard(TextView v) {
  for (uint16_t i = 0; i < v.Length; ++i)
    if (v.Chars[i] == '*' || v.Chars[i] == '?') return true;
  return false;
}

// An empty needle is found in every text, an empty one included.
bool Contains(TextView hay, TextView needle) {
  if (needle.Length > hay.Length) return false;
  for (uint16_t i = 0; i + needle.Length <= hay.Length; ++i)
    if (Equal(Slice(hay, i, needle.Length), needle)) return true;
  return false;
}

namespace {
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }
}  // namespace

uint16_t Utf8LengthAt(TextView s) {
  if (s.Length == 0) return 0;
  unsigned char c = static_cast<unsigned char>(s.Chars[0]);
  if (c < 0x80) return 1;
  uint16_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
  // Refuses stray continuation bytes, the leads C0 and C1 (always overlong) and those past F4; the
  // length test keeps the reads below inside s.
  if (c < 0xC2 || c > 0xF4 || s.Length < n) return 0;
  for (uint16_t i = 1; i < n; ++i)
    if (!IsContinuation(static_cast<unsigned char>(s.Chars[i]))) return 0;
  unsigned char second = static_cast<unsigned char>(s.Chars[1]);
  // Some leads allow only part of the second byte's range: E0 80 would be overlong, ED A0 a
  // surrogate, F4 90 past U+10FFFF.
  if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second > 0x9F) ||
      (c == 0xF0 && second < 0x90) || (c == 0xF4 && second > 0x8F))
    return 0;
  return n;
}

}  // namespace kelvora
