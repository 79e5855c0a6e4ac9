// BoundedText: a text with a fixed capacity. An assignment or append that does not
// fit keeps what fits and drops the rest; `Cut` remembers that it happened, so that a
// caller for whom a cut would change the meaning (a directory, say) can refuse it.
// Freestanding: no heap, no library beyond the fixed-width integer types.
#pragma once
#include <stdint.h>

#include "profile.h"

namespace kelvora {

template <uint16_t Capacity>
struct BoundedText {
  uint16_t Length = 0;
  bool Cut = false;
  char Chars[Capacity];  // no terminating zero; platform calls make their own copy
};

// A read-only window on characters: a BoundedText, a literal or part of either.
struct TextView {
  const char* Chars;
  uint16_t Length;
  bool Cut;
};

// Write access to a BoundedText of any capacity, so that the operations below are
// compiled once rather than once per capacity.
struct TextRef {
  char* Chars;
  uint16_t Capacity;
  uint16_t* Length;
  bool* Cut;
};

template <uint16_t N>
inline TextView View(const BoundedText<N>& t) {
  return TextView{t.Chars, t.Length, t.Cut};
}
inline TextView View(TextView v) { return v; }
TextView View(const char* zeroTerminated);
// A literal's length is known when it is compiled.
template <unsigned N>
inline TextView View(const char (&literal)[N]) {
  return TextView{literal, static_cast<uint16_t>(N - 1), false};
}

template <uint16_t N>
inline TextRef Ref(BoundedText<N>& t) {
  return TextRef{t.Chars, N, &t.Length, &t.Cut};
}

void Clear(TextRef t);
void Append(TextRef t, TextView more);
inline void AppendChar(TextRef t, char c) {
  if (*t.Length < t.Capacity) {
    t.Chars[(*t.Length)++] = c;
  } else {
    *t.Cut = true;
  }
}
// The characters of v from index `from` (0-based) on, at most `count` of them.
TextView Slice(TextView v, uint16_t from, uint16_t count = 0xFFFF);
// Index (0-based) of the first/last c in v, or -1.
int32_t FirstIndexOf(TextView v, char c);
int32_t LastIndexOf(TextView v, char c);
// True when `needle` occurs anywhere in `hay`.
bool Contains(TextView hay, TextView needle);
bool Equal(TextView a, TextView b);
void UpperCaseInPlace(TextRef t);
void AppendDecimal(TextRef t, profile::WideUnsigned n);

template <uint16_t N, class S>
inline void Assign(BoundedText<N>& t, const S& s) {
  Clear(Ref(t));
  Append(Ref(t), View(s));
}
template <uint16_t N, class S>
inline void Append(BoundedText<N>& t, const S& s) {
  Append(Ref(t), View(s));
}
template <uint16_t N>
inline void AppendChar(BoundedText<N>& t, char c) {
  AppendChar(Ref(t), c);
}
template <uint16_t N>
inline char LastChar(const BoundedText<N>& t) {
  return t.Length ? t.Chars[t.Length - 1] : '\0';
}

}  // namespace kelvora
