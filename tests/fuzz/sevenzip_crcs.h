// Makes a 7z's two CRCs right before the reader sees it, so that the fuzzer's
// mutations reach the header's syntax instead of dying at its checks; the checks
// themselves are tested with real archives.
#pragma once
#include <stdint.h>

#include <vector>

#include "archive/archive.h"

inline void FixSevenZipCrcs(std::vector<uint8_t>& b) {
  using kelvora::archive::Crc32;
  using kelvora::archive::Le64;
  if (b.size() < 32) return;
  auto put = [&b](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  uint64_t offset = Le64(&b[12]), size = Le64(&b[20]);
  uint64_t room = b.size() - 32;
  if (offset <= room && size <= room - offset && size <= UINT32_MAX)
    put(28, Crc32(0, &b[32 + offset], static_cast<uint32_t>(size)));
  put(8, Crc32(0, &b[12], 20));
}
