// Makes the header checks of a RAR, an ARJ and an LZH right before the reader sees
// it, along the chain of headers as far as it holds, so that the fuzzer's mutations
// reach the fields behind the checks instead of dying at them; the checks
// themselves are tested with real and hand-made archives.
#pragma once
#include <stdint.h>

#include <vector>

#include "archive/archive.h"

namespace kelvora::fuzzing {

using archive::Crc16;
using archive::Crc32;
using archive::Le16;
using archive::Le32;

// Stores the low 16 bits of v, low byte first, so 0x1234 becomes 34 12. There is no bounds check:
// the caller must know that at + 1 is inside b.
inline void Put16At(std::vector<uint8_t>& b, uint64_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32At(std::vector<uint8_t>& b, uint64_t at, uint32_t v) {
  Put16At(b, at, v & 0xFFFF);
  Put16At(b, at + 2, v >> 16);
}
inline bool StartsWith(const std::vector<uint8_t>& b, const char* s, size_t n) {
  if (b.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (b[i] != static_cast<uint8_t>(s[i])) return false;
  return true;
}

// A RAR 5 vint within [at, end); false when it does not end there.
inline bool Vint(const std::vector<uint8_t>& b, uint64_t& at, uint64_t end, uint64_t& v) {
  v = 0;
  // Low groups come first: 85 01 gives 5 + (1 << 7) = 133. Ten bytes at most keep the shift at 63
  // or below; at moves on even when the result is false.
  for (int i = 0; i < 10 && at < end; ++i) {
    uint8_t x = b[at++];
    v |= static_cast<uint64_t>(x & 0x7F) << (7 * i);
    if (!(x & 0x80)) return true;
  }
  return false;
}

inline void FixRar4Crcs(std::vector<uint8_t>& b) {
  uint64_t size = b.size(), at = 7;
  while (at + 7 <= size) {
    uint64_t headerSize = Le16(&b[at + 5]);
    // A size below 7 could not cover the fixed fields, and zero would keep the walk in place.
    if (headerSize < 7 || headerSize > size - at) return;
    // The sum starts behind its own two bytes and keeps the low half of the CRC-32. It is written
    // before the data size is tested, so a last header with truncated data still gets it.
    Put16At(b, at, Crc32(0, &b[at + 2], static_cast<uint32_t>(headerSize - 2)) & 0xFFFF);
    uint16_t flags = Le16(&b[at + 3]);
    uint8_t type = b[at + 2];
    uint64_t data = 0;
    if ((flags & 0x8000) && headerSize >= 11) data = Le32(&b[at + 7]);
    if ((type == 0x74 || type == 0x7A) && (flags & 0x100) && headerSize >= 40)
      data |= static_cast<uint64_t>(Le32(&b[at + 32])) << 32;
    if (data > size - at - headerSize) return;
    at += headerSize + data;
  }
}

inline void FixRar5Crcs(std::vector<uint8_t>& b) {
  uint64_t size = b.size(), at = 8;
  while (at + 5 <= size) {
    uint64_t p = at + 4, headerSize, type, flags, extra = 0, data = 0;
    if (!Vint(b, p, size, headerSize) || headerSize > size - p) return;
    uint64_t end = p + headerSize;
    // The header size counts from behind its own vint, but the sum covers that vint too, hence the
    // start at at + 4.
    Put32At(b, at, Crc32(0, &b[at + 4], static_cast<uint32_t>(end - at - 4)));
    if (!Vint(b, p, end, type) || !Vint(b, p, end, flags)) return;
    if ((flags & 0x01) && !Vint(b, p, end, extra)) return;
    if ((flags & 0x02) && !Vint(b, p, end, data)) return;
    if (data > size - end) return;
    at = end + data;
  }
}

inline void FixArjCrcs(std::vector<uint8_t>& b) {
  uint64_t size = b.size(), at = 0;
  for (bool main = true;; main = false) {
    if (at + 4 > size || b[at] != 0x60 || b[at + 1] != 0xEA) return;
    uint64_t n = Le16(&b[at + 2]);
    if (n == 0 || n + 8 > size - at) return;
    Put32At(b, at + 4 + n, Crc32(0, &b[at + 4], static_cast<uint32_t>(n)));
    // The main header has no packed data behind it; in the others the size lies at offset 12 and
    // needs 16 header bytes.
    uint64_t packed = !main && n >= 16 ? Le32(&b[at + 4 + 12]) : 0;
    uint64_t e = at + 8 + n;
    // Extended headers follow, each a size, its bytes and a CRC-32, until a size of zero.
    for (;;) {
      if (e + 2 > size) return;
      uint64_t m = Le16(&b[e]);
      e += 2;
      if (m == 0) break;
      if (m + 4 > size - e) return;
      Put32At(b, e + m, Crc32(0, &b[e], static_cast<uint32_t>(m)));
      e += m + 4;
    }
    at = e + packed;
  }
}

inline void FixLzhChecks(std::vector<uint8_t>& b) {
  uint64_t size = b.size(), at = 0;
  while (at + 21 <= size && b[at] != 0) {
    uint8_t level = b[at + 20];
    uint64_t next;
    if (level <= 1) {
      uint64_t headerSize = b[at];
      if (at + 2 + headerSize > size) return;
      uint8_t sum = 0;
      for (uint64_t i = at + 2; i < at + 2 + headerSize; ++i) sum = static_cast<uint8_t>(sum + b[i]);
      b[at + 1] = sum;
      next = at + 2 + headerSize + Le32(&b[at + 7]);
    } else if (level == 2) {
      uint64_t total = Le16(&b[at]);
      if (total < 26 || total > size - at) return;
      uint64_t p = at + 26, extSize = Le16(&b[at + 24]), field = 0;
      // Each extension's size includes its last two bytes, which hold the next one's size.
      // Requiring at least 3 keeps p moving.
      while (extSize >= 3 && p + extSize <= at + total) {
        if (b[p] == 0x00 && extSize >= 5 && field == 0) field = p + 1;
        p += extSize;
        extSize = Le16(&b[p - 2]);
      }
      if (field != 0) {
        // The header's CRC-16 is taken over the whole header with its own field as zero, so the
        // old value must be cleared first.
        Put16At(b, field, 0);
        Put16At(b, field, Crc16(0, &b[at], static_cast<uint32_t>(total)));
      }
      next = at + total + Le32(&b[at + 7]);
    } else {
      return;
    }
    if (next <= at) return;
    at = next;
  }
}

inline void FixRarCrcs(std::vector<uint8_t>& b) {
  // The lengths are given because both signatures end in a zero byte; they are also where each
  // walk starts.
  if (StartsWith(b, "Rar!\x1A\x07\x01\x00", 8)) FixRar5Crcs(b);
  else if (StartsWith(b, "Rar!\x1A\x07\x00", 7)) FixRar4Crcs(b);
}

}  // namespace kelvora::fuzzing
