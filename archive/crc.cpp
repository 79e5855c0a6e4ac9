// The two content checks archives store: CRC-32 (ZIP, ARJ, RAR, 7z) and CRC-16/ARC
// (LZH), bit by bit, since headers are short; no table takes room.
#include "archive.h"

namespace kelvora::archive {

uint32_t Crc32(uint32_t crc, const uint8_t* bytes, uint32_t count) {
  crc = ~crc;
  for (uint32_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

uint16_t Crc16(uint16_t crc, const uint8_t* bytes, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    crc = static_cast<uint16_t>(crc ^ bytes[i]);
    for (int k = 0; k < 8; ++k)
      crc = static_cast<uint16_t>((crc >> 1) ^ (0xA001u & (0u - (crc & 1u))));
  }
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
