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
  profile::TextRoom Room = Capacity;
  bool Cut = false;
  char Chars[Capacity];  // no terminating zero; platform calls make their own copy
};

// A BoundedText of any capacity, as the functions below see it.
struct AnyText;

template <uint16_t N>
[[gnu::always_inline]] inline AnyText* Any(BoundedText<N>& t) {
  return reinterpret_cast<AnyText*>(&t);
}
template <uint16_t N>
[[gnu::always_inline]] inline const AnyText* Any(const BoundedText<N>& t) {
  return reinterpret_cast<const AnyText*>(&t);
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
// A literal's length is known when it is compiled.
template <unsigned N>
inline TextView View(const char (&literal)[N]) {
  return TextView{literal, static_cast<uint16_t>(N - 1)};
}
// A buffer is not a literal: its length is not its size.
template <unsigned N>
TextView View(char (&buffer)[N]) = delete;
// Any other zero-terminated text is counted. A template, so that a literal, which
// would convert to a pointer just as well, takes the overload above.
TextView ViewOfZeroTerminated(const char* text);
template <class P>
  requires(__is_same(P, const char*) || __is_same(P, char*))
inline TextView View(P zeroTerminated) {
  return ViewOfZeroTerminated(zeroTerminated);
}

// Appends count characters, fewer if they do not fit (the result is then cut).
void AppendChars(AnyText* t, const char* from, uint16_t count);
// AppendChars for a literal, counted here rather than at every call.
void AppendLiteral(AnyText* t, const char* literal);
// Appends s; a text cut before makes what it is appended to cut too.
void AppendText(AnyText* t, const AnyText* s);
void AssignText(AnyText* t, const AnyText* s);
void AssignChars(AnyText* t, const char* from, uint16_t count);
void AppendCharText(AnyText* t, char c);
void ClearText(AnyText* t);
void AppendRepeated(AnyText* t, char c, uint16_t count);
void UpperCaseText(AnyText* t);
// n in decimal; grouped puts a comma between groups of three digits (1,234,567).
void AppendDecimalText(AnyText* t, profile::WideUnsigned n, bool grouped = false);

// The characters of v from index `from` (0-based) on, at most `count` of them.
TextView Slice(TextView v, uint16_t from, uint16_t count = 0xFFFF);
// Index (0-based) of the first/last c in v, or -1.
int16_t FirstIndexOf(TextView v, char c);
int16_t LastIndexOf(TextView v, char c);
// True when `needle` occurs anywhere in `hay`.
bool Contains(TextView hay, TextView needle);
bool Equal(TextView a, TextView b);
// a to z as A to Z; every other byte, those of the upper half included, as it is.
char UpperCaseOf(char c);
// Equal, with the letters a to z taken as A to Z.
bool EqualFolded(TextView a, TextView b);
// True when v holds "*" or "?": such a name is a pattern to every search.
bool HasWildcard(TextView v);
// The length of the valid UTF-8 sequence at the start of s: 1 for ASCII, 2 to 4
// for the rest, 0 for a byte that starts none (overlong forms, surrogates and
// values past U+10FFFF are not valid) and for an empty s. The one rule for what a
// character is, wherever characters are counted or shown; what a byte outside a
// sequence stands for is the caller's to say.
uint16_t Utf8LengthAt(TextView s);

// The helpers below are always inlined: each is one call to the shared function,
// and a copy per capacity (and per literal length) would cost more than the call.
template <uint16_t N>
[[gnu::always_inline]] inline void Clear(BoundedText<N>& t) {
  ClearText(Any(t));
}
template <uint16_t N, class S>
[[gnu::always_inline]] inline void Append(BoundedText<N>& t, const S& s) {
  TextView v = View(s);
  AppendChars(Any(t), v.Chars, v.Length);
}
template <uint16_t N, uint16_t M>
[[gnu::always_inline]] inline void Append(BoundedText<N>& t, const BoundedText<M>& s) {
  AppendText(Any(t), Any(s));
}
template <uint16_t N, unsigned M>
[[gnu::always_inline]] inline void Append(BoundedText<N>& t, const char (&literal)[M]) {
  AppendLiteral(Any(t), literal);
}
template <uint16_t N, class S>
[[gnu::always_inline]] inline void Assign(BoundedText<N>& t, const S& s) {
  TextView v = View(s);
  AssignChars(Any(t), v.Chars, v.Length);
}
template <uint16_t N, uint16_t M>
[[gnu::always_inline]] inline void Assign(BoundedText<N>& t, const BoundedText<M>& s) {
  AssignText(Any(t), Any(s));
}
template <uint16_t N>
[[gnu::always_inline]] inline void AppendChar(BoundedText<N>& t, char c) {
  AppendCharText(Any(t), c);
}
template <uint16_t N>
[[gnu::always_inline]] inline void UpperCaseInPlace(BoundedText<N>& t) {
  UpperCaseText(Any(t));
}
template <uint16_t N>
[[gnu::always_inline]] inline void AppendDecimal(BoundedText<N>& t, profile::WideUnsigned n) {
  AppendDecimalText(Any(t), n);
}
template <uint16_t N>
inline char LastChar(const BoundedText<N>& t) {
  return t.Length ? t.Chars[t.Length - 1] : '\0';
}

}  // namespace kelvora
