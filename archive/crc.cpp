// The two content checks archives store: CRC-32 (ZIP, ARJ, RAR, 7z) and CRC-16/ARC
// (LZH), by table: decoded data is checked at the speed it is decoded. The tables
// are made by the compiler; the hosted programs alone carry them.
#include "archive.h"

namespace kelvora::archive {

namespace {

// Tables for slicing by eight bytes at a time: decoded data is checked at the
// speed it is decoded, far beyond a bit at a time.
struct Crc32Tables {
  uint32_t T[8][256];
};
constexpr Crc32Tables MakeCrc32Tables() {
  Crc32Tables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    t.T[0][i] = c;
  }
  for (uint32_t i = 0; i < 256; ++i)
    for (int s = 1; s < 8; ++s) t.T[s][i] = (t.T[s - 1][i] >> 8) ^ t.T[0][t.T[s - 1][i] & 0xFF];
  return t;
}
constexpr Crc32Tables kCrc32 = MakeCrc32Tables();

struct Crc16Table {
  uint16_t T[256];
};
constexpr Crc16Table MakeCrc16Table() {
  Crc16Table t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint16_t c = static_cast<uint16_t>(i);
    for (int k = 0; k < 8; ++k) c = static_cast<uint16_t>((c >> 1) ^ (0xA001u & (0u - (c & 1u))));
    t.T[i] = c;
  }
  return t;
}
constexpr Crc16Table kCrc16 = MakeCrc16Table();

// Running CRC in its inverted form, so that pieces join without undoing it.
uint32_t RunCrc32(uint32_t c, const uint8_t* p, uint32_t n) {
  while (n >= 8) {
    uint32_t lo = c ^ (p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
    c = kCrc32.T[7][lo & 0xFF] ^ kCrc32.T[6][(lo >> 8) & 0xFF] ^ kCrc32.T[5][(lo >> 16) & 0xFF] ^
        kCrc32.T[4][lo >> 24] ^ kCrc32.T[3][p[4]] ^ kCrc32.T[2][p[5]] ^ kCrc32.T[1][p[6]] ^
        kCrc32.T[0][p[7]];
    p += 8;
    n -= 8;
  }
  while (n--) c = (c >> 8) ^ kCrc32.T[0][(c ^ *p++) & 0xFF];
  return c;
}

}  // namespace

uint32_t Crc32(uint32_t crc, const uint8_t* bytes, uint32_t count) { return ~RunCrc32(~crc, bytes, count); }

uint16_t Crc16(uint16_t crc, const uint8_t* bytes, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i)
    crc = static_cast<uint16_t>((crc >> 8) ^ kCrc16.T[(crc ^ bytes[i]) & 0xFF]);
  return crc;
}

namespace {
constexpr uint32_t kPiece = 256;

uint32_t PieceOf(uint64_t count) { return count < kPiece ? static_cast<uint32_t>(count) : kPiece; }
}  // namespace

bool Crc32At(Input& in, uint64_t offset, uint64_t count, uint32_t& crc) {
  uint8_t piece[kPiece];
  if (!Within(offset, count, in.Size)) return false;  // refused before a byte is read
  while (count > 0) {
    uint32_t n = PieceOf(count);
    if (!ReadAt(in, offset, piece, n)) return false;
    crc = Crc32(crc, piece, n);
    offset += n;
    count -= n;
  }
  return true;
}

bool Crc16At(Input& in, uint64_t offset, uint64_t count, uint16_t& crc) {
  uint8_t piece[kPiece];
  if (!Within(offset, count, in.Size)) return false;  // refused before a byte is read
  while (count > 0) {
    uint32_t n = PieceOf(count);
    if (!ReadAt(in, offset, piece, n)) return false;
    crc = Crc16(crc, piece, n);
    offset += n;
    count -= n;
  }
  return true;
}

}  // namespace kelvora::archive
