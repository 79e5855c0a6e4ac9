// The ARJ methods: 0 stored; 1 to 3, the static-Huffman blocks of -lh6- and
// -lh7- (huffman.cpp) with ARJ's window of 26,624 bytes and the position code of
// -lh7-; 4, "fastest", a plain LZ77 of its own bit codes. Methods 1 to 3 differ only
// in how hard the encoder looked for matches.
//
// Method 4: a length code first, n ones (at most 7) and a zero (left out after 7
// ones), then n bits v: 2^n - 1 + v. 0 is a byte, in 8 bits; any other value c is a
// match of c + 2 bytes, whose position follows: n ones (at most 4) and a zero (left
// out after 4), then 9 + n bits v; the distance is 512 * (2^n - 1) + v + 1.
//
// How a decoding ends is the same for every method (decode.h). Leaves out: any
// method above 4 (kNotDecoded). Assumes: the packed bytes are hostile (huffman.h);
// a distance before the first byte is damage, since no ARJ refers to what its
// decoder's window holds before it.
#include "huffman.h"

namespace kelvora::archive {

using namespace lzfamily;

namespace {

constexpr uint32_t kArjDictionary = 26624;
constexpr BlockShape kArjBlocks = {kArjDictionary, 17, 5};

constexpr uint32_t kFastLengthOnes = 7;
constexpr uint32_t kFastPositionOnes = 4;
constexpr uint32_t kFastPositionBits = 9;

// The ones of a method-4 code, at most most; the zero after fewer is taken too.
uint32_t TakeOnes(BitReader& r, uint32_t most) {
  uint32_t ones = LeadingOnes(r);
  if (ones >= most) {
    SkipBits(r, most);
    return most;
  }
  SkipBits(r, ones + 1);
  return ones;
}

DecodeStatus DecodeFastest(PackedSource& src, DecodedSink& sink, uint8_t* ring, uint32_t size) {
  Window w;
  StartWindow(w, ring, size, 0, kArjDictionary, sink);
  BitReader r;
  StartBits(r, src);
  while (!IsWindowFull(w)) {
    // 8 + 7 for the length, 5 + 13 for the position: 33 at most.
    EnsureBits(r, 33);
    uint32_t n = TakeOnes(r, kFastLengthOnes);
    uint32_t c = (1u << n) - 1 + TakeBits(r, n);
    if (c == 0) {
      PutByte(w, static_cast<uint8_t>(TakeBits(r, 8)));
    } else {
      uint32_t p = TakeOnes(r, kFastPositionOnes);
      uint32_t distance = (((1u << p) - 1) << kFastPositionBits) + TakeBits(r, kFastPositionBits + p) + 1;
      if (HasOverrun(r)) break;
      if (distance > w.Produced) return DecodeStatus::kDamaged;
      if (!CopyMatch(w, distance, c + 2)) {
        FlushWindow(w);
        return DecodeStatus::kTooLong;
      }
    }
    if (HasOverrun(r)) break;
  }
  FlushWindow(w);
  if (HasOverrun(r)) return OverrunStatus(r);
  return BytesUntaken(r) > 0 ? DecodeStatus::kTooLong : DecodeStatus::kDone;
}

}  // namespace

uint32_t ArjWorkspaceBytes(uint8_t method) {
  if (method >= 1 && method <= 3) return BlocksWorkspaceBytes(kArjBlocks);
  if (method == 4) return RingSizeFor(kArjDictionary + kOvershootRoom) + kAlignSlack;
  return 0;
}

DecodeStatus DecodeArj(uint8_t method, PackedSource& src, DecodedSink& sink, const Workspace& ws) {
  if (method == 0) return CopyStored(src, sink);
  if (method >= 1 && method <= 3) return DecodeBlocks(kArjBlocks, src, sink, ws);
  if (method != 4) return DecodeStatus::kNotDecoded;
  uint32_t size = RingSizeFor(kArjDictionary + kOvershootRoom);
  uint8_t* ring = AlignedWorkspace(ws, size);
  if (!ring) return DecodeStatus::kWindowTooLarge;
  return DecodeFastest(src, sink, ring, size);
}

}  // namespace kelvora::archive
