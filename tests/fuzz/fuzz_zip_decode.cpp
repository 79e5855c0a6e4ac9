// One ZIP decoder (KELVORA_DECODER names it: Inflate, Unshrink or Explode) on bytes
// of any kind. The first byte picks the form (bit 0 Deflate64; bits 1 and 2 the
// implode flags), the next three the declared size, the rest is the packed data.
// The workspace is exactly the size the decoder asks for, so that ASan sees any
// write past it; the packed bytes are read only through the memory archive. The
// decoder must end (libFuzzer's timeout catches one that does not), never hand
// the sink more than the declared size, and say kDone only when it handed exactly
// that.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "archive/decode.h"
#include "tests/archive/memory_archive.h"

namespace {

void Count(kelvora::archive::DecodedSink& sink, const uint8_t* bytes, uint32_t count) {
  // Touch every byte handed over, so that ASan sees a run taken from outside the window.
  uint8_t sum = 0;
  for (uint32_t i = 0; i < count; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  *static_cast<uint8_t*>(sink.Context) ^= sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kelvora;
  using archive::DecodeStatus;
  if (size < 4) return 0;
  uint8_t form = data[0];
  uint64_t limit = data[1] | data[2] << 8 | static_cast<uint64_t>(data[3]) << 16;
  std::vector<uint8_t> packed(data + 4, data + size);
  testing::SetMemoryArchive(packed);
  static archive::Input in;
  archive::StartInput(in, packed.size());
  static archive::PackedSource src;
  archive::StartPacked(src, in, 0, packed.size());
  uint8_t sum = 0;
  archive::DecodedSink sink{Count, &sum, limit, 0};
  bool deflate64 = (form & 1) != 0;
  uint16_t flags = form & 6;
  (void)deflate64;
  (void)flags;
#define KELVORA_CALL_Inflate archive::Inflate(src, sink, work, deflate64)
#define KELVORA_CALL_Unshrink archive::Unshrink(src, sink, work)
#define KELVORA_CALL_Explode archive::Explode(src, sink, work, flags)
#define KELVORA_NEED_Inflate archive::InflateWorkspaceBytes(deflate64)
#define KELVORA_NEED_Unshrink archive::UnshrinkWorkspaceBytes()
#define KELVORA_NEED_Explode archive::ExplodeWorkspaceBytes()
#define KELVORA_PASTE(a, b) a##b
#define KELVORA_EXPAND(a, b) KELVORA_PASTE(a, b)
  uint32_t need = KELVORA_EXPAND(KELVORA_NEED_, KELVORA_DECODER);
  std::vector<uint8_t>* memory = new std::vector<uint8_t>(need);
  archive::Workspace work{memory->data(), need};
  DecodeStatus status = KELVORA_EXPAND(KELVORA_CALL_, KELVORA_DECODER);
  delete memory;
  if (sink.Written > limit) __builtin_trap();
  if (status == DecodeStatus::kDone && sink.Written != limit) __builtin_trap();
  // Nothing outside the packed range was asked for.
  if (src.At > src.End || src.End > packed.size() || in.Failed) __builtin_trap();
  return 0;
}
