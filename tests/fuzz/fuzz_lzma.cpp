// One of the LZMA family's decoders (KELVORA_LZMA_TARGET: 1 LZMA, 2 LZMA2, 3 the
// BCJ x86 and delta filters) on bytes of any kind. The input opens with the
// declared size (two bytes) and the properties: five bytes for LZMA, one for
// LZMA2, one for the filters (0 BCJ, else the delta distance) and one more, the
// length of the runs they are fed in. The workspace is exactly what the decoder
// asked for, so that AddressSanitizer sees any write outside it; the sink checks
// that no more than the declared size arrives, and exactly that when it says done.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "archive/decode.h"
#include "tests/archive/memory_archive.h"

namespace {

using namespace kelvora::archive;

uint64_t Taken;
void Take(DecodedSink& sink, const uint8_t* bytes, uint32_t count) {
  // Every byte handed over is read, so that one outside the window is seen.
  volatile uint8_t sum = 0;
  for (uint32_t i = 0; i < count; ++i) sum = sum + bytes[i];
  Taken += count;
  if (Taken > sink.Limit) __builtin_trap();
}

void CheckEnd(DecodeStatus status, const DecodedSink& sink) {
  if (Taken != sink.Written) __builtin_trap();
  if (status == DecodeStatus::kDone && sink.Written != sink.Limit) __builtin_trap();
}

int DecodeStream(const uint8_t* data, size_t size) {
  size_t head = KELVORA_LZMA_TARGET == 1 ? 7 : 3;
  if (size < head) return 0;
  uint64_t limit = data[0] | data[1] << 8;
  std::vector<uint8_t> packed(data + head, data + size);
  kelvora::testing::SetMemoryArchive(packed);
  static Input in;
  static PackedSource src;
  StartInput(in, packed.size());
  StartPacked(src, in, 0, packed.size());
  Taken = 0;
  DecodedSink sink{Take, nullptr, limit, 0};
  DecodeStatus status;
  if (KELVORA_LZMA_TARGET == 1) {
    LzmaProperties props;
    if (!ParseLzmaProperties(data + 2, props)) return 0;
    std::vector<uint8_t> ws(LzmaWorkspaceBytes(props, limit));
    status = DecodeLzma(src, sink, {ws.data(), static_cast<uint32_t>(ws.size())}, props);
  } else {
    uint32_t dictionary;
    if (!ParseLzma2Dictionary(data[2], dictionary)) return 0;
    std::vector<uint8_t> ws(Lzma2WorkspaceBytes(dictionary, limit));
    status = DecodeLzma2(src, sink, {ws.data(), static_cast<uint32_t>(ws.size())}, dictionary);
  }
  CheckEnd(status, sink);
  return 0;
}

int Filter(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  uint32_t which = data[2];
  uint32_t run = data[3] % 9 + 1;
  const uint8_t* bytes = data + 4;
  size_t count = size - 4;
  Taken = 0;
  DecodedSink sink{Take, nullptr, count, 0};
  static BcjX86Filter bcj;
  static DeltaFilter delta;
  DecodedSink* face;
  if (which == 0) {
    StartBcjX86(bcj, sink);
    face = &bcj.Face;
  } else {
    if (!StartDelta(delta, sink, which)) __builtin_trap();
    face = &delta.Face;
  }
  for (size_t at = 0; at < count; at += run) {
    size_t n = count - at < run ? count - at : run;
    if (!Emit(*face, bytes + at, static_cast<uint32_t>(n))) __builtin_trap();
  }
  if (which == 0) FinishBcjX86(bcj);
  // A filter hands on exactly what it takes.
  if (Taken != count || sink.Written != count) __builtin_trap();
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return KELVORA_LZMA_TARGET == 3 ? Filter(data, size) : DecodeStream(data, size);
}
