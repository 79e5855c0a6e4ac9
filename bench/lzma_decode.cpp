// The LZMA and LZMA2 decoders alone, on a stream in memory: decodes it --repeat
// times into a sink that only counts, and prints the best time. Built and run by
// bench/lzma_decode.py.
//   lzma_decode lzma|lzma2 PROPS_HEX STREAM SIZE REPEAT
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <vector>

#include "archive/decode.h"
#include "common/services.h"

namespace {
std::vector<uint8_t> Member;
}

namespace kelvora {
Status ReadArchiveBytes(uint64_t offset, uint8_t* into, uint32_t count, uint32_t& got) {
  got = 0;
  if (offset < Member.size()) {
    uint64_t n = Member.size() - offset;
    got = n < count ? static_cast<uint32_t>(n) : count;
    memcpy(into, Member.data() + offset, got);
  }
  return kOk;
}
}  // namespace kelvora

namespace {
uint64_t Sum;
void Count(kelvora::archive::DecodedSink&, const uint8_t* bytes, uint32_t count) {
  Sum += bytes[0] + bytes[count - 1];
}
double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}
}  // namespace

int main(int argc, char** argv) {
  using namespace kelvora::archive;
  if (argc != 6) return 2;
  bool two = strcmp(argv[1], "lzma2") == 0;
  uint8_t props[5] = {};
  for (int i = 0; i < 5 && argv[2][2 * i]; ++i) sscanf(argv[2] + 2 * i, "%2hhx", &props[i]);
  FILE* f = fopen(argv[3], "rb");
  if (!f) return 2;
  int c;
  while ((c = fgetc(f)) != EOF) Member.push_back(static_cast<uint8_t>(c));
  fclose(f);
  uint64_t size = strtoull(argv[4], nullptr, 10);
  int repeat = atoi(argv[5]);
  LzmaProperties p{};
  uint32_t dictionary = 0;
  uint32_t need = 0;
  if (two) {
    ParseLzma2Dictionary(props[0], dictionary);
    need = Lzma2WorkspaceBytes(dictionary, size);
  } else {
    ParseLzmaProperties(props, p);
    need = LzmaWorkspaceBytes(p, size);
  }
  std::vector<uint8_t> ws(need);
  static Input in;
  static PackedSource src;
  double best = 1e9;
  for (int r = 0; r < repeat; ++r) {
    // Only what the packed source reads of it.
    in.Size = Member.size();
    in.Failed = false;
    StartPacked(src, in, 0, Member.size());
    DecodedSink sink{Count, nullptr, size, 0};
    double t0 = Now();
    DecodeStatus s = two ? DecodeLzma2(src, sink, {ws.data(), need}, dictionary)
                         : DecodeLzma(src, sink, {ws.data(), need}, p);
    double t = Now() - t0;
    if (s != DecodeStatus::kDone) {
      fprintf(stderr, "status %d\n", static_cast<int>(s));
      return 1;
    }
    if (t < best) best = t;
  }
  printf("%.6f\n", best);
  return 0;
}
