// The LZH methods: stored (-lh0-, -lz4-), the static-Huffman blocks of -lh4- to
// -lh7- (huffman.cpp), and the early ones: -lh1- (LHarc 1: a 4 KB window, an
// adaptive Huffman code of bytes and match lengths, a fixed code of the position's
// upper six bits), -lzs- (LArc: 2 KB LZSS in bits, its window starting as zeros)
// and -lz5- (LArc: 4 KB LZSS in bytes, its window prefilled with runs and ramps the
// encoder may refer to).
//
// How a decoding ends is the same for every method (decode.h).
//
// Leaves out: -lh2- and -lh3- (the experimental methods of LHA's test versions),
// -lhd- (a directory, no data) and anything else: those are kNotDecoded. Assumes: the packed bytes are hostile (huffman.h).
#include "huffman.h"

namespace kelvora::archive {

using namespace lzfamily;

namespace {

// ---- -lh4- .. -lh7- ----

BlockShape ShapeOf(LzhMethod m) {
  switch (m) {
    case LzhMethod::kLh4: return {1u << 12, 13, 4};
    case LzhMethod::kLh5: return {1u << 13, 14, 4};
    case LzhMethod::kLh6: return {1u << 15, 16, 5};
    default: return {1u << 16, 17, 5};  // -lh7-
  }
}

bool IsBlockMethod(LzhMethod m) {
  return m == LzhMethod::kLh4 || m == LzhMethod::kLh5 || m == LzhMethod::kLh6 ||
         m == LzhMethod::kLh7;
}

// Whole packed bytes beyond the last bit the data needs are data going on.
DecodeStatus EndOfBits(const BitReader& r, DecodeStatus s) {
  if (s == DecodeStatus::kDone && BytesUntaken(r) > 0) return DecodeStatus::kTooLong;
  return s;
}

// ---- -lh1- ----

constexpr uint32_t kLh1Window = 4096;
constexpr uint32_t kLh1MaxMatch = 60;
constexpr uint32_t kLh1Symbols = 256 - 3 + 1 + kLh1MaxMatch;  // bytes, and matches of 3 to 60
constexpr uint32_t kLh1Nodes = 2 * kLh1Symbols - 1;
constexpr uint32_t kLh1Root = kLh1Nodes - 1;
constexpr uint16_t kLh1Rebuild = 0x8000;  // the root's count that halves all counts
constexpr uint32_t kLh1RingSize = 4 * kLh1Window;
constexpr uint32_t kLh1PositionCodes = 64;

// The adaptive code: nodes kept in order of count, each internal node's children
// at Child and Child + 1; a child at kLh1Nodes + s or beyond is the leaf of symbol s.
struct Lh1State {
  uint16_t Count[kLh1Nodes + 1];  // one more: a count no node reaches, ends the climb
  uint16_t Child[kLh1Nodes];
  uint16_t Parent[kLh1Nodes + kLh1Symbols];
  uint16_t PositionFast[256];
  uint16_t PositionSorted[kLh1PositionCodes];
  Code Position;
  uint8_t Ring[kLh1RingSize];
};

void StartAdaptive(Lh1State& s) {
  for (uint32_t i = 0; i < kLh1Symbols; ++i) {
    s.Count[i] = 1;
    s.Child[i] = static_cast<uint16_t>(i + kLh1Nodes);
    s.Parent[i + kLh1Nodes] = static_cast<uint16_t>(i);
  }
  for (uint32_t i = 0, j = kLh1Symbols; j < kLh1Nodes; i += 2, ++j) {
    s.Count[j] = static_cast<uint16_t>(s.Count[i] + s.Count[i + 1]);
    s.Child[j] = static_cast<uint16_t>(i);
    s.Parent[i] = s.Parent[i + 1] = static_cast<uint16_t>(j);
  }
  s.Count[kLh1Nodes] = 0xFFFF;
  s.Parent[kLh1Root] = 0;
}

// Halves every leaf's count (rounding up) and builds the tree again from them, as
// the encoder does when the root's count reaches kLh1Rebuild.
void RebuildAdaptive(Lh1State& s) {
  uint32_t leaves = 0;
  for (uint32_t i = 0; i < kLh1Nodes; ++i) {
    if (s.Child[i] >= kLh1Nodes) {
      s.Count[leaves] = static_cast<uint16_t>((s.Count[i] + 1) / 2);
      s.Child[leaves] = s.Child[i];
      ++leaves;
    }
  }
  for (uint32_t i = 0, j = kLh1Symbols; j < kLh1Nodes; i += 2, ++j) {
    uint16_t sum = static_cast<uint16_t>(s.Count[i] + s.Count[i + 1]);
    // The new node goes after the last one whose count is not above its own.
    uint32_t k = j;
    while (sum < s.Count[k - 1]) --k;
    for (uint32_t m = j; m > k; --m) {
      s.Count[m] = s.Count[m - 1];
      s.Child[m] = s.Child[m - 1];
    }
    s.Count[k] = sum;
    s.Child[k] = static_cast<uint16_t>(i);
  }
  for (uint32_t i = 0; i < kLh1Nodes; ++i) {
    uint32_t c = s.Child[i];
    s.Parent[c] = static_cast<uint16_t>(i);
    if (c < kLh1Nodes) s.Parent[c + 1] = static_cast<uint16_t>(i);
  }
}

// Counts one more of symbol, moving each node on the way to the root past the
// nodes its new count now exceeds, so that the order of counts holds.
void CountSymbol(Lh1State& s, uint32_t symbol) {
  if (s.Count[kLh1Root] == kLh1Rebuild) RebuildAdaptive(s);
  uint32_t c = s.Parent[symbol + kLh1Nodes];
  do {
    uint16_t k = ++s.Count[c];
    uint32_t l = c + 1;
    if (k > s.Count[l]) {
      while (k > s.Count[l + 1]) ++l;
      s.Count[c] = s.Count[l];
      s.Count[l] = k;
      uint32_t i = s.Child[c];
      s.Parent[i] = static_cast<uint16_t>(l);
      if (i < kLh1Nodes) s.Parent[i + 1] = static_cast<uint16_t>(l);
      uint32_t j = s.Child[l];
      s.Child[l] = static_cast<uint16_t>(i);
      s.Parent[j] = static_cast<uint16_t>(c);
      if (j < kLh1Nodes) s.Parent[j + 1] = static_cast<uint16_t>(c);
      s.Child[c] = static_cast<uint16_t>(j);
      c = l;
    }
    c = s.Parent[c];
  } while (c != 0);
}

uint32_t DecodeAdaptive(BitReader& r, Lh1State& s) {
  uint32_t c = s.Child[kLh1Root];
  while (c < kLh1Nodes) {
    EnsureBits(r, 1);
    c = s.Child[c + TakeBits(r, 1)];
  }
  c -= kLh1Nodes;
  CountSymbol(s, c);
  return c;
}

// The fixed code of the position's upper six bits: 1 code of 3 bits, 3 of 4, 8 of
// 5, 12 of 6, 24 of 7 and 16 of 8, canonical in the order of the values.
void BuildLh1PositionCode(Lh1State& s) {
  static constexpr uint8_t kRuns[][2] = {{1, 3}, {3, 4}, {8, 5}, {12, 6}, {24, 7}, {16, 8}};
  uint8_t lengths[kLh1PositionCodes];
  uint32_t n = 0;
  for (const auto& run : kRuns)
    for (uint32_t i = 0; i < run[0]; ++i) lengths[n++] = run[1];
  s.Position.Fast = s.PositionFast;
  s.Position.Sorted = s.PositionSorted;
  s.Position.FastBits = 8;
  BuildCode(s.Position, lengths, kLh1PositionCodes);
}

DecodeStatus DecodeLh1(PackedSource& src, DecodedSink& sink, uint8_t* base) {
  Lh1State& s = *reinterpret_cast<Lh1State*>(base);
  StartAdaptive(s);
  BuildLh1PositionCode(s);
  // Spaces before the first byte, which the encoder may refer to.
  __builtin_memset(s.Ring, ' ', kLh1RingSize);
  Window w;
  StartWindow(w, s.Ring, kLh1RingSize, 0, kLh1Window, sink);
  BitReader r;
  StartBits(r, src);
  while (!IsWindowFull(w)) {
    uint32_t c = DecodeAdaptive(r, s);
    if (c < 256) {
      PutByte(w, static_cast<uint8_t>(c));
    } else {
      EnsureBits(r, 8 + 6);
      uint32_t upper = DecodeSymbol(r, s.Position);
      uint32_t distance = (upper << 6 | TakeBits(r, 6)) + 1;
      if (!CopyMatch(w, distance, c - 256 + 3)) {
        FlushWindow(w);
        return DecodeStatus::kTooLong;
      }
    }
    if (HasOverrun(r)) break;
  }
  FlushWindow(w);
  if (HasOverrun(r)) return OverrunStatus(r);
  return EndOfBits(r, DecodeStatus::kDone);
}

// ---- -lzs- and -lz5- ----

// Both name a match by where its bytes are in the ring (not by how far back), with
// the first byte written at the ring's size less the longest match.
constexpr uint32_t kLzsRing = 2048;
constexpr uint32_t kLzsStart = kLzsRing - 17;
constexpr uint32_t kLz5Ring = 4096;
constexpr uint32_t kLz5Start = kLz5Ring - 18;

uint32_t DistanceTo(const Window& w, uint32_t at) { return ((w.Pos - at - 1) & (w.Size - 1)) + 1; }

DecodeStatus DecodeLzs(PackedSource& src, DecodedSink& sink, uint8_t* ring) {
  // Zeros before the first byte (not the spaces of -lh1-): what LArc's readers
  // here, lsar and jlha, take it to hold.
  __builtin_memset(ring, 0, kLzsRing);
  Window w;
  StartWindow(w, ring, kLzsRing, kLzsStart, kLzsRing, sink);
  BitReader r;
  StartBits(r, src);
  while (!IsWindowFull(w)) {
    EnsureBits(r, 1 + 11 + 4);
    if (TakeBits(r, 1)) {
      PutByte(w, static_cast<uint8_t>(TakeBits(r, 8)));
    } else {
      uint32_t at = TakeBits(r, 11);
      uint32_t length = TakeBits(r, 4) + 2;
      if (!CopyMatch(w, DistanceTo(w, at), length)) {
        FlushWindow(w);
        return DecodeStatus::kTooLong;
      }
    }
    if (HasOverrun(r)) break;
  }
  FlushWindow(w);
  if (HasOverrun(r)) return OverrunStatus(r);
  return EndOfBits(r, DecodeStatus::kDone);
}

// LArc's -lz5- window before the first byte: each byte value 13 times, the values
// rising, then falling, 128 zeros, 128 spaces.
void PrefillLz5(uint8_t* ring) {
  uint32_t at = 0;
  for (uint32_t v = 0; v < 256; ++v)
    for (uint32_t k = 0; k < 13; ++k) ring[at++] = static_cast<uint8_t>(v);
  for (uint32_t v = 0; v < 256; ++v) ring[at++] = static_cast<uint8_t>(v);
  for (uint32_t v = 0; v < 256; ++v) ring[at++] = static_cast<uint8_t>(255 - v);
  for (uint32_t k = 0; k < 128; ++k) ring[at++] = 0;
  for (uint32_t k = 0; k < 128; ++k) ring[at++] = ' ';
}

DecodeStatus DecodeLz5(PackedSource& src, DecodedSink& sink, uint8_t* ring) {
  PrefillLz5(ring);
  Window w;
  StartWindow(w, ring, kLz5Ring, kLz5Start, kLz5Ring, sink);
  // Eight items to a flag byte, low bit first: 1 a byte as it is, 0 a match of two
  // bytes (twelve bits of where, four of length less 3).
  uint32_t flags = 0;
  DecodeStatus end = DecodeStatus::kDone;
  while (!IsWindowFull(w)) {
    if ((flags & 0x100) == 0) flags = TakePacked(src) | 0xFF00u;
    if (flags & 1) {
      uint8_t b = TakePacked(src);
      if (IsPackedSpent(src)) break;
      PutByte(w, b);
    } else {
      uint32_t lo = TakePacked(src);
      uint32_t hi = TakePacked(src);
      if (IsPackedSpent(src)) break;
      uint32_t at = lo | (hi & 0xF0) << 4;
      if (!CopyMatch(w, DistanceTo(w, at), (hi & 0x0F) + 3)) {
        end = DecodeStatus::kTooLong;
        break;
      }
    }
    flags >>= 1;
  }
  FlushWindow(w);
  if (src.Failed) return DecodeStatus::kUnreadable;
  if (src.PastEnd) return DecodeStatus::kTooShort;
  if (end == DecodeStatus::kDone && PackedLeft(src) > 0) return DecodeStatus::kTooLong;
  return end;
}

uint32_t OwnBytes(LzhMethod m) {
  switch (m) {
    case LzhMethod::kLh1: return sizeof(Lh1State);
    case LzhMethod::kLzs: return kLzsRing;
    case LzhMethod::kLz5: return kLz5Ring;
    default: return 0;
  }
}

}  // namespace

LzhMethod LzhMethodOf(const uint8_t* name) {
  if (name[0] != '-' || name[1] != 'l' || name[4] != '-') return LzhMethod::kUnknown;
  if (name[2] == 'h') {
    switch (name[3]) {
      case '0': return LzhMethod::kLh0;
      case '1': return LzhMethod::kLh1;
      case '4': return LzhMethod::kLh4;
      case '5': return LzhMethod::kLh5;
      case '6': return LzhMethod::kLh6;
      case '7': return LzhMethod::kLh7;
      default: return LzhMethod::kUnknown;
    }
  }
  if (name[2] == 'z') {
    switch (name[3]) {
      case '4': return LzhMethod::kLz4;
      case 's': return LzhMethod::kLzs;
      case '5': return LzhMethod::kLz5;
      default: return LzhMethod::kUnknown;
    }
  }
  return LzhMethod::kUnknown;
}

uint32_t LzhWorkspaceBytes(LzhMethod method) {
  if (IsBlockMethod(method)) return BlocksWorkspaceBytes(ShapeOf(method));
  uint32_t own = OwnBytes(method);
  return own == 0 ? 0 : own + kAlignSlack;
}

DecodeStatus DecodeLzh(LzhMethod method, PackedSource& src, DecodedSink& sink, const Workspace& ws) {
  if (method == LzhMethod::kLh0 || method == LzhMethod::kLz4) return CopyStored(src, sink);
  if (IsBlockMethod(method)) {
    // The block decoder checks the end of its blocks; the bits after them are ours.
    return DecodeBlocks(ShapeOf(method), src, sink, ws);
  }
  uint32_t own = OwnBytes(method);
  if (own == 0) return DecodeStatus::kNotDecoded;
  uint8_t* base = AlignedWorkspace(ws, own);
  if (!base) return DecodeStatus::kWindowTooLarge;
  switch (method) {
    case LzhMethod::kLh1: return DecodeLh1(src, sink, base);
    case LzhMethod::kLzs: return DecodeLzs(src, sink, base);
    default: return DecodeLz5(src, sink, base);
  }
}

}  // namespace kelvora::archive
