// Deflate (ZIP method 8) and Deflate64 (method 9), as RFC 1951 describes the
// first and PKWARE's notes the second: a 64 KB window, length code 285 taking 16
// extra bits over a base of 3, and distance codes 30 and 31 (14 extra bits each).
//
// Leaves out: the zlib and gzip wrappers (ZIP stores the raw stream) and preset
// dictionaries. A whole packed byte left after the final block is kTooLong, as for
// every decoder here: the entry's packed range must be its stream.
// Assumes: the stream is hostile. Every code set is checked as RFC 1951 allows it
// (none over-subscribed; none incomplete but a lone code of one bit), every
// distance against the bytes made so far, every length against the sink's Limit,
// and the packed bytes are read only through the PackedSource.
//
// Speed: codes are looked up in tables (a 10-bit first level for literals and
// lengths, 8 bits for distances, a second level under a prefix for the longer
// codes), bits come through a 64-bit buffer filled eight bytes at a time, and
// matches are copied eight bytes at a step where they do not overlap closer than
// that. The window is a ring handed to the sink whole each time it fills.
#include "decode.h"

namespace kelvora::archive {

namespace {

// ---- code tables ----
// An entry: bits 0-7 the bits a code takes in all, 8-12 the extra bits that follow
// it (or, for a link, the bits of the second level), 13-15 its kind, 16-31 the
// value (the literal, the base of a length or distance, or where the second level
// starts).
enum Kind : uint32_t { kBase = 0, kLiteral = 1, kEndOfBlock = 2, kLink = 3, kInvalid = 4 };
constexpr uint32_t MakeEntry(uint32_t kind, uint32_t value, uint32_t extra, uint32_t length) {
  return (value << 16) | (kind << 13) | (extra << 8) | length;
}
constexpr uint32_t KindOf(uint32_t e) { return (e >> 13) & 7; }
constexpr uint32_t LengthOf(uint32_t e) { return e & 0xFF; }
constexpr uint32_t ExtraOf(uint32_t e) { return (e >> 8) & 0x1F; }
constexpr uint32_t ValueOf(uint32_t e) { return e >> 16; }

constexpr uint32_t kMaxCodeBits = 15;
constexpr uint32_t kLitRootBits = 10;
constexpr uint32_t kDistRootBits = 8;
constexpr uint32_t kCodeLengthBits = 7;
// The most a complete code can need: every second-level table of 2^k entries under
// one prefix holds at least k + 1 codes, so the second levels take at most
// symbols * 32 / 6 entries (k = 5) under 10 root bits and symbols * 128 / 8 under 8;
// the build checks the room besides.
constexpr uint32_t kLitTableSize = (1u << kLitRootBits) + 1600;
constexpr uint32_t kDistTableSize = (1u << kDistRootBits) + 640;

constexpr uint32_t kLitSymbols = 288;
constexpr uint32_t kDistSymbols = 32;
constexpr uint32_t kMaxMatch = 258;     // one copy step; Deflate64's longer ones go in steps
constexpr uint32_t kCopySlack = 8;

struct Tables {
  uint32_t Lit[kLitTableSize];
  uint32_t Dist[kDistTableSize];
  uint32_t CodeLengths[1u << kCodeLengthBits];
  uint8_t Lengths[kLitSymbols + kDistSymbols];
  uint16_t Sorted[kLitSymbols];
  uint16_t Codes[kLitSymbols];
  bool FixedBuilt;   // Lit and Dist hold the fixed codes
};

constexpr uint32_t WindowBytes(bool deflate64) { return deflate64 ? 65536u : 32768u; }

// Length codes 257..285 and distance codes 0..31.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistBase[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                                    49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                                    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr uint8_t kDistExtra[32] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,  6,
                                    7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};

enum class Alphabet { kLiteralLength, kDistance, kCodeLength };

uint32_t EntryOf(Alphabet a, bool deflate64, uint32_t symbol, uint32_t length) {
  if (a == Alphabet::kCodeLength) return MakeEntry(kLiteral, symbol, 0, length);
  if (a == Alphabet::kDistance) {
    if (symbol >= 30 && !deflate64) return MakeEntry(kInvalid, 0, 0, length);
    return MakeEntry(kBase, kDistBase[symbol], kDistExtra[symbol], length);
  }
  if (symbol < 256) return MakeEntry(kLiteral, symbol, 0, length);
  if (symbol == 256) return MakeEntry(kEndOfBlock, 0, 0, length);
  if (symbol > 285) return MakeEntry(kInvalid, 0, 0, length);
  uint32_t i = symbol - 257;
  if (symbol == 285 && deflate64) return MakeEntry(kBase, 3, 16, length);
  return MakeEntry(kBase, kLengthBase[i], kLengthExtra[i], length);
}

uint32_t Reverse(uint32_t code, uint32_t bits) {
  uint32_t r = 0;
  for (uint32_t i = 0; i < bits; ++i) {
    r = (r << 1) | (code & 1);
    code >>= 1;
  }
  return r;
}

// Builds the table for count code lengths; false when the lengths are no code
// RFC 1951 allows. Codes are canonical: shorter first, then by symbol.
bool BuildTable(Tables& t, const uint8_t* lengths, uint32_t count, Alphabet a, bool deflate64,
                uint32_t* table, uint32_t rootBits, uint32_t capacity) {
  uint32_t perLength[kMaxCodeBits + 1] = {};
  for (uint32_t s = 0; s < count; ++s) ++perLength[lengths[s]];
  perLength[0] = 0;
  // Over-subscribed sets are never a code; an incomplete one only as a lone code
  // of one bit (a block with one distance, say), and no codes at all is allowed
  // for distances (a block of literals only).
  int32_t left = 1;
  uint32_t used = 0;
  for (uint32_t len = 1; len <= kMaxCodeBits; ++len) {
    left = left * 2 - static_cast<int32_t>(perLength[len]);
    if (left < 0) return false;
    used += perLength[len];
  }
  uint32_t rootSize = 1u << rootBits;
  for (uint32_t i = 0; i < rootSize; ++i) table[i] = MakeEntry(kInvalid, 0, 0, 1);
  if (left > 0) {
    bool lone = used == 1 && perLength[1] == 1;
    bool none = used == 0 && a == Alphabet::kDistance;
    if (!lone && !none) return false;
    if (none) return true;
  }
  // First code of each length, then each symbol's code, in canonical order.
  uint32_t next[kMaxCodeBits + 2] = {};
  uint32_t start[kMaxCodeBits + 2] = {};
  uint32_t code = 0;
  for (uint32_t len = 1; len <= kMaxCodeBits; ++len) {
    code = (code + perLength[len - 1]) << 1;
    next[len] = code;
    start[len + 1] = start[len] + perLength[len];
  }
  for (uint32_t s = 0; s < count; ++s) {
    uint32_t len = lengths[s];
    if (len == 0) continue;
    uint32_t at = start[len]++;
    t.Sorted[at] = static_cast<uint16_t>(s);
    t.Codes[at] = static_cast<uint16_t>(Reverse(next[len]++, len));
  }
  uint32_t rootMask = rootSize - 1;
  uint32_t filled = rootSize;
  uint32_t prefix = 0xFFFFFFFF;
  uint32_t subAt = 0;
  uint32_t subBits = 0;
  for (uint32_t k = 0; k < used; ++k) {
    uint32_t s = t.Sorted[k];
    uint32_t len = lengths[s];
    uint32_t rev = t.Codes[k];
    uint32_t e = EntryOf(a, deflate64, s, len);
    if (len <= rootBits) {
      for (uint32_t i = rev; i < rootSize; i += 1u << len) table[i] = e;
      continue;
    }
    if ((rev & rootMask) != prefix) {
      // Codes under one prefix follow one another, the longest last.
      prefix = rev & rootMask;
      uint32_t last = k;
      while (last + 1 < used && (t.Codes[last + 1] & rootMask) == prefix) ++last;
      subBits = lengths[t.Sorted[last]] - rootBits;
      subAt = filled;
      if (capacity - filled < (1u << subBits)) return false;
      filled += 1u << subBits;
      for (uint32_t i = 0; i < (1u << subBits); ++i) table[subAt + i] = MakeEntry(kInvalid, 0, 0, 1);
      table[prefix] = MakeEntry(kLink, subAt, subBits, 0);
    }
    for (uint32_t i = rev >> rootBits; i < (1u << subBits); i += 1u << (len - rootBits)) {
      table[subAt + i] = e;
    }
  }
  return true;
}

bool BuildFixed(Tables& t, bool deflate64) {
  uint8_t* l = t.Lengths;
  for (uint32_t s = 0; s < 144; ++s) l[s] = 8;
  for (uint32_t s = 144; s < 256; ++s) l[s] = 9;
  for (uint32_t s = 256; s < 280; ++s) l[s] = 7;
  for (uint32_t s = 280; s < 288; ++s) l[s] = 8;
  if (!BuildTable(t, l, 288, Alphabet::kLiteralLength, deflate64, t.Lit, kLitRootBits, kLitTableSize)) {
    return false;
  }
  for (uint32_t s = 0; s < 32; ++s) l[s] = 5;
  return BuildTable(t, l, 32, Alphabet::kDistance, deflate64, t.Dist, kDistRootBits, kDistTableSize);
}

// ---- bits ----
// The buffer holds count bits, the next one lowest. Past the end of the packed
// bytes it is filled with zero bytes, counted in phantom: a code that took any of
// them means the stream was cut.
struct Bits {
  uint64_t Buffer;
  uint32_t Count;
  uint32_t Phantom;
};

[[gnu::noinline]] Bits FillSlowly(PackedSource& src, Bits b) {
  while (b.Count <= 56) {
    uint8_t v = TakePacked(src);
    if (IsPackedSpent(src)) ++b.Phantom;
    b.Buffer |= static_cast<uint64_t>(v) << b.Count;
    b.Count += 8;
  }
  return b;
}

// At least 57 bits in the buffer afterwards.
inline void Fill(PackedSource& src, Bits& b) {
  if (src.Limit - src.Next >= 8) {
    b.Buffer |= LoadLe64(src.Next) << b.Count;
    src.Next += (63 - b.Count) >> 3;
    b.Count |= 56;
    return;
  }
  b = FillSlowly(src, b);
}

inline bool TookPhantom(const Bits& b) { return b.Phantom * 8 > b.Count; }

inline uint32_t Peek(const Bits& b, uint32_t n) { return static_cast<uint32_t>(b.Buffer) & ((1u << n) - 1); }
inline void Drop(Bits& b, uint32_t n) {
  b.Buffer >>= n;
  b.Count -= n;
}
inline uint32_t Take(Bits& b, uint32_t n) {
  uint32_t v = static_cast<uint32_t>(b.Buffer & ((uint64_t{1} << n) - 1));
  Drop(b, n);
  return v;
}

// ---- the window ----
struct Window {
  uint8_t* Bytes;
  uint32_t Size;
  uint32_t At;        // next byte to write; below Size between symbols
  bool Wrapped;       // Size bytes of history exist
};

// Hands what the window holds to the sink once it is full; the bytes written past
// its end (one match's worth at most) move to its start.
inline void FlushIfFull(Window& w, DecodedSink& sink) {
  if (w.At < w.Size) return;
  Emit(sink, w.Bytes, w.Size);
  uint32_t over = w.At - w.Size;
  if (over > 0) __builtin_memcpy(w.Bytes, w.Bytes + w.Size, over);
  w.At = over;
  w.Wrapped = true;
}

// Copies n bytes forward, byte after byte as LZ77 means, eight at a step where the
// source is at least that far behind (or ahead, in the ring).
inline void CopyForward(uint8_t* to, const uint8_t* from, uint32_t n) {
  if (from >= to || to - from >= 8) {
    while (n >= 8) {
      uint64_t v;
      __builtin_memcpy(&v, from, 8);
      __builtin_memcpy(to, &v, 8);
      to += 8;
      from += 8;
      n -= 8;
    }
  }
  while (n > 0) {
    *to++ = *from++;
    --n;
  }
}

// Appends length bytes from distance back; the caller has checked the distance.
inline void CopyMatch(Window& w, DecodedSink& sink, uint32_t distance, uint32_t length) {
  while (length > 0) {
    uint32_t n = length < kMaxMatch ? length : kMaxMatch;
    uint32_t from = w.At >= distance ? w.At - distance : w.At + w.Size - distance;
    if (from < w.At || from + n <= w.Size) {
      CopyForward(w.Bytes + w.At, w.Bytes + from, n);
    } else {
      uint32_t first = w.Size - from;
      CopyForward(w.Bytes + w.At, w.Bytes + from, first);
      CopyForward(w.Bytes + w.At + first, w.Bytes, n - first);
    }
    w.At += n;
    length -= n;
    FlushIfFull(w, sink);
  }
}

struct Inflater {
  PackedSource& Src;
  DecodedSink& Sink;
  Tables& T;
  Window W;
  Bits B;
  uint64_t Remaining;   // bytes Limit still allows
  bool Deflate64;
};

// How a cut stream ends: the one rule for truncation in every decoder here.
DecodeStatus Cut(const Inflater& z) { return StatusOfSpentSource(z.Src); }

// A status for a fault found in the data: a cut stream reads as zeros and may
// look like anything, so it is told first.
DecodeStatus Fault(const Inflater& z, DecodeStatus status) { return TookPhantom(z.B) ? Cut(z) : status; }

DecodeStatus ReadStored(Inflater& z) {
  Drop(z.B, z.B.Count & 7);
  Fill(z.Src, z.B);
  uint32_t len = Take(z.B, 16);
  uint32_t nlen = Take(z.B, 16);
  if (TookPhantom(z.B)) return Cut(z);
  if ((len ^ 0xFFFF) != nlen) return DecodeStatus::kDamaged;
  bool tooLong = len > z.Remaining;
  if (tooLong) len = static_cast<uint32_t>(z.Remaining) + 1;
  z.Remaining -= tooLong ? z.Remaining : len;
  // The whole bytes still in the bit buffer first, then straight from the source.
  while (len > 0 && z.B.Count >= 8) {
    z.W.Bytes[z.W.At++] = static_cast<uint8_t>(Take(z.B, 8));
    --len;
    FlushIfFull(z.W, z.Sink);
  }
  if (TookPhantom(z.B)) return Cut(z);
  // The buffer above its count may hold bits of bytes about to be taken directly.
  if (z.B.Count == 0) z.B.Buffer = 0;
  while (len > 0) {
    if (z.Src.Next == z.Src.Limit && !RefillPacked(z.Src)) return Cut(z);
    uint32_t n = static_cast<uint32_t>(z.Src.Limit - z.Src.Next);
    if (n > len) n = len;
    if (n > z.W.Size - z.W.At) n = z.W.Size - z.W.At;
    __builtin_memcpy(z.W.Bytes + z.W.At, z.Src.Next, n);
    z.Src.Next += n;
    z.W.At += n;
    len -= n;
    FlushIfFull(z.W, z.Sink);
  }
  return tooLong ? DecodeStatus::kTooLong : DecodeStatus::kDone;
}

DecodeStatus ReadCodeSets(Inflater& z) {
  Tables& t = z.T;
  Fill(z.Src, z.B);
  uint32_t lits = Take(z.B, 5) + 257;
  uint32_t dists = Take(z.B, 5) + 1;
  uint32_t lengthCodes = Take(z.B, 4) + 4;
  // Deflate64 uses all 32 distance codes; plain deflate's 30 and 31 stay invalid
  // in the table, as they do in the fixed code.
  if (lits > 286) return Fault(z, DecodeStatus::kDamaged);
  static constexpr uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  uint8_t codeLengths[19] = {};
  for (uint32_t i = 0; i < lengthCodes; ++i) {
    Fill(z.Src, z.B);
    codeLengths[kOrder[i]] = static_cast<uint8_t>(Take(z.B, 3));
  }
  if (TookPhantom(z.B)) return Cut(z);
  uint32_t perLength[8] = {};
  for (uint32_t i = 0; i < 19; ++i) ++perLength[codeLengths[i]];
  // The code-length code must be complete: no lone-code exception for it.
  int32_t left = 1;
  for (uint32_t len = 1; len <= 7; ++len) left = left * 2 - static_cast<int32_t>(perLength[len]);
  if (left != 0) return DecodeStatus::kDamaged;
  if (!BuildTable(t, codeLengths, 19, Alphabet::kCodeLength, z.Deflate64, t.CodeLengths, kCodeLengthBits,
                  1u << kCodeLengthBits)) {
    return DecodeStatus::kDamaged;
  }
  uint32_t total = lits + dists;
  uint32_t i = 0;
  while (i < total) {
    Fill(z.Src, z.B);
    uint32_t e = t.CodeLengths[Peek(z.B, kCodeLengthBits)];
    Drop(z.B, LengthOf(e));
    uint32_t symbol = ValueOf(e);
    if (symbol < 16) {
      t.Lengths[i++] = static_cast<uint8_t>(symbol);
      continue;
    }
    uint32_t repeat;
    uint8_t value = 0;
    if (symbol == 16) {
      if (i == 0) return Fault(z, DecodeStatus::kDamaged);
      value = t.Lengths[i - 1];
      repeat = 3 + Take(z.B, 2);
    } else if (symbol == 17) {
      repeat = 3 + Take(z.B, 3);
    } else {
      repeat = 11 + Take(z.B, 7);
    }
    if (repeat > total - i) return Fault(z, DecodeStatus::kDamaged);
    while (repeat-- > 0) t.Lengths[i++] = value;
  }
  if (TookPhantom(z.B)) return Cut(z);
  // A block that cannot end is no block.
  if (t.Lengths[256] == 0) return DecodeStatus::kDamaged;
  t.FixedBuilt = false;
  if (!BuildTable(t, t.Lengths, lits, Alphabet::kLiteralLength, z.Deflate64, t.Lit, kLitRootBits,
                  kLitTableSize)) {
    return DecodeStatus::kDamaged;
  }
  if (!BuildTable(t, t.Lengths + lits, dists, Alphabet::kDistance, z.Deflate64, t.Dist, kDistRootBits,
                  kDistTableSize)) {
    return DecodeStatus::kDamaged;
  }
  return DecodeStatus::kDone;
}

// Decodes one block's codes up to its end code.
DecodeStatus ReadCodes(Inflater& z) {
  const uint32_t* lit = z.T.Lit;
  const uint32_t* dist = z.T.Dist;
  for (;;) {
    Fill(z.Src, z.B);
    uint32_t e = lit[Peek(z.B, kLitRootBits)];
    if (KindOf(e) == kLink) e = lit[ValueOf(e) + ((z.B.Buffer >> kLitRootBits) & ((1u << ExtraOf(e)) - 1))];
    Drop(z.B, LengthOf(e));
    // Nothing a cut stream's zeros made reaches the window.
    if (TookPhantom(z.B)) return Cut(z);
    uint32_t kind = KindOf(e);
    if (kind == kLiteral) {
      if (z.Remaining == 0) {
        z.W.Bytes[z.W.At++] = static_cast<uint8_t>(ValueOf(e));
        return Fault(z, DecodeStatus::kTooLong);
      }
      --z.Remaining;
      z.W.Bytes[z.W.At++] = static_cast<uint8_t>(ValueOf(e));
      FlushIfFull(z.W, z.Sink);
      continue;
    }
    if (kind == kEndOfBlock) return DecodeStatus::kDone;
    if (kind != kBase) return Fault(z, DecodeStatus::kDamaged);
    uint32_t length = ValueOf(e) + Take(z.B, ExtraOf(e));
    if (z.B.Count < 32) Fill(z.Src, z.B);
    uint32_t d = dist[Peek(z.B, kDistRootBits)];
    if (KindOf(d) == kLink) d = dist[ValueOf(d) + ((z.B.Buffer >> kDistRootBits) & ((1u << ExtraOf(d)) - 1))];
    Drop(z.B, LengthOf(d));
    if (KindOf(d) != kBase) return Fault(z, DecodeStatus::kDamaged);
    uint32_t distance = ValueOf(d) + Take(z.B, ExtraOf(d));
    if (TookPhantom(z.B)) return Cut(z);
    if (!z.W.Wrapped && distance > z.W.At) return Fault(z, DecodeStatus::kDamaged);
    if (length > z.Remaining) {
      // One byte past Limit is enough to know; no more is made.
      CopyMatch(z.W, z.Sink, distance, static_cast<uint32_t>(z.Remaining) + 1);
      return Fault(z, DecodeStatus::kTooLong);
    }
    z.Remaining -= length;
    CopyMatch(z.W, z.Sink, distance, length);
  }
}

DecodeStatus ReadBlocks(Inflater& z) {
  for (;;) {
    Fill(z.Src, z.B);
    uint32_t last = Take(z.B, 1);
    uint32_t type = Take(z.B, 2);
    if (TookPhantom(z.B)) return Cut(z);
    DecodeStatus s;
    if (type == 0) {
      s = ReadStored(z);
    } else if (type == 1) {
      if (!z.T.FixedBuilt) {
        z.T.FixedBuilt = BuildFixed(z.T, z.Deflate64);
        if (!z.T.FixedBuilt) return DecodeStatus::kDamaged;
      }
      s = ReadCodes(z);
    } else if (type == 2) {
      s = ReadCodeSets(z);
      if (s == DecodeStatus::kDone) s = ReadCodes(z);
    } else {
      return DecodeStatus::kDamaged;
    }
    if (s != DecodeStatus::kDone) return s;
    if (last) break;
  }
  if (TookPhantom(z.B)) return Cut(z);
  if (z.Remaining != 0) return DecodeStatus::kTooShort;
  // A whole packed byte after the final block is data the stream does not account
  // for: bytes another reader may take for the next entry's header.
  uint32_t realBits = z.B.Count - z.B.Phantom * 8;
  if (realBits >= 8 || PackedLeft(z.Src) > 0) return DecodeStatus::kTooLong;
  return DecodeStatus::kDone;
}

}  // namespace

