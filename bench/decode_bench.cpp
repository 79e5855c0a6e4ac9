// The ZIP decoders alone, over the deflate (method 8) and Deflate64 (9) entries of
// one zip held in memory: each entry inflated into a sink that takes its CRC-32,
// checked against the central directory's. Prints the bytes made, the best time
// of the repeats and the rate. Built and run by bench/decode.py.
//   decode_bench FILE.zip [repeats]
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <vector>

#include "archive/archive.h"
#include "archive/decode.h"
#include "common/services.h"

namespace {
std::vector<uint8_t> File;

uint32_t Get16(size_t at) { return File[at] | File[at + 1] << 8; }
uint32_t Get32(size_t at) { return Get16(at) | Get16(at + 2) << 16; }

struct Crc {
  uint32_t Value;
};
void TakeCrc(kelvora::archive::DecodedSink& sink, const uint8_t* bytes, uint32_t count) {
  Crc* c = static_cast<Crc*>(sink.Context);
  c->Value = kelvora::archive::Crc32(c->Value, bytes, count);
}
void TakeNothing(kelvora::archive::DecodedSink&, const uint8_t*, uint32_t) {}

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}
}  // namespace

namespace kelvora {
Status ReadArchiveBytes(uint64_t offset, uint8_t* into, uint32_t count, uint32_t& got) {
  got = 0;
  if (offset >= File.size()) return kOk;
  uint64_t n = File.size() - offset;
  if (n > count) n = count;
  memcpy(into, File.data() + offset, n);
  got = static_cast<uint32_t>(n);
  return kOk;
}
namespace archive {
// crc.cpp's CRC of a file range needs it; nothing here calls that.
bool ReadAt(Input&, uint64_t, void*, uint32_t) { return false; }
}  // namespace archive
}  // namespace kelvora

int main(int argc, char** argv) {
  using namespace kelvora::archive;
  if (argc < 2) return 2;
  FILE* f = fopen(argv[1], "rb");
  if (!f) return 2;
  fseek(f, 0, SEEK_END);
  File.resize(ftell(f));
  fseek(f, 0, SEEK_SET);
  if (fread(File.data(), 1, File.size(), f) != File.size()) return 2;
  fclose(f);
  int repeats = argc > 2 ? atoi(argv[2]) : 3;
  // The central directory from the end record (no comment, no Zip64 here).
  size_t end = File.size() - 22;
  if (Get32(end) != 0x06054B50) return 3;
  uint32_t entries = Get16(end + 10);
  size_t cd = Get32(end + 16);
  static Input in;
  static PackedSource src;
  std::vector<uint8_t> memory(InflateWorkspaceBytes(true));
  for (const char* mode : {"crc", "bare"}) {
    double best = 1e9;
    uint64_t made = 0;
    for (int r = 0; r < repeats; ++r) {
      double start = Now();
      made = 0;
      size_t at = cd;
      for (uint32_t e = 0; e < entries; ++e) {
        uint32_t method = Get16(at + 10), crc = Get32(at + 16), packed = Get32(at + 20), size = Get32(at + 24);
        uint32_t local = Get32(at + 42);
        size_t data = local + 30 + Get16(local + 26) + Get16(local + 28);
        at += 46 + Get16(at + 28) + Get16(at + 30) + Get16(at + 32);
        if (method != 8 && method != 9) continue;
        in.Size = File.size();  // the Input fields StartPacked reads
        in.Failed = false;
        StartPacked(src, in, data, packed);
        Crc c{0};
        DecodedSink sink{strcmp(mode, "crc") == 0 ? TakeCrc : TakeNothing, &c, size, 0};
        DecodeStatus s = Inflate(src, sink, {memory.data(), static_cast<uint32_t>(memory.size())}, method == 9);
        if (s != DecodeStatus::kDone || (strcmp(mode, "crc") == 0 && c.Value != crc)) {
          fprintf(stderr, "entry %u: status %d\n", e, static_cast<int>(s));
          return 1;
        }
        made += size;
      }
      double t = Now() - start;
      if (t < best) best = t;
    }
    printf("%s %llu %.4f %.1f\n", mode, static_cast<unsigned long long>(made), best, made / best / 1e6);
  }
  return 0;
}
