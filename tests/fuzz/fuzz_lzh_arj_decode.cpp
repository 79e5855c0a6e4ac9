// One decoder family (KELVORA_DECODER names it: LzhFamily or ArjFamily) on bytes of any kind.
// The input: a method byte, the declared size (4 bytes, little-endian, at most
// 1 MiB is taken), then the packed bytes. The decoder must never read outside
// them or write outside the workspace it asked for (the sanitizer sees both, the
// workspace being allocated to the byte), must end, must hand over no more than the
// declared size, and exactly that when it says the data decoded.
#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "archive/archive.h"
#include "archive/decode.h"
#include "tests/archive/memory_archive.h"

namespace {

using namespace kelvora;

void Count(archive::DecodedSink& sink, const uint8_t*, uint32_t count) {
  if (sink.Written + count > sink.Limit) __builtin_trap();
}

constexpr archive::LzhMethod kLzhMethods[] = {
    archive::LzhMethod::kLh0, archive::LzhMethod::kLz4, archive::LzhMethod::kLh1,
    archive::LzhMethod::kLh4, archive::LzhMethod::kLh5, archive::LzhMethod::kLh6,
    archive::LzhMethod::kLh7, archive::LzhMethod::kLzs, archive::LzhMethod::kLz5};

// Each family: how many methods it has, the workspace each asks for, the call.
struct LzhFamily {
  static constexpr uint8_t kMethods = sizeof kLzhMethods / sizeof kLzhMethods[0];
  static uint32_t Bytes(uint8_t m) { return archive::LzhWorkspaceBytes(kLzhMethods[m]); }
  static archive::DecodeStatus Run(uint8_t m, archive::PackedSource& src, archive::DecodedSink& sink,
                                   const archive::Workspace& ws) {
    return archive::DecodeLzh(kLzhMethods[m], src, sink, ws);
  }
};
struct ArjFamily {
  static constexpr uint8_t kMethods = 5;
  static uint32_t Bytes(uint8_t m) { return archive::ArjWorkspaceBytes(m); }
  static archive::DecodeStatus Run(uint8_t m, archive::PackedSource& src, archive::DecodedSink& sink,
                                   const archive::Workspace& ws) {
    return archive::DecodeArj(m, src, sink, ws);
  }
};
using Family = KELVORA_DECODER;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  uint8_t method = static_cast<uint8_t>(data[0] % Family::kMethods);
  uint64_t limit = archive::Le32(data + 1) & ((1u << 20) - 1);
  std::vector<uint8_t> bytes(data + 5, data + size);
  testing::SetMemoryArchive(bytes);
  static archive::Input in;
  archive::StartInput(in, bytes.size());
  static archive::PackedSource src;
  archive::StartPacked(src, in, 0, bytes.size());
  uint32_t need = Family::Bytes(method);
  std::unique_ptr<uint8_t[]> room(need ? new uint8_t[need] : nullptr);
  archive::DecodedSink sink{Count, nullptr, limit, 0};
  archive::DecodeStatus s = Family::Run(method, src, sink, archive::Workspace{room.get(), need});
  if (sink.Written > limit) __builtin_trap();
  if (s == archive::DecodeStatus::kDone && sink.Written != limit) __builtin_trap();
  if (s == archive::DecodeStatus::kWindowTooLarge || s == archive::DecodeStatus::kUnreadable) __builtin_trap();
  return 0;
}
