// ZIP method 6, implode, as PKWARE's APPNOTE describes it: a 4 KB or 8 KB sliding
// window (general purpose bit 1), two or three Shannon-Fano trees (bit 2: the
// literal tree, and with it a shortest match of 3 instead of 2), each tree stored
// as runs of (count, bit length) and its codes made by the note's own construction.
//
// Leaves out: nothing of the method. Codes are decoded a bit at a time: implode is
// rare enough that clarity wins over a table here.
// Assumes: the trees and codes are hostile. A tree that does not give exactly its
// 256 or 64 values, or whose construction overflows or makes one code the start of
// another, is damage; so is a bit string no code has. Distances before the start
// read zeros, as the note says they do. The stream has no end code: it ends at
// Limit, a match running past Limit is kTooLong, and packed bytes running out first
// is a cut.
#include "decode.h"

namespace kelvora::archive {

namespace {

constexpr uint32_t kWindow = 8192;
constexpr uint32_t kMaxBits = 16;

struct Tree {
  uint16_t Values;                 // 256 or 64
  uint16_t Count[kMaxBits + 1];    // codes of each length
  uint16_t Start[kMaxBits + 1];    // where that length's values begin in Sorted
  uint32_t Lowest[kMaxBits + 1];   // the smallest code of that length
  uint8_t Length[256];
  uint8_t Sorted[256];             // values by length, then by value
};

struct State {
  Tree Literals, Lengths, Distances;
  uint8_t Window[kWindow];
};

using Bits = LowBits;

// Reads a stored tree and makes its codes; false when it is no tree.
bool ReadTree(PackedSource& src, Bits& b, Tree& t, uint32_t values) {
  t.Values = static_cast<uint16_t>(values);
  uint32_t bytes = TakeLowBits(src, b, 8) + 1;
  uint32_t filled = 0;
  for (uint32_t i = 0; i < bytes; ++i) {
    uint32_t v = TakeLowBits(src, b, 8);
    uint32_t count = (v >> 4) + 1;
    uint32_t length = (v & 15) + 1;
    if (count > values - filled) return false;
    while (count-- > 0) t.Length[filled++] = static_cast<uint8_t>(length);
  }
  if (filled != values) return false;
  for (uint32_t len = 0; len <= kMaxBits; ++len) t.Count[len] = 0;
  for (uint32_t v = 0; v < values; ++v) ++t.Count[t.Length[v]];
  uint32_t at = 0;
  for (uint32_t len = 1; len <= kMaxBits; ++len) {
    t.Start[len] = static_cast<uint16_t>(at);
    at += t.Count[len];
  }
  uint16_t next[kMaxBits + 1];
  for (uint32_t len = 1; len <= kMaxBits; ++len) next[len] = t.Start[len];
  for (uint32_t v = 0; v < values; ++v) t.Sorted[next[t.Length[v]]++] = static_cast<uint8_t>(v);
  // The note's construction, from the longest code (code 0) up: each code adds
  // the step of the length before it. Codes of one length are then a run from
  // Lowest, the last value in Sorted order taking the lowest. A code must start
  // on a whole step of its own length (else it begins with a longer one) and the
  // last must end within 16 bits.
  uint32_t code = 0;
  uint32_t step = 0;
  for (uint32_t len = kMaxBits; len >= 1; --len) {
    if (t.Count[len] == 0) continue;
    code += step;
    step = 1u << (kMaxBits - len);
    if (code % step != 0) return false;
    t.Lowest[len] = code >> (kMaxBits - len);
    code += step * (t.Count[len] - 1);
    if (code >= (1u << kMaxBits)) return false;
  }
  return true;
}

// The next value coded with t; false when no code matches.
bool Decode(PackedSource& src, Bits& b, const Tree& t, uint32_t& value) {
  uint32_t code = 0;
  for (uint32_t len = 1; len <= kMaxBits; ++len) {
    code = (code << 1) | TakeLowBits(src, b, 1);
    uint32_t n = t.Count[len];
    if (n > 0 && code >= t.Lowest[len] && code - t.Lowest[len] < n) {
      value = t.Sorted[t.Start[len] + n - 1 - (code - t.Lowest[len])];
      return true;
    }
  }
  return false;
}

struct Output {
  State& S;
  DecodedSink& Sink;
  uint32_t At;
  uint64_t Remaining;
};

inline void Put(Output& o, uint8_t byte) {
  o.S.Window[o.At++] = byte;
  if (o.At == kWindow) {
    Emit(o.Sink, o.S.Window, kWindow);
    o.At = 0;
  }
}

DecodeStatus Run(PackedSource& src, Output& o, uint16_t flags) {
  State& s = o.S;
  Bits b{0, 0, 0};
  bool bigWindow = (flags & 2) != 0;
  bool literalTree = (flags & 4) != 0;
  bool trees = (!literalTree || ReadTree(src, b, s.Literals, 256)) && ReadTree(src, b, s.Lengths, 64) &&
               ReadTree(src, b, s.Distances, 64);
  if (TookPhantom(b)) return StatusOfSpentSource(src);
  if (!trees) return DecodeStatus::kDamaged;
  uint32_t shortest = literalTree ? 3 : 2;
  uint32_t lowBits = bigWindow ? 7 : 6;
  while (o.Remaining > 0) {
    bool literal = TakeLowBits(src, b, 1) != 0;
    uint32_t value = 0;
    bool known = true;
    uint32_t distance = 0;
    uint32_t length = 0;
    if (literal) {
      if (literalTree) known = Decode(src, b, s.Literals, value);
      else value = TakeLowBits(src, b, 8);
    } else {
      distance = TakeLowBits(src, b, lowBits);
      known = Decode(src, b, s.Distances, value);
      distance |= value << lowBits;
      known = known && Decode(src, b, s.Lengths, length);
      length += shortest;
      if (known && length == 63 + shortest) length += TakeLowBits(src, b, 8);
    }
    if (TookPhantom(b)) return StatusOfSpentSource(src);
    if (!known) return DecodeStatus::kDamaged;
    if (literal) {
      Put(o, static_cast<uint8_t>(value));
      --o.Remaining;
      continue;
    }
    bool tooLong = length > o.Remaining;
    if (tooLong) length = static_cast<uint32_t>(o.Remaining) + 1;
    // The window starts as zeros, which is what a distance before the start reads.
    uint32_t from = (o.At + kWindow - distance - 1) % kWindow;
    for (uint32_t i = 0; i < length; ++i) {
      Put(o, s.Window[from]);
      from = (from + 1) % kWindow;
    }
    if (tooLong) return DecodeStatus::kTooLong;
    o.Remaining -= length;
  }
  return DecodeStatus::kDone;
}

}  // namespace

uint32_t ExplodeWorkspaceBytes() { return static_cast<uint32_t>(sizeof(State)) + alignof(State); }

DecodeStatus Explode(PackedSource& src, DecodedSink& sink, Workspace work, uint16_t flags) {
  if (work.Length < ExplodeWorkspaceBytes()) return DecodeStatus::kWindowTooLarge;
  uintptr_t at = reinterpret_cast<uintptr_t>(work.Bytes);
  State& s = *reinterpret_cast<State*>((at + alignof(State) - 1) & ~static_cast<uintptr_t>(alignof(State) - 1));
  for (uint32_t i = 0; i < kWindow; ++i) s.Window[i] = 0;
  Output o{s, sink, 0, sink.Limit - sink.Written};
  DecodeStatus status = Run(src, o, flags);
  // What was made goes to the sink whatever the ending; past Limit, Emit stops it.
  Emit(sink, s.Window, o.At);
  return status;
}

}  // namespace kelvora::archive
