// ZIP method 1, shrink, as PKWARE's APPNOTE describes it: LZW whose codes, read
// low bit first, start at 9 bits and grow by one at the code pair 256,1 (never on
// their own) up to 13; the pair 256,2 frees every code that no other code extends,
// and freed codes are used again lowest first.
//
// Leaves out: nothing of the method; the entry's CRC is the sink's to check.
// Assumes: the codes are hostile. A code that names a free entry (other than the
// one it makes itself), a code size past 13, an unknown control code, and a chain
// of entries longer than the table can hold are damage; the stream has no end
// code, so it ends at Limit, and running out of packed bytes first is a cut.
#include "decode.h"

namespace kelvora::archive {

namespace {

constexpr uint32_t kCodes = 8192;      // 13 bits
constexpr uint32_t kControl = 256;
constexpr uint32_t kFirstFree = 257;
constexpr uint32_t kOutBytes = 16384;

struct Table {
  uint16_t Parent[kCodes];   // the code this one extends
  uint8_t Last[kCodes];      // the byte it adds
  uint8_t InUse[kCodes];
  uint8_t Extended[kCodes];  // scratch of the partial clearing
  uint8_t Chain[kCodes];     // one code's bytes, last first
  uint8_t Out[kOutBytes];
};

using Bits = LowBits;

// Frees every code above the literals that no code in use extends.
void ClearLeaves(Table& t) {
  for (uint32_t c = kFirstFree; c < kCodes; ++c) t.Extended[c] = 0;
  for (uint32_t c = kFirstFree; c < kCodes; ++c) {
    if (t.InUse[c] && t.Parent[c] >= kFirstFree) t.Extended[t.Parent[c]] = 1;
  }
  for (uint32_t c = kFirstFree; c < kCodes; ++c) {
    if (!t.Extended[c]) t.InUse[c] = 0;
  }
}

uint32_t NextFree(const Table& t, uint32_t from) {
  while (from < kCodes && t.InUse[from]) ++from;
  return from;
}

// Writes code's bytes into Chain, ending at its end; their count, or 0 when the
// chain loops or runs longer than any the table can make.
uint32_t Spell(Table& t, uint32_t code) {
  uint32_t at = kCodes;
  while (code >= kFirstFree) {
    if (at == 1) return 0;
    t.Chain[--at] = t.Last[code];
    code = t.Parent[code];
  }
  t.Chain[--at] = static_cast<uint8_t>(code);
  return kCodes - at;
}

// The literal code's chain ends in; past 255 when the chain loops.
uint32_t Root(const Table& t, uint32_t code) {
  for (uint32_t steps = 0; code >= kFirstFree; ++steps) {
    if (steps == kCodes) return kCodes;
    code = t.Parent[code];
  }
  return code;
}

struct Output {
  Table& T;
  DecodedSink& Sink;
  uint32_t Used;
  uint64_t Remaining;
};

void Flush(Output& o) {
  Emit(o.Sink, o.T.Out, o.Used);
  o.Used = 0;
}

// False when the bytes pass Limit (those up to it are handed on).
bool Put(Output& o, const uint8_t* bytes, uint32_t n) {
  if (kOutBytes - o.Used < n) Flush(o);
  __builtin_memcpy(o.T.Out + o.Used, bytes, n);
  o.Used += n;
  if (n > o.Remaining) {
    o.Remaining = 0;
    return false;
  }
  o.Remaining -= n;
  return true;
}

DecodeStatus Run(PackedSource& src, Output& o) {
  Table& t = o.T;
  Bits b{0, 0, 0};
  uint32_t bits = 9;
  uint32_t free = kFirstFree;
  uint32_t previous = kCodes;   // none yet
  while (o.Remaining > 0) {
    uint32_t code = TakeLowBits(src, b, bits);
    if (TookPhantom(b)) return StatusOfSpentSource(src);
    if (code == kControl) {
      uint32_t what = TakeLowBits(src, b, bits);
      if (TookPhantom(b)) return StatusOfSpentSource(src);
      if (what == 1 && bits < 13) {
        ++bits;
      } else if (what == 2) {
        ClearLeaves(t);
        free = NextFree(t, kFirstFree);
      } else {
        return DecodeStatus::kDamaged;
      }
      continue;
    }
    if (previous == kCodes) {
      if (code > 255) return DecodeStatus::kDamaged;
      uint8_t byte = static_cast<uint8_t>(code);
      if (!Put(o, &byte, 1)) return DecodeStatus::kTooLong;
      previous = code;
      continue;
    }
    // The entry this code makes extends the previous code by the first byte of
    // this one; it goes in before this code is spelled, since this code may be
    // that very entry or (once a clear has freed an entry and this one reuses it)
    // run through it. Its first byte is the root of its chain either way.
    if (free < kCodes) {
      t.Parent[free] = static_cast<uint16_t>(previous);
      t.InUse[free] = 1;
    }
    if (code > 255 && !t.InUse[code]) return DecodeStatus::kDamaged;
    uint32_t root = Root(t, code);
    if (root > 255) return DecodeStatus::kDamaged;
    if (free < kCodes) {
      t.Last[free] = static_cast<uint8_t>(root);
      free = NextFree(t, free + 1);
    }
    uint32_t length = Spell(t, code);
    if (length == 0) return DecodeStatus::kDamaged;
    if (!Put(o, t.Chain + kCodes - length, length)) return DecodeStatus::kTooLong;
    previous = code;
  }
  return DecodeStatus::kDone;
}

}  // namespace

uint32_t UnshrinkWorkspaceBytes() { return static_cast<uint32_t>(sizeof(Table)) + alignof(Table); }

DecodeStatus Unshrink(PackedSource& src, DecodedSink& sink, Workspace work) {
  if (work.Length < UnshrinkWorkspaceBytes()) return DecodeStatus::kWindowTooLarge;
  uintptr_t at = reinterpret_cast<uintptr_t>(work.Bytes);
  Table& t = *reinterpret_cast<Table*>((at + alignof(Table) - 1) & ~static_cast<uintptr_t>(alignof(Table) - 1));
  for (uint32_t c = 0; c < kCodes; ++c) {
    t.Parent[c] = 0;
    t.Last[c] = 0;
    t.InUse[c] = c < 256;
  }
  Output o{t, sink, 0, sink.Limit - sink.Written};
  DecodeStatus s = Run(src, o);
  Flush(o);
  return s;
}

}  // namespace kelvora::archive
