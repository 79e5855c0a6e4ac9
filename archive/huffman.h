// What the LZH and ARJ decoders share: a bit reader over the packed bytes (most
// significant bit first, as both formats write), a ring window that is also the
// output buffer, canonical Huffman codes decoded by table, and the static-Huffman
// block format that -lh4- to -lh7- and ARJ methods 1 to 3 all use, only with other
// windows.
//
// Leaves out: any heap; every table lives in the caller's Workspace.
// Assumes: the packed bytes are hostile. The bit reader hands out zero bits past the
// end of them and counts those, so that a decoder tests once per symbol whether it
// has read past its data (that is a truncated entry), not once per bit.
#pragma once
#include <stdint.h>

#include "decode.h"

namespace kelvora::archive::lzfamily {

// ---- bits ----

struct BitReader {
  PackedSource* Src;
  uint64_t Bits;     // the next bit in bit 63
  uint32_t Count;    // how many bits of Bits are loaded
  uint32_t Phantom;  // zero bytes loaded past the end of the packed bytes
};

void StartBits(BitReader& r, PackedSource& src);
// Loads bits until at least 57 are held: eight bytes at once where the piece has
// them, else byte by byte (and zero bytes past the end).
void RefillBitsSlowly(BitReader& r);
inline void RefillBits(BitReader& r) {
  PackedSource& s = *r.Src;
  if (r.Count > 56 || s.Limit - s.Next < 8) {
    RefillBitsSlowly(r);
    return;
  }
  // The bits of the byte after the last one counted are loaded too, but they are
  // that byte's own, so loading it again later (into the same place, once the bits
  // before it are taken) changes nothing.
  const uint8_t* p = s.Next;
  uint64_t v = (static_cast<uint64_t>(p[0]) << 56) | (static_cast<uint64_t>(p[1]) << 48) |
               (static_cast<uint64_t>(p[2]) << 40) | (static_cast<uint64_t>(p[3]) << 32) |
               (static_cast<uint64_t>(p[4]) << 24) | (static_cast<uint64_t>(p[5]) << 16) |
               (static_cast<uint64_t>(p[6]) << 8) | p[7];
  r.Bits |= v >> r.Count;
  uint32_t taken = (64 - r.Count) >> 3;
  s.Next += taken;
  r.Count += taken * 8;
}

// No primitive below asks for more than 32 bits; a decoder calls EnsureBits before
// each step with the most bits that step can take.
inline void EnsureBits(BitReader& r, uint32_t n) {
  if (r.Count < n) RefillBits(r);
}
inline uint32_t PeekBits(const BitReader& r, uint32_t n) {  // 1 <= n <= 32
  return static_cast<uint32_t>(r.Bits >> (64 - n));
}
inline void SkipBits(BitReader& r, uint32_t n) {
  r.Bits <<= n;
  r.Count -= n;
}
inline uint32_t TakeBits(BitReader& r, uint32_t n) {  // 0 <= n <= 32, after EnsureBits(n)
  if (n == 0) return 0;
  uint32_t v = PeekBits(r, n);
  SkipBits(r, n);
  return v;
}
// The 1 bits at the top of the held bits (all 64 when every one is 1).
inline uint32_t LeadingOnes(const BitReader& r) {
  return ~r.Bits == 0 ? 64 : static_cast<uint32_t>(__builtin_clzll(~r.Bits));
}
// True once a decoder has taken a bit that the packed bytes do not hold.
inline bool HasOverrun(const BitReader& r) { return r.Phantom * 8u > r.Count; }
// Whole packed bytes not reached by the bits taken so far.
uint64_t BytesUntaken(const BitReader& r);
// How a decoding that took bits past its data ends: a failed read is no truncation.
DecodeStatus OverrunStatus(const BitReader& r);

// ---- the window: a ring of a power of two bytes, handed to the sink as it fills ----

// A ring at least kOvershootRoom larger than the farthest a match may reach lets a
// match be copied eight bytes at a time past its end: the bytes it overwrites
// there are older than any match can reach, and are written again before they
// come within reach.
inline constexpr uint32_t kLongestMatch = 256;
inline constexpr uint32_t kOvershootRoom = kLongestMatch + 8;
struct Window {
  uint8_t* Bytes;
  uint32_t Size;       // a power of two
  uint32_t Pos;        // where the next byte goes
  uint32_t FlushedAt;  // Bytes[FlushedAt, Pos) are not handed on yet
  uint64_t Produced;
  uint64_t Limit;      // the sink's Limit: nothing is made past it
  DecodedSink* Sink;
  bool MayOvershoot;   // Size - reach >= kOvershootRoom
};

// Starts the window at ring position start; what the ring holds before is the
// caller's (a format that prefills its window writes it first). reach: the farthest
// back a match of the format may refer.
void StartWindow(Window& w, uint8_t* bytes, uint32_t size, uint32_t start, uint32_t reach,
                 DecodedSink& sink);
void WrapWindow(Window& w);  // at Pos == Size: hands on the rest and starts again at 0
void FlushWindow(Window& w);
inline bool IsWindowFull(const Window& w) { return w.Produced == w.Limit; }

// One byte; the caller checked that the window is not full.
inline void PutByte(Window& w, uint8_t b) {
  w.Bytes[w.Pos++] = b;
  ++w.Produced;
  if (w.Pos == w.Size) WrapWindow(w);
}
// length bytes (at most kLongestMatch) from distance back (1 <= distance <= the
// reach; the caller checked that the format allows it); false when they would pass
// Limit, after making the bytes up to it.
bool CopyMatchSlowly(Window& w, uint32_t distance, uint32_t length);
inline bool CopyMatch(Window& w, uint32_t distance, uint32_t length) {
  if (w.MayOvershoot && distance >= 8 && distance <= w.Pos && w.Pos + length + 8 <= w.Size &&
      length <= w.Limit - w.Produced) {
    // Neither side wraps, and eight bytes at a time never read bytes not yet made.
    uint8_t* to = w.Bytes + w.Pos;
    const uint8_t* at = to - distance;
    for (uint32_t n = 0; n < length; n += 8) __builtin_memcpy(to + n, at + n, 8);
    w.Pos += length;
    w.Produced += length;
    return true;
  }
  return CopyMatchSlowly(w, distance, length);
}

// ---- canonical Huffman codes ----

inline constexpr uint32_t kMaxCodeBits = 16;

// A code's decoding table: Fast looks up FastBits bits at once, where an entry is
// kLeaf | length << 9 | symbol, or 0 for the start of a longer code, which the
// counts below decode. A code of one symbol and no bits fills Fast with that symbol
// at length 0.
inline constexpr uint16_t kLeaf = 0x8000;
struct Code {
  uint16_t* Fast;
  uint16_t* Sorted;  // symbols in code order
  uint8_t FastBits;
  uint16_t Count[kMaxCodeBits + 1];
  uint32_t First[kMaxCodeBits + 1];  // the first code of each length
  uint16_t Index[kMaxCodeBits + 1];  // where in Sorted that length's symbols start
};

// Builds the code of symbols 0 .. n-1 with the lengths given (0: unused, at most
// kMaxCodeBits); false when the lengths over-subscribe the code or leave part of
// it unused: no writer of these formats makes either, and an incomplete code would
// leave bit patterns that decode to nothing.
bool BuildCode(Code& code, const uint8_t* lengths, uint32_t n);
// The code of one symbol that takes no bits.
void BuildConstantCode(Code& code, uint16_t symbol);

uint32_t DecodeLongSymbol(BitReader& r, const Code& code);
// One symbol; EnsureBits(kMaxCodeBits) first.
inline uint32_t DecodeSymbol(BitReader& r, const Code& code) {
  uint16_t e = code.Fast[r.Bits >> (64 - code.FastBits)];
  if (e & kLeaf) {
    SkipBits(r, (e >> 9) & 31);
    return e & 511;
  }
  return DecodeLongSymbol(r, code);
}

// ---- static-Huffman blocks (-lh4- .. -lh7-, ARJ 1 .. 3) ----

struct BlockShape {
  uint32_t Dictionary;       // the longest distance the format allows
  uint8_t PositionSymbols;   // symbols of the position code
  uint8_t PositionCountBits; // bits of its count field
};
uint32_t BlocksWorkspaceBytes(const BlockShape& shape);
DecodeStatus DecodeBlocks(const BlockShape& shape, PackedSource& src, DecodedSink& sink,
                          const Workspace& ws);

// ---- stored data (-lh0-, -lz4-, ARJ 0) ----

DecodeStatus CopyStored(PackedSource& src, DecodedSink& sink);

// ---- the workspace ----

// The first 8-aligned byte of ws, or null when ws is smaller than need from there.
uint8_t* AlignedWorkspace(const Workspace& ws, uint32_t need);
inline constexpr uint32_t kAlignSlack = 8;
// The smallest power of two at least n.
uint32_t RingSizeFor(uint32_t n);

}  // namespace kelvora::archive::lzfamily
