// The pieces the LZH and ARJ decoders share (huffman.h), and the static-Huffman
// block decoder of -lh4- to -lh7- and ARJ methods 1 to 3.
//
// A block: its count of symbols (16 bits, never 0), the code of the code lengths,
// the lengths of the literal/length code (sent through it, with three forms of
// zero runs), the code of the positions; then that many symbols. A literal/length
// symbol below 256 is a byte; above, a match of symbol - 253 bytes, whose distance
// is a position symbol j: 1 for j = 0, else 2^(j-1) + (j-1 more bits) + 1.
//
// Leaves out: any heap (huffman.h). Assumes: nothing of the packed bytes; what no
// writer of the format makes is damage, among them codes that are not complete and
// distances reaching before the first byte (the decoders of these formats would
// read the spaces they fill their windows with; no encoder refers to them).
#include "huffman.h"

namespace kelvora::archive::lzfamily {

// ---- bits ----

void StartBits(BitReader& r, PackedSource& src) {
  r.Src = &src;
  r.Bits = 0;
  r.Count = 0;
  r.Phantom = 0;
  RefillBits(r);
}

void RefillBitsSlowly(BitReader& r) {
  PackedSource& s = *r.Src;
  while (r.Count <= 56) {
    if (s.Limit - s.Next >= 8) {
      RefillBits(r);
      return;
    }
    uint8_t b = TakePacked(s);
    if (IsPackedSpent(s)) ++r.Phantom;  // b is 0
    r.Bits |= static_cast<uint64_t>(b) << (56 - r.Count);
    r.Count += 8;
  }
}

uint64_t BytesUntaken(const BitReader& r) {
  uint32_t realBits = r.Count - (r.Phantom * 8u < r.Count ? r.Phantom * 8u : r.Count);
  return PackedLeft(*r.Src) + realBits / 8;
}

DecodeStatus OverrunStatus(const BitReader& r) {
  return r.Src->Failed ? DecodeStatus::kUnreadable : DecodeStatus::kTooShort;
}

// ---- the window ----

void StartWindow(Window& w, uint8_t* bytes, uint32_t size, uint32_t start, uint32_t reach,
                 DecodedSink& sink) {
  w.MayOvershoot = size >= reach && size - reach >= kOvershootRoom;
  w.Bytes = bytes;
  w.Size = size;
  w.Pos = start;
  w.FlushedAt = start;
  w.Produced = 0;
  w.Limit = sink.Limit - sink.Written;
  w.Sink = &sink;
}

void WrapWindow(Window& w) {
  FlushWindow(w);
  w.Pos = 0;
  w.FlushedAt = 0;
}

void FlushWindow(Window& w) {
  if (w.Pos > w.FlushedAt) Emit(*w.Sink, w.Bytes + w.FlushedAt, w.Pos - w.FlushedAt);
  w.FlushedAt = w.Pos;
}

bool CopyMatchSlowly(Window& w, uint32_t distance, uint32_t length) {
  uint64_t room = w.Limit - w.Produced;
  bool fits = length <= room;
  if (!fits) length = static_cast<uint32_t>(room);
  w.Produced += length;
  uint32_t mask = w.Size - 1;
  uint32_t from = (w.Pos - distance) & mask;
  for (uint32_t i = 0; i < length; ++i) {
    w.Bytes[w.Pos++] = w.Bytes[from];
    from = (from + 1) & mask;
    if (w.Pos == w.Size) WrapWindow(w);
  }
  return fits;
}

// ---- codes ----

bool BuildCode(Code& code, const uint8_t* lengths, uint32_t n) {
  for (uint32_t l = 0; l <= kMaxCodeBits; ++l) code.Count[l] = 0;
  for (uint32_t s = 0; s < n; ++s) ++code.Count[lengths[s]];
  code.Count[0] = 0;
  // The room left at each length: below zero is over-subscribed, above zero at the
  // end is a code with patterns that name no symbol.
  int32_t left = 1;
  for (uint32_t l = 1; l <= kMaxCodeBits; ++l) {
    left = left * 2 - code.Count[l];
    if (left < 0) return false;
  }
  if (left != 0) return false;
  // Canonical: shorter codes first, and within a length in symbol order.
  uint32_t next[kMaxCodeBits + 1];
  uint32_t first = 0;
  uint16_t index = 0;
  for (uint32_t l = 1; l <= kMaxCodeBits; ++l) {
    code.First[l] = first;
    next[l] = first;
    first = (first + code.Count[l]) << 1;
    code.Index[l] = index;
    index = static_cast<uint16_t>(index + code.Count[l]);
  }
  uint32_t fastBits = code.FastBits;
  uint32_t fastSize = 1u << fastBits;
  __builtin_memset(code.Fast, 0, fastSize * sizeof(uint16_t));
  uint16_t placed[kMaxCodeBits + 1];
  for (uint32_t l = 0; l <= kMaxCodeBits; ++l) placed[l] = 0;
  for (uint32_t s = 0; s < n; ++s) {
    uint32_t l = lengths[s];
    if (l == 0) continue;
    code.Sorted[code.Index[l] + placed[l]++] = static_cast<uint16_t>(s);
    uint32_t c = next[l]++;
    if (l <= fastBits) {
      uint16_t entry = static_cast<uint16_t>(kLeaf | (l << 9) | s);
      uint32_t at = c << (fastBits - l);
      for (uint32_t k = 0, m = 1u << (fastBits - l); k < m; ++k) code.Fast[at + k] = entry;
    }
  }
  return true;
}

void BuildConstantCode(Code& code, uint16_t symbol) {
  uint32_t fastSize = 1u << code.FastBits;
  for (uint32_t k = 0; k < fastSize; ++k) code.Fast[k] = static_cast<uint16_t>(kLeaf | symbol);
}

uint32_t DecodeLongSymbol(BitReader& r, const Code& code) {
  // The code is complete, so one of the lengths holds the pattern.
  for (uint32_t l = code.FastBits + 1u; l <= kMaxCodeBits; ++l) {
    uint32_t c = PeekBits(r, l);
    uint32_t offset = c - code.First[l];
    if (offset < code.Count[l]) {
      SkipBits(r, l);
      return code.Sorted[code.Index[l] + offset];
    }
  }
  return 0;  // not reached for a code BuildCode accepted
}

// ---- static-Huffman blocks ----

namespace {

constexpr uint32_t kLiteralSymbols = 510;  // 256 bytes and matches of 3 to 256
constexpr uint32_t kLengthSymbols = 19;    // the code of the code lengths
constexpr uint32_t kMaxPositionSymbols = 20;
constexpr uint32_t kLiteralCountBits = 9;
constexpr uint32_t kLengthCountBits = 5;
constexpr uint32_t kMinMatch = 3;
constexpr uint32_t kLiteralFastBits = 12;
constexpr uint32_t kSmallFastBits = 8;

struct BlockTables {
  uint16_t LiteralFast[1u << kLiteralFastBits];
  uint16_t LiteralSorted[kLiteralSymbols];
  uint16_t LengthFast[1u << kSmallFastBits];
  uint16_t LengthSorted[kMaxPositionSymbols];
  uint16_t PositionFast[1u << kSmallFastBits];
  uint16_t PositionSorted[kMaxPositionSymbols];
  uint8_t LiteralLengths[kLiteralSymbols];
  uint8_t SmallLengths[kMaxPositionSymbols];
  Code Literal;
  Code Length;
  Code Position;
};

// A code length of the small codes: three bits, and 7 goes on by one for each 1
// bit that follows, up to a 0 bit.
bool ReadSmallLength(BitReader& r, uint8_t& length) {
  EnsureBits(r, 32);
  uint32_t l = TakeBits(r, 3);
  if (l == 7) {
    // Ones counted in the top bits; more than the longest code allows is damage.
    uint32_t ones = LeadingOnes(r);
    if (ones > kMaxCodeBits - 7) return false;
    SkipBits(r, ones + 1);
    l += ones;
  }
  length = static_cast<uint8_t>(l);
  return true;
}

// The code of the code lengths (special = 3: after the third length, two bits of
// zeros follow) or the position code (no special).
DecodeStatus ReadSmallCode(BitReader& r, Code& code, uint8_t* lengths, uint32_t symbols,
                           uint32_t countBits, uint32_t special) {
  EnsureBits(r, 32);
  uint32_t n = TakeBits(r, countBits);
  if (n == 0) {
    uint32_t only = TakeBits(r, countBits);
    if (only >= symbols) return DecodeStatus::kDamaged;
    BuildConstantCode(code, static_cast<uint16_t>(only));
    return DecodeStatus::kDone;
  }
  if (n > symbols) return DecodeStatus::kDamaged;
  uint32_t i = 0;
  while (i < n) {
    if (!ReadSmallLength(r, lengths[i])) return DecodeStatus::kDamaged;
    ++i;
    if (i == special) {
      EnsureBits(r, 2);
      uint32_t zeros = TakeBits(r, 2);
      if (zeros > n - i) return DecodeStatus::kDamaged;
      for (; zeros > 0; --zeros) lengths[i++] = 0;
    }
  }
  for (; i < symbols; ++i) lengths[i] = 0;
  return BuildCode(code, lengths, symbols) ? DecodeStatus::kDone : DecodeStatus::kDamaged;
}

DecodeStatus ReadLiteralCode(BitReader& r, BlockTables& t) {
  EnsureBits(r, 32);
  uint32_t n = TakeBits(r, kLiteralCountBits);
  if (n == 0) {
    uint32_t only = TakeBits(r, kLiteralCountBits);
    if (only >= kLiteralSymbols) return DecodeStatus::kDamaged;
    BuildConstantCode(t.Literal, static_cast<uint16_t>(only));
    return DecodeStatus::kDone;
  }
  if (n > kLiteralSymbols) return DecodeStatus::kDamaged;
  uint32_t i = 0;
  while (i < n) {
    EnsureBits(r, 32);
    uint32_t c = DecodeSymbol(r, t.Length);
    uint32_t zeros = 0;
    if (c == 0) zeros = 1;
    else if (c == 1) zeros = TakeBits(r, 4) + 3;
    else if (c == 2) zeros = TakeBits(r, kLiteralCountBits) + 20;
    else t.LiteralLengths[i++] = static_cast<uint8_t>(c - 2);
    if (zeros > n - i) return DecodeStatus::kDamaged;
    for (; zeros > 0; --zeros) t.LiteralLengths[i++] = 0;
    if (HasOverrun(r)) return OverrunStatus(r);
  }
  for (; i < kLiteralSymbols; ++i) t.LiteralLengths[i] = 0;
  return BuildCode(t.Literal, t.LiteralLengths, kLiteralSymbols) ? DecodeStatus::kDone
                                                                  : DecodeStatus::kDamaged;
}

DecodeStatus ReadBlockCodes(BitReader& r, const BlockShape& shape, BlockTables& t) {
  DecodeStatus s = ReadSmallCode(r, t.Length, t.SmallLengths, kLengthSymbols, kLengthCountBits, 3);
  if (s == DecodeStatus::kDone) s = ReadLiteralCode(r, t);
  if (s == DecodeStatus::kDone)
    s = ReadSmallCode(r, t.Position, t.SmallLengths, shape.PositionSymbols,
                      shape.PositionCountBits, 0);
  if (HasOverrun(r)) return OverrunStatus(r);
  return s;
}

void SetUpTables(BlockTables& t) {
  t.Literal.Fast = t.LiteralFast;
  t.Literal.Sorted = t.LiteralSorted;
  t.Literal.FastBits = kLiteralFastBits;
  t.Length.Fast = t.LengthFast;
  t.Length.Sorted = t.LengthSorted;
  t.Length.FastBits = kSmallFastBits;
  t.Position.Fast = t.PositionFast;
  t.Position.Sorted = t.PositionSorted;
  t.Position.FastBits = kSmallFastBits;
}

}  // namespace

uint8_t* AlignedWorkspace(const Workspace& ws, uint32_t need) {
  if (!ws.Bytes) return nullptr;
  uintptr_t at = reinterpret_cast<uintptr_t>(ws.Bytes);
  uint32_t skip = static_cast<uint32_t>((8 - (at & 7)) & 7);
  if (ws.Length < skip || ws.Length - skip < need) return nullptr;
  return ws.Bytes + skip;
}

uint32_t RingSizeFor(uint32_t n) {
  uint32_t size = 1;
  while (size < n) size <<= 1;
  return size;
}

uint32_t BlocksRing(const BlockShape& shape) { return RingSizeFor(shape.Dictionary + kOvershootRoom); }

uint32_t BlocksWorkspaceBytes(const BlockShape& shape) {
  return static_cast<uint32_t>(sizeof(BlockTables)) + BlocksRing(shape) + kAlignSlack;
}

DecodeStatus DecodeBlocks(const BlockShape& shape, PackedSource& src, DecodedSink& sink,
                          const Workspace& ws) {
  if (shape.PositionSymbols > kMaxPositionSymbols) return DecodeStatus::kNotDecoded;
  uint32_t ring = BlocksRing(shape);
  uint8_t* base = AlignedWorkspace(ws, BlocksWorkspaceBytes(shape) - kAlignSlack);
  if (!base) return DecodeStatus::kWindowTooLarge;
  BlockTables& t = *reinterpret_cast<BlockTables*>(base);
  SetUpTables(t);
  Window w;
  StartWindow(w, base + sizeof(BlockTables), ring, 0, shape.Dictionary, sink);
  BitReader r;
  StartBits(r, src);
  uint32_t blockLeft = 0;
  while (!IsWindowFull(w)) {
    if (blockLeft == 0) {
      EnsureBits(r, 16);
      blockLeft = TakeBits(r, 16);
      if (HasOverrun(r)) return OverrunStatus(r);
      if (blockLeft == 0) return DecodeStatus::kDamaged;
      DecodeStatus s = ReadBlockCodes(r, shape, t);
      if (s != DecodeStatus::kDone) return s;
    }
    // A literal/length symbol, a position symbol and 15 extra bits: 47 at most.
    EnsureBits(r, 2 * kMaxCodeBits + 15);
    uint32_t c = DecodeSymbol(r, t.Literal);
    --blockLeft;
    if (c < 256) {
      PutByte(w, static_cast<uint8_t>(c));
    } else {
      uint32_t length = c - 256 + kMinMatch;
      uint32_t j = DecodeSymbol(r, t.Position);
      uint32_t distance = j == 0 ? 1 : (1u << (j - 1)) + TakeBits(r, j - 1) + 1;
      if (HasOverrun(r)) break;
      if (distance > shape.Dictionary || distance > w.Produced) return DecodeStatus::kDamaged;
      if (!CopyMatch(w, distance, length)) {
        FlushWindow(w);
        return DecodeStatus::kTooLong;
      }
    }
    if (HasOverrun(r)) break;
  }
  FlushWindow(w);
  if (HasOverrun(r)) return OverrunStatus(r);
  // The last block's count says where the data ends: symbols left are data going on.
  if (blockLeft != 0) return DecodeStatus::kTooLong;
  // And the writer pads the last bits to a byte, no further.
  return BytesUntaken(r) > 0 ? DecodeStatus::kTooLong : DecodeStatus::kDone;
}

// ---- stored ----

DecodeStatus CopyStored(PackedSource& src, DecodedSink& sink) {
  while (sink.Written < sink.Limit) {
    if (src.Next == src.Limit && !RefillPacked(src)) break;
    uint64_t room = sink.Limit - sink.Written;
    uint64_t have = static_cast<uint64_t>(src.Limit - src.Next);
    uint32_t n = static_cast<uint32_t>(have < room ? have : room);
    Emit(sink, src.Next, n);
    src.Next += n;
  }
  if (src.Failed) return DecodeStatus::kUnreadable;
  if (sink.Written < sink.Limit) return DecodeStatus::kTooShort;
  return PackedLeft(src) > 0 ? DecodeStatus::kTooLong : DecodeStatus::kDone;
}

}  // namespace kelvora::archive::lzfamily
