// What the LZH and ARJ decoder tests share: running a decoder on bytes in memory
// with a workspace of exactly the size it asks for (so that the sanitizer sees any
// write past it), finding the first entry's packed data in an archive made by the
// real archivers, test data, and the pieces of the tests' own small encoders.
#pragma once
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "archive/decode.h"
#include "tests/archive/fixtures.h"

namespace kelvora::testing {

using DecodeCall = std::function<archive::DecodeStatus(archive::PackedSource&, archive::DecodedSink&,
                                                       const archive::Workspace&)>;
struct DecodeResult {
  archive::DecodeStatus Status;
  Bytes Out;
};
// Decodes file[at, at + packed) with Limit limit; a read at or past failAt fails.
DecodeResult RunDecoder(const Bytes& file, uint64_t at, uint64_t packed, uint64_t limit,
                        uint32_t workspaceBytes, const DecodeCall& call, uint64_t failAt = UINT64_MAX);
inline DecodeResult RunDecoder(const Bytes& packed, uint64_t limit, uint32_t workspaceBytes,
                               const DecodeCall& call) {
  return RunDecoder(packed, 0, packed.size(), limit, workspaceBytes, call);
}

// The first entry of an archive: its method ("-lh5-", or the ARJ method as a digit),
// where its packed data is and the sizes its header gives.
struct PackedEntry {
  bool Found = false;
  std::string Method;
  uint64_t At = 0;
  uint64_t Packed = 0;
  uint64_t Original = 0;
};
PackedEntry FirstLzhEntry(const Bytes& file);
PackedEntry FirstArjEntry(const Bytes& file);

// Text that packs well and bytes that do not, in turns, size bytes in all.
Bytes MixedContent(size_t size, uint32_t seed);
std::string AsString(const Bytes& b);

// Bits most significant first, as LZH and ARJ write them.
struct BitWriter {
  Bytes Out;
  uint32_t Held = 0;
  uint32_t Count = 0;
  void Put(uint32_t value, uint32_t bits);
  Bytes Finish();  // pads the last byte with zeros
};

// Greedy LZ77 over a window that starts prefilled: each step a byte or a match
// (source as an index into prefill + data, length). Matches may reach back at most
// maxDistance and run from minMatch to maxMatch bytes.
struct Token {
  bool Match;
  uint8_t Byte;
  uint64_t Source;  // into prefill + data
  uint32_t Length;
};
std::vector<Token> FindTokens(const Bytes& prefill, const Bytes& data, uint32_t maxDistance,
                              uint32_t minMatch, uint32_t maxMatch);

// One static-Huffman block as -lh4- to -lh7- and ARJ 1 to 3 write it, made from
// what a test states, so that each field can be made wrong on its own.
struct TestBlock {
  uint32_t Count = 0;  // the block's count of symbols
  std::vector<uint8_t> LengthCode = {3, 3, 3, 3, 3, 3, 3, 3};  // the code of the code lengths
  std::vector<std::pair<int, int>> Literal;  // literal/length symbols and their code lengths
  uint32_t Position = 0;                     // the one position symbol (a code of no bits)
  std::vector<std::pair<int, uint32_t>> Items;  // symbols and a match's extra position bits
};
// The blocks in bits, the position code's count taking positionCountBits.
Bytes WriteBlocks(const std::vector<TestBlock>& blocks, uint32_t positionCountBits);

// A level 0 LZH of one entry, with the CRC-16 lsar checks.
Bytes LzhArchiveOf(const std::string& method, const std::string& name, const Bytes& packed,
                   const Bytes& original);

}  // namespace kelvora::testing
