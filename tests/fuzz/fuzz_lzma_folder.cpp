// One 7z folder described by the input, decoded and cut into entries: the chain
// of coders, its bind pairs and sizes, and the entries' sizes may be anything. The
// input gives, in order: the number of coders less one (low two bits), then per
// coder its method (0 copy, 1 LZMA, 2 LZMA2, 3 BCJ, 4 delta, else unknown; with
// bit 7, two in streams), its properties (5, 1, 0, 1 bytes) and its size (two
// bytes); per bind pair one byte (in: bits 0-1, out: bits 2-3); the number of
// entries (low three bits) and their sizes (two bytes each); the packed length
// (two bytes); and the packed bytes. No entry may get more than its size, and
// each exactly its size when the folder says done.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "archive/decode.h"
#include "tests/archive/memory_archive.h"

namespace {

using namespace kelvora::archive;

struct Reader {
  const uint8_t* At;
  const uint8_t* End;
  bool Short = false;
  uint32_t Byte() {
    if (At == End) {
      Short = true;
      return 0;
    }
    return *At++;
  }
  uint32_t Two() { return Byte() | Byte() << 8; }
};

uint64_t Taken[8];
void Take(DecodedSink& sink, const uint8_t* bytes, uint32_t count) {
  uint64_t& taken = Taken[reinterpret_cast<uintptr_t>(sink.Context)];
  volatile uint8_t sum = 0;
  for (uint32_t i = 0; i < count; ++i) sum = sum + bytes[i];
  taken += count;
  if (taken > sink.Limit) __builtin_trap();
}

struct Entries {
  FolderEntries Face;
  DecodedSink Sinks[8];
  uint32_t Count, Next;
};

DecodedSink* NextEntry(FolderEntries& f) {
  Entries& e = *static_cast<Entries*>(f.Context);
  return e.Next < e.Count ? &e.Sinks[e.Next++] : nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint8_t kIds[5][4] = {{0x00}, {0x03, 0x01, 0x01}, {0x21}, {0x03, 0x03, 0x01, 0x03}, {0x03}};
  static const uint8_t kIdLengths[5] = {1, 3, 1, 4, 1};
  static const uint8_t kPropLengths[5] = {0, 5, 1, 0, 1};
  Reader r{data, data + size};
  SevenZipFolder folder{};
  folder.Coders = (r.Byte() & 3) + 1;
  for (uint32_t i = 0; i < folder.Coders; ++i) {
    FolderCoder& c = folder.Coder[i];
    uint32_t m = r.Byte();
    uint32_t method = m & 0x7F;
    c.Inputs = m & 0x80 ? 2 : 1;
    c.Outputs = 1;
    if (method < 5) {
      c.IdLength = kIdLengths[method];
      for (uint32_t k = 0; k < c.IdLength; ++k) c.Id[k] = kIds[method][k];
      c.PropertiesLength = kPropLengths[method];
    } else {
      c.IdLength = 1;
      c.Id[0] = static_cast<uint8_t>(method);
    }
    for (uint32_t k = 0; k < c.PropertiesLength; ++k) c.Properties[k] = static_cast<uint8_t>(r.Byte());
    c.UnpackSize = r.Two();
  }
  folder.Binds = folder.Coders - 1;
  for (uint32_t b = 0; b < folder.Binds; ++b) {
    uint32_t v = r.Byte();
    folder.Bind[b] = {v & 3, (v >> 2) & 3};
  }
  static Entries entries;
  entries.Count = r.Byte() & 7;
  entries.Next = 0;
  entries.Face = {NextEntry, &entries};
  for (uint32_t i = 0; i < entries.Count; ++i) {
    entries.Sinks[i] = {Take, reinterpret_cast<void*>(static_cast<uintptr_t>(i)), r.Two(), 0};
    Taken[i] = 0;
  }
  folder.PackedAt = 0;
  folder.PackedLength = r.Two();
  if (r.Short) return 0;
  std::vector<uint8_t> packed(r.At, r.End);
  kelvora::testing::SetMemoryArchive(packed);
  static Input in;
  StartInput(in, packed.size());
  DecodeStatus status;
  uint32_t need = SevenZipFolderWorkspaceBytes(folder, status);
  if (status != DecodeStatus::kDone) return 0;
  std::vector<uint8_t> ws(need);
  status = DecodeSevenZipFolder(in, folder, entries.Face, {ws.data(), need});
  for (uint32_t i = 0; i < entries.Count; ++i) {
    if (Taken[i] != entries.Sinks[i].Written) __builtin_trap();
    if (status == DecodeStatus::kDone && entries.Sinks[i].Written != entries.Sinks[i].Limit) __builtin_trap();
  }
  return 0;
}