uint32_t InflateWorkspaceBytes(bool deflate64) {
  return static_cast<uint32_t>(sizeof(Tables)) + alignof(Tables) + WindowBytes(deflate64) + kMaxMatch +
         kCopySlack;
}

DecodeStatus Inflate(PackedSource& src, DecodedSink& sink, Workspace work, bool deflate64) {
  if (work.Length < InflateWorkspaceBytes(deflate64)) return DecodeStatus::kWindowTooLarge;
  uintptr_t at = reinterpret_cast<uintptr_t>(work.Bytes);
  uintptr_t aligned = (at + alignof(Tables) - 1) & ~static_cast<uintptr_t>(alignof(Tables) - 1);
  Tables* tables = reinterpret_cast<Tables*>(aligned);
  tables->FixedBuilt = false;
  uint8_t* window = reinterpret_cast<uint8_t*>(tables + 1);
  Inflater z{src, sink, *tables, Window{window, WindowBytes(deflate64), 0, false}, Bits{0, 0, 0},
             sink.Limit - sink.Written, deflate64};
  DecodeStatus s = ReadBlocks(z);
  // What was made goes to the sink whatever the ending; past Limit, Emit stops it.
  if (z.W.At > 0) {
    uint32_t n = z.W.At < z.W.Size ? z.W.At : z.W.Size;
    Emit(sink, z.W.Bytes, n);
    if (z.W.At > z.W.Size) Emit(sink, z.W.Bytes + z.W.Size, z.W.At - z.W.Size);
  }
  return s;
}

}  // namespace kelvora::archive
