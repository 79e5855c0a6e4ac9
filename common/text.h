// BoundedText: a text with a fixed capacity. An assignment or append that does not
// fit keeps what fits and drops the rest; `Cut` remembers that it happened, so that a
// caller for whom a cut would change the meaning (a directory, say) can refuse it.
// Freestanding: no heap, no library beyond the fixed-width integer types.
#pragma once
#include <stdint.h>

#include "profile.h"

namespace kelvora {

// Every capacity has the same fields at the same places, its capacity among them,
// so that one compiled function serves texts of every size (a DOS program has no
// room for a copy per size) and is handed a single pointer.
template <uint16_t Capacity>
struct BoundedText {
  uint16_t Length = 0;
  uint16_t Room = Capacity;
  bool Cut = false;
  char Chars[Capacity];  // no terminating zero; platform calls make their own copy
};

// A BoundedText of any capacity, as the functions below see it.
struct AnyText;

template <uint16_t N>
inline AnyText* Any(BoundedText<N>& t) {
  return reinterpret_cast<AnyText*>(&t);
}

// A read-only window on characters: a BoundedText, a literal or part of either.
// Two words, so that it travels in registers; a cut travels with BoundedTexts only.
struct TextView {
  const char* Chars;
  uint16_t Length;
};

template <uint16_t N>
inline TextView View(const BoundedText<N>& t) {
  return TextView{t.Chars, t.Length};
}
inline TextView View(TextView v) { return v; }
TextView View(const char* zeroTerminated);
// A literal's length is known when it is compiled.
template <unsigned N>
inline TextView View(const char (&literal)[N]) {
  return TextView{literal, static_cast<uint16_t>(N - 1)};
}

// Appends count characters (fewer if they do not fit); cut marks the result cut.
void AppendChars(AnyText* t, const char* from, uint16_t count, bool cut);
void ClearText(AnyText* t);
void AppendRepeated(AnyText* t, char c, uint16_t count);
void UpperCaseText(AnyText* t);
void AppendDecimalText(AnyText* t, profile::WideUnsigned n);

// The characters of v from index `from` (0-based) on, at most `count` of them.
TextView Slice(TextView v, uint16_t from, uint16_t count = 0xFFFF);
// Index (0-based) of the first/last c in v, or -1.
int32_t FirstIndexOf(TextView v, char c);
int32_t LastIndexOf(TextView v, char c);
// True when `needle` occurs anywhere in `hay`.
bool Contains(TextView hay, TextView needle);
bool Equal(TextView a, TextView b);
// Equal, with the letters a to z taken as A to Z.
bool EqualFolded(TextView a, TextView b);
// True when v holds "*" or "?": such a name is a pattern to every search.
bool HasWildcard(TextView v);

template <uint16_t N>
inline void Clear(BoundedText<N>& t) {
  ClearText(Any(t));
}
template <uint16_t N, class S>
inline void Append(BoundedText<N>& t, const S& s) {
  TextView v = View(s);
  AppendChars(Any(t), v.Chars, v.Length, false);
}
// A text cut before makes what it is appended to cut too.
template <uint16_t N, uint16_t M>
inline void Append(BoundedText<N>& t, const BoundedText<M>& s) {
  AppendChars(Any(t), s.Chars, s.Length, s.Cut);
}
template <uint16_t N, class S>
inline void Assign(BoundedText<N>& t, const S& s) {
  ClearText(Any(t));
  Append(t, s);
}
template <uint16_t N>
inline void AppendChar(BoundedText<N>& t, char c) {
  if (t.Length < N) {
    t.Chars[t.Length++] = c;
  } else {
    t.Cut = true;
  }
}
template <uint16_t N>
inline void UpperCaseInPlace(BoundedText<N>& t) {
  UpperCaseText(Any(t));
}
template <uint16_t N>
inline void AppendDecimal(BoundedText<N>& t, profile::WideUnsigned n) {
  AppendDecimalText(Any(t), n);
}
template <uint16_t N>
inline char LastChar(const BoundedText<N>& t) {
  return t.Length ? t.Chars[t.Length - 1] : '\0';
}

}  // namespace kelvora
