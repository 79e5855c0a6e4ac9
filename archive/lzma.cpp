// LZMA and LZMA2, the coders of 7z folders and of ZIP method 14: a range decoder
// over adaptive bit models, and literals, matches and the four recent distances
// ("reps") chosen by a twelve-state machine.
//
// Leaves out: encoding; the .lzma and .xz container headers (the caller hands the
// properties over); a dictionary larger than kMaxWorkspace once capped by the
// declared size. Assumes: the caller's Workspace has the size LzmaWorkspaceBytes or
// Lzma2WorkspaceBytes asked for; packed bytes are hostile, so every distance is
// checked against what was decoded since the last dictionary reset, and every
// length against what is left to the declared size.
#include "decode.h"

namespace kelvora::archive {

namespace {

constexpr uint32_t kTop = 1u << 24;   // below it the range takes another byte
constexpr uint32_t kModelBits = 11;   // a bit model holds P(0) in 11 bits
constexpr uint32_t kModelOne = 1u << kModelBits;
constexpr uint32_t kMoveBits = 5;     // how fast a model adapts
constexpr uint32_t kStates = 12;
constexpr uint32_t kLiteralStates = 7;  // states below it follow a literal
constexpr uint32_t kMatchMin = 2;
constexpr uint32_t kEndSlotModel = 14;  // distance slots from here use direct bits
constexpr uint32_t kFullDistances = 128;
constexpr uint32_t kDictionaryMin = 4096;
constexpr uint32_t kMarkerDistance = 0xFFFFFFFF;
// How often decoded bytes are handed on when the window does not wrap sooner: the
// sink's check then reads them while they are still in the cache.
constexpr uint32_t kFlushRun = 1u << 16;

// Where each group of bit models lies in one array of them.
constexpr uint32_t kLengthModels = 2 + 16 * 8 + 16 * 8 + 256;  // choice, choice 2, low, mid, high
enum : uint32_t {
  kIsMatch = 0,
  kIsRep = kIsMatch + (kStates << 4),
  kIsRepG0 = kIsRep + kStates,
  kIsRepG1 = kIsRepG0 + kStates,
  kIsRepG2 = kIsRepG1 + kStates,
  kIsRep0Long = kIsRepG2 + kStates,
  kSlot = kIsRep0Long + (kStates << 4),       // 4 length states x 64 slots
  kSpecial = kSlot + (4 << 6),                // reverse trees of the slots below 14
  kAlign = kSpecial + 1 + kFullDistances - kEndSlotModel,
  kLength = kAlign + 16,
  kRepLength = kLength + kLengthModels,
  kLiteral = kRepLength + kLengthModels,      // 0x300 per literal context
};

uint32_t ModelCount(uint32_t lc, uint32_t lp) { return kLiteral + (0x300u << (lc + lp)); }
// The models first, at an even offset, then the window.
uint32_t ModelBytes(uint32_t lc, uint32_t lp) { return (ModelCount(lc, lp) * 2 + 15) & ~15u; }

// The window a stream needs: its dictionary, but never more than the declared size,
// since no distance can reach further back than the bytes decoded; never under 16.
uint64_t WindowFor(uint32_t dictionary, uint64_t limit) {
  uint64_t w = dictionary < kDictionaryMin ? kDictionaryMin : dictionary;
  if (w > limit) w = limit;
  return w < 16 ? 16 : w;
}

// Everything a stream keeps between one run of decoding and the next (an LZMA2
// chunk and the one after it).
struct Model {
  uint16_t* Probs;
  uint8_t* Window;
  uint32_t Size;       // of the window
  uint32_t At;         // where the next byte goes
  uint32_t Flushed;    // window bytes before At from here on are not yet handed on
  uint32_t Reach;      // how far back a distance may go: bytes since the reset, capped
  uint64_t Pos;        // bytes since the dictionary reset, for the position bits
  uint32_t Lc, Lp, Pb;
  uint32_t State;
  uint32_t Rep[4];
  uint32_t Range, Code;
};

void ResetState(Model& m) {
  uint32_t count = ModelCount(m.Lc, m.Lp);
  for (uint32_t i = 0; i < count; ++i) m.Probs[i] = kModelOne / 2;
  m.State = 0;
  m.Rep[0] = m.Rep[1] = m.Rep[2] = m.Rep[3] = 0;
}

void ResetDictionary(Model& m) {
  m.Reach = 0;
  m.Pos = 0;
}

// Lays the models and the window out in ws; false when it is too small.
bool PlaceModel(Model& m, Workspace ws, uint32_t modelBytes, uint64_t window) {
  uintptr_t start = reinterpret_cast<uintptr_t>(ws.Bytes);
  uint32_t skip = static_cast<uint32_t>((16 - (start & 15)) & 15);
  if (ws.Bytes == nullptr || ws.Length < skip ||
      ws.Length - skip < modelBytes || ws.Length - skip - modelBytes < window)
    return false;
  m.Probs = reinterpret_cast<uint16_t*>(ws.Bytes + skip);
  m.Window = ws.Bytes + skip + modelBytes;
  m.Size = static_cast<uint32_t>(window);
  m.At = 0;
  m.Flushed = 0;
  ResetDictionary(m);
  return true;
}

// Hands on the window bytes not yet handed on; wraps the window when it is full.
void Flush(Model& m, DecodedSink& sink) {
  if (m.At != m.Flushed) Emit(sink, m.Window + m.Flushed, m.At - m.Flushed);
  if (m.At == m.Size) m.At = 0;
  m.Flushed = m.At;
}

// Starts the range decoder on the next five packed bytes; false when they are not
// a start the encoder can write (the first is always 0, and code below range).
bool StartRange(Model& m, PackedSource& src) {
  uint32_t first = TakePacked(src);
  uint32_t code = 0;
  for (int i = 0; i < 4; ++i) code = (code << 8) | TakePacked(src);
  m.Range = 0xFFFFFFFF;
  m.Code = code;
  return first == 0 && code != 0xFFFFFFFF && !IsPackedSpent(src);
}

enum class RunEnd : uint8_t { kGoal, kMarker, kDamaged, kOver, kShort, kFailed };

// The range decoder's registers and its view of the packed bytes, local to a run so
// that the compiler keeps them in registers; written back when the run ends.
struct Range {
  uint32_t Range;
  uint32_t Code;
  const uint8_t* Next;
  const uint8_t* Limit;
  PackedSource* Src;
};

[[gnu::always_inline]] inline uint32_t NextByte(Range& r) {
  if (r.Next != r.Limit) return *r.Next++;
  r.Src->Next = r.Next;
  uint32_t b = TakePacked(*r.Src);
  r.Next = r.Src->Next;
  r.Limit = r.Src->Limit;
  return b;
}

[[gnu::always_inline]] inline uint32_t Bit(Range& r, uint16_t& p) {
  uint32_t bound = (r.Range >> kModelBits) * p;
  uint32_t bit;
  if (r.Code < bound) {
    r.Range = bound;
    p = static_cast<uint16_t>(p + ((kModelOne - p) >> kMoveBits));
    bit = 0;
  } else {
    r.Range -= bound;
    r.Code -= bound;
    p = static_cast<uint16_t>(p - (p >> kMoveBits));
    bit = 1;
  }
  if (r.Range < kTop) {
    r.Range <<= 8;
    r.Code = (r.Code << 8) | NextByte(r);
  }
  return bit;
}

// count bits of equal chance, the highest first.
[[gnu::always_inline]] inline uint32_t DirectBits(Range& r, uint32_t count) {
  uint32_t value = 0;
  while (count-- > 0) {
    r.Range >>= 1;
    uint32_t one = r.Code >= r.Range;
    r.Code -= r.Range & (0u - one);
    value = (value << 1) | one;
    if (r.Range < kTop) {
      r.Range <<= 8;
      r.Code = (r.Code << 8) | NextByte(r);
    }
  }
  return value;
}

[[gnu::always_inline]] inline uint32_t Tree(Range& r, uint16_t* probs, uint32_t bits) {
  uint32_t m = 1;
  for (uint32_t i = 0; i < bits; ++i) m = (m << 1) | Bit(r, probs[m]);
  return m - (1u << bits);
}

// A tree read lowest bit first.
[[gnu::always_inline]] inline uint32_t ReverseTree(Range& r, uint16_t* probs, uint32_t bits) {
  uint32_t m = 1, value = 0;
  for (uint32_t i = 0; i < bits; ++i) {
    uint32_t bit = Bit(r, probs[m]);
    m = (m << 1) | bit;
    value |= bit << i;
  }
  return value;
}

// A match length less kMatchMin: 0 to 271.
[[gnu::always_inline]] inline uint32_t Length(Range& r, uint16_t* probs, uint32_t posState) {
  if (Bit(r, probs[0]) == 0) return Tree(r, probs + 2 + (posState << 3), 3);
  if (Bit(r, probs[1]) == 0) return 8 + Tree(r, probs + 2 + 128 + (posState << 3), 3);
  return 16 + Tree(r, probs + 2 + 256, 8);
}

// A match distance less one, for a length less kMatchMin of len.
[[gnu::always_inline]] inline uint32_t Distance(Range& r, uint16_t* probs, uint32_t len) {
  uint32_t lenState = len < 3 ? len : 3;
  uint32_t slot = Tree(r, probs + kSlot + (lenState << 6), 6);
  if (slot < 4) return slot;
  uint32_t direct = (slot >> 1) - 1;
  uint32_t dist = (2 | (slot & 1)) << direct;
  if (slot < kEndSlotModel) return dist + ReverseTree(r, probs + kSpecial + dist - slot, direct);
  dist += DirectBits(r, direct - 4) << 4;
  return dist + ReverseTree(r, probs + kAlign, 4);
}

// Decodes symbols until goal more bytes are in the window (kGoal), the end marker
// (kMarker, where marker allows it), or a fault. With probe, one symbol is decoded
// even at goal 0: the end marker is then kMarker, anything else kOver.
RunEnd Run(Model& m, PackedSource& src, DecodedSink& sink, uint64_t goal, bool marker, bool probe) {
  Range r{m.Range, m.Code, src.Next, src.Limit, &src};
  uint16_t* const probs = m.Probs;
  uint8_t* const win = m.Window;
  const uint32_t size = m.Size;
  const uint32_t lc = m.Lc;
  const uint32_t lpMask = (1u << m.Lp) - 1;
  const uint32_t pbMask = (1u << m.Pb) - 1;
  uint32_t state = m.State;
  uint32_t rep0 = m.Rep[0], rep1 = m.Rep[1], rep2 = m.Rep[2], rep3 = m.Rep[3];
  uint32_t at = m.At;
  uint32_t reach = m.Reach;
  uint64_t pos = m.Pos;
  uint64_t left = goal;
  RunEnd end = RunEnd::kGoal;

  uint32_t flushAt = m.Flushed + kFlushRun < size ? m.Flushed + kFlushRun : size;
  for (;;) {
    if (at >= flushAt) {
      m.At = at;
      Flush(m, sink);
      at = m.At;
      flushAt = m.Flushed + kFlushRun < size ? m.Flushed + kFlushRun : size;
    }
    if (left == 0 && !probe) break;
    if (src.PastEnd | src.Failed) {
      end = src.Failed ? RunEnd::kFailed : RunEnd::kShort;
      break;
    }
    uint32_t posState = static_cast<uint32_t>(pos) & pbMask;
    if (Bit(r, probs[kIsMatch + (state << 4) + posState]) == 0) {
      // A literal, modelled on the byte before it and, after a match, on the byte
      // that the last distance points at.
      if (left == 0) {
        end = RunEnd::kOver;
        break;
      }
      uint32_t prev = reach == 0 ? 0 : win[(at == 0 ? size : at) - 1];
      uint16_t* lit = probs + kLiteral +
                      0x300 * (((static_cast<uint32_t>(pos) & lpMask) << lc) + (prev >> (8 - lc)));
      uint32_t symbol = 1;
      if (state >= kLiteralStates) {
        uint32_t from = at > rep0 ? at - rep0 - 1 : at + size - rep0 - 1;
        uint32_t matchByte = win[from];
        do {
          uint32_t matchBit = (matchByte >> 7) & 1;
          matchByte <<= 1;
          uint32_t bit = Bit(r, lit[((1 + matchBit) << 8) + symbol]);
          symbol = (symbol << 1) | bit;
          if (matchBit != bit) break;
        } while (symbol < 0x100);
      }
      while (symbol < 0x100) symbol = (symbol << 1) | Bit(r, lit[symbol]);
      win[at++] = static_cast<uint8_t>(symbol);
      state = state < 4 ? 0 : state < 10 ? state - 3 : state - 6;
      ++pos;
      --left;
      if (reach < size) ++reach;
      continue;
    }
    uint32_t len;
    if (Bit(r, probs[kIsRep + state]) == 0) {
      // A match at a new distance.
      len = Length(r, probs + kLength, posState);
      state = state < kLiteralStates ? 7 : 10;
      uint32_t dist = Distance(r, probs, len);
      if (dist == kMarkerDistance) {
        end = marker ? RunEnd::kMarker : RunEnd::kDamaged;
        break;
      }
      rep3 = rep2;
      rep2 = rep1;
      rep1 = rep0;
      rep0 = dist;
    } else {
      // A match at one of the last four distances, or the one byte at the last.
      if (reach == 0) {
        end = RunEnd::kDamaged;
        break;
      }
      if (Bit(r, probs[kIsRepG0 + state]) == 0) {
        if (Bit(r, probs[kIsRep0Long + (state << 4) + posState]) == 0) {
          if (left == 0) {
            end = RunEnd::kOver;
            break;
          }
          if (rep0 >= reach) {
            end = RunEnd::kDamaged;
            break;
          }
          uint32_t from = at > rep0 ? at - rep0 - 1 : at + size - rep0 - 1;
          win[at] = win[from];
          ++at;
          state = state < kLiteralStates ? 9 : 11;
          ++pos;
          --left;
          if (reach < size) ++reach;
          continue;
        }
      } else {
        uint32_t dist;
        if (Bit(r, probs[kIsRepG1 + state]) == 0) {
          dist = rep1;
        } else {
          if (Bit(r, probs[kIsRepG2 + state]) == 0) {
            dist = rep2;
          } else {
            dist = rep3;
            rep3 = rep2;
          }
          rep2 = rep1;
        }
        rep1 = rep0;
        rep0 = dist;
      }
      len = Length(r, probs + kRepLength, posState);
      state = state < kLiteralStates ? 8 : 11;
    }
    if (rep0 >= reach) {
      end = RunEnd::kDamaged;
      break;
    }
    // The copy: in runs where neither end wraps, byte by byte since they may overlap.
    uint32_t count = len + kMatchMin;
    bool over = count > left;
    if (over) count = static_cast<uint32_t>(left);
    uint32_t from = at > rep0 ? at - rep0 - 1 : at + size - rep0 - 1;
    pos += count;
    left -= count;
    reach = size - reach < count ? size : reach + count;
    while (count > 0) {
      uint32_t n = count;
      if (n > size - at) n = size - at;
      if (n > size - from) n = size - from;
      uint8_t* d = win + at;
      const uint8_t* s = win + from;
      for (uint32_t i = 0; i < n; ++i) d[i] = s[i];
      at += n;
      from += n;
      count -= n;
      if (from == size) from = 0;
      if (at == size) {
        m.At = at;
        Flush(m, sink);
        at = m.At;
        flushAt = m.Flushed + kFlushRun < size ? m.Flushed + kFlushRun : size;
      }
    }
    if (over) {
      end = RunEnd::kOver;
      break;
    }
  }
  m.At = at;
  Flush(m, sink);
  m.Reach = reach;
  m.Pos = pos;
  m.State = state;
  m.Rep[0] = rep0;
  m.Rep[1] = rep1;
  m.Rep[2] = rep2;
  m.Rep[3] = rep3;
  m.Range = r.Range;
  m.Code = r.Code;
  src.Next = r.Next;
  // Running out of packed bytes outranks how the run ended: past the end the
  // decoder saw zeros, and what it made of them is no fault of the data.
  if (src.Failed) return RunEnd::kFailed;
  if (src.PastEnd) return RunEnd::kShort;
  return end;
}

bool SplitProperties(uint32_t byte, uint32_t& lc, uint32_t& lp, uint32_t& pb) {
  if (byte >= 9 * 5 * 5) return false;
  lc = byte % 9;
  lp = (byte / 9) % 5;
  pb = byte / 45;
  return true;
}

uint64_t Remaining(const DecodedSink& sink) { return sink.Limit - sink.Written; }

}  // namespace

bool ParseLzmaProperties(const uint8_t bytes[5], LzmaProperties& props) {
  uint32_t lc, lp, pb;
  if (!SplitProperties(bytes[0], lc, lp, pb)) return false;
  props.Lc = static_cast<uint8_t>(lc);
  props.Lp = static_cast<uint8_t>(lp);
  props.Pb = static_cast<uint8_t>(pb);
  props.Dictionary = static_cast<uint32_t>(bytes[1]) | static_cast<uint32_t>(bytes[2]) << 8 |
                     static_cast<uint32_t>(bytes[3]) << 16 | static_cast<uint32_t>(bytes[4]) << 24;
  return true;
}

uint32_t LzmaWorkspaceBytes(const LzmaProperties& props, uint64_t limit) {
  if (props.Lc > 8 || props.Lp > 4 || props.Pb > 4) return 0;
  uint64_t window = WindowFor(props.Dictionary, limit);
  if (window > kMaxWorkspace) return 0;
  return ModelBytes(props.Lc, props.Lp) + static_cast<uint32_t>(window) + 16;
}

DecodeStatus DecodeLzma(PackedSource& src, DecodedSink& sink, Workspace ws,
                        const LzmaProperties& props) {
  uint32_t need = LzmaWorkspaceBytes(props, sink.Limit);
  if (need == 0) return props.Lc > 8 || props.Lp > 4 || props.Pb > 4 ? DecodeStatus::kDamaged
                                                                       : DecodeStatus::kWindowTooLarge;
  Model m;
  m.Lc = props.Lc;
  m.Lp = props.Lp;
  m.Pb = props.Pb;
  if (!PlaceModel(m, ws, ModelBytes(m.Lc, m.Lp), WindowFor(props.Dictionary, sink.Limit)))
    return DecodeStatus::kWindowTooLarge;
  ResetState(m);
  if (!StartRange(m, src)) {
    if (src.Failed) return DecodeStatus::kUnreadable;
    return src.PastEnd ? DecodeStatus::kTooShort : DecodeStatus::kDamaged;
  }
  RunEnd end = Run(m, src, sink, Remaining(sink), true, false);
  if (end == RunEnd::kGoal) {
    // At the declared size the stream may end there, or carry the end marker; any
    // other symbol is data past the size.
    if (m.Code == 0 && PackedLeft(src) == 0) return DecodeStatus::kDone;
    end = Run(m, src, sink, 0, true, true);
    if (end == RunEnd::kMarker) {
      if (m.Code != 0) return DecodeStatus::kDamaged;
      return PackedLeft(src) == 0 ? DecodeStatus::kDone : DecodeStatus::kTooLong;
    }
    if (end == RunEnd::kOver) return DecodeStatus::kTooLong;
  }
  switch (end) {
    case RunEnd::kMarker:
    case RunEnd::kShort: return DecodeStatus::kTooShort;
    case RunEnd::kOver: return DecodeStatus::kTooLong;
    case RunEnd::kFailed: return DecodeStatus::kUnreadable;
    default: return DecodeStatus::kDamaged;
  }
}

DecodeStatus ReadZipLzmaHeader(PackedSource& src, LzmaProperties& props) {
  uint8_t head[9];
  for (uint8_t& b : head) b = TakePacked(src);
  if (src.Failed) return DecodeStatus::kUnreadable;
  if (src.PastEnd) return DecodeStatus::kTooShort;
  // Two version bytes of the writer, which say nothing about the data, then the
  // length of the properties: always five.
  if (head[2] != 5 || head[3] != 0) return DecodeStatus::kDamaged;
  return ParseLzmaProperties(head + 4, props) ? DecodeStatus::kDone : DecodeStatus::kDamaged;
}

bool ParseLzma2Dictionary(uint8_t byte, uint32_t& dictionary) {
  if (byte > 40) return false;
  dictionary = byte == 40 ? 0xFFFFFFFF : (2u | (byte & 1u)) << (byte / 2 + 11);
  return true;
}

uint32_t Lzma2WorkspaceBytes(uint32_t dictionary, uint64_t limit) {
  uint64_t window = WindowFor(dictionary, limit);
  if (window > kMaxWorkspace) return 0;
  // An LZMA2 chunk may ask for lc + lp up to 4: the models are laid out for that.
  return ModelBytes(4, 0) + static_cast<uint32_t>(window) + 16;
}

namespace {

// The bytes of an uncompressed chunk, into the window as any decoded bytes.
DecodeStatus CopyChunk(Model& m, PackedSource& src, DecodedSink& sink, uint32_t count) {
  while (count > 0) {
    if (src.Next == src.Limit && !RefillPacked(src))
      return src.Failed ? DecodeStatus::kUnreadable : DecodeStatus::kTooShort;
    uint32_t n = static_cast<uint32_t>(src.Limit - src.Next);
    if (n > count) n = count;
    if (n > m.Size - m.At) n = m.Size - m.At;
    for (uint32_t i = 0; i < n; ++i) m.Window[m.At + i] = src.Next[i];
    src.Next += n;
    m.At += n;
    m.Pos += n;
    m.Reach = m.Size - m.Reach < n ? m.Size : m.Reach + n;
    count -= n;
    if (m.At == m.Size || m.At - m.Flushed >= kFlushRun) Flush(m, sink);
  }
  return DecodeStatus::kDone;
}

}  // namespace

DecodeStatus DecodeLzma2(PackedSource& src, DecodedSink& sink, Workspace ws, uint32_t dictionary) {
  if (Lzma2WorkspaceBytes(dictionary, sink.Limit) == 0) return DecodeStatus::kWindowTooLarge;
  Model m;
  m.Lc = m.Lp = m.Pb = 0;
  if (!PlaceModel(m, ws, ModelBytes(4, 0), WindowFor(dictionary, sink.Limit)))
    return DecodeStatus::kWindowTooLarge;
  // The first chunk must reset the dictionary, and the first LZMA chunk after a
  // reset by an uncompressed chunk must bring properties.
  bool needDictionary = true;
  bool needProperties = true;
  for (;;) {
    uint32_t control = TakePacked(src);
    if (IsPackedSpent(src)) return src.Failed ? DecodeStatus::kUnreadable : DecodeStatus::kTooShort;
    if (control == 0) {
      Flush(m, sink);
      if (Remaining(sink) != 0) return DecodeStatus::kTooShort;
      return PackedLeft(src) == 0 ? DecodeStatus::kDone : DecodeStatus::kTooLong;
    }
    if (control >= 0xE0 || control == 1) {
      needProperties = true;
      needDictionary = false;
      ResetDictionary(m);
    } else if (needDictionary || (control > 2 && control < 0x80)) {
      return DecodeStatus::kDamaged;
    }
    uint8_t head[5];
    uint32_t headLength = control >= 0xC0 ? 5 : control >= 0x80 ? 4 : 2;
    for (uint32_t i = 0; i < headLength; ++i) head[i] = TakePacked(src);
    if (IsPackedSpent(src)) return src.Failed ? DecodeStatus::kUnreadable : DecodeStatus::kTooShort;
    if (control < 0x80) {
      uint32_t count = (static_cast<uint32_t>(head[0]) << 8 | head[1]) + 1;
      if (count > Remaining(sink) - (m.At - m.Flushed)) return DecodeStatus::kTooLong;
      DecodeStatus copied = CopyChunk(m, src, sink, count);
      if (copied != DecodeStatus::kDone) {
        Flush(m, sink);
        return copied;
      }
      continue;
    }
    uint32_t unpacked = ((control & 0x1F) << 16 | static_cast<uint32_t>(head[0]) << 8 | head[1]) + 1;
    uint32_t packed = (static_cast<uint32_t>(head[2]) << 8 | head[3]) + 1;
    if (control >= 0xC0) {
      uint32_t lc, lp, pb;
      if (!SplitProperties(head[4], lc, lp, pb) || lc + lp > 4) return DecodeStatus::kDamaged;
      m.Lc = lc;
      m.Lp = lp;
      m.Pb = pb;
      needProperties = false;
    } else if (needProperties) {
      return DecodeStatus::kDamaged;
    }
    if (control >= 0xA0) ResetState(m);
    if (unpacked > Remaining(sink) - (m.At - m.Flushed)) return DecodeStatus::kTooLong;
    uint64_t before = PackedLeft(src);
    if (!StartRange(m, src)) {
      if (src.Failed) return DecodeStatus::kUnreadable;
      return src.PastEnd ? DecodeStatus::kTooShort : DecodeStatus::kDamaged;
    }
    RunEnd end = Run(m, src, sink, unpacked, false, false);
    if (end == RunEnd::kShort) return DecodeStatus::kTooShort;
    if (end == RunEnd::kFailed) return DecodeStatus::kUnreadable;
    if (end != RunEnd::kGoal) return DecodeStatus::kDamaged;
    // Each chunk's range coder ends flushed, exactly at the size its header gave.
    if (before - PackedLeft(src) != packed || m.Code != 0) return DecodeStatus::kDamaged;
  }
}

}  // namespace kelvora::archive
