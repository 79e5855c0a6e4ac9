// What the ZIP decoders' tests share: running one decoder over bytes in memory,
// the data of a ZIP entry found through its local header, and ZIP archives of one
// entry written by the tests themselves (for the methods no archiver here writes).
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "archive/decode.h"
#include "tests/archive/fixtures.h"

namespace kelvora::testing {

enum class ZipMethod { kDeflate, kDeflate64, kShrink, kImplode };

struct DecodeResult {
  archive::DecodeStatus Status;
  Bytes Out;              // what the sink was handed
  uint64_t PackedLeft;    // packed bytes the decoder never asked for
};

// Decodes packed with one method, the sink's Limit being limit; the workspace is
// exactly what the decoder asks for, so that ASan sees a write past it.
// A read at or past failAt fails.
DecodeResult Decode(ZipMethod method, const Bytes& packed, uint64_t limit, uint16_t flags = 0,
                    uint64_t failAt = UINT64_MAX);

struct ZipEntry {
  uint16_t Method;
  uint16_t Flags;
  uint32_t Crc;
  uint64_t Size;
  Bytes Packed;
};
// The first entry of a zip, found by its local header (sizes from the central
// directory, since a streamed entry leaves them out locally). False if none.
bool FirstZipEntry(const Bytes& zip, ZipEntry& entry);
// A zip of one entry named name.
Bytes MakeZip(const std::string& name, const ZipEntry& entry);
uint32_t CrcOf(const Bytes& bytes);

// Test data of a few kinds: text, bytes that do not compress, long runs, and a mix.
Bytes TextBytes(size_t n, uint32_t seed = 1);
Bytes RandomBytes(size_t n, uint32_t seed = 1);
Bytes RunBytes(size_t n);
Bytes MixedBytes(size_t n, uint32_t seed = 1);

inline std::string AsString(const Bytes& b) { return std::string(b.begin(), b.end()); }
inline Bytes AsBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace kelvora::testing
