// The proof behind "the same contents": an entry's data decoded in full, its size
// and stored check verified on the decoded bytes, and a keyed digest of those bytes
// taken for the listing. The readers say where each entry's data is and how it is
// packed (EntryData); CheckEntryData does the rest, whatever the format.
//
// Leaves out: decryption, and every method without a decoder here (it is named).
// Assumes: the digest key is the run's own, drawn where nobody can foresee it; the
// workspace comes from the platform, one at a time.
#pragma once
#include <stdint.h>

#include "archive.h"
#include "decode.h"

namespace kelvora::archive {

// How an entry's data is packed, across formats.
enum class Method : uint8_t {
  kStored,
  kDeflate,
  kDeflate64,
  kShrink,
  kImplode,     // Param: ZIP general purpose bits 1 (8 KB window) and 2 (three trees)
  kZipLzma,     // ZIP method 14: its own small header, then LZMA
  kLzh,         // Param: the -lhN- method's N (4 to 7), or kLzh1, kLzs, kLz5 below
  kArj,         // Param: ARJ method 1 to 4
  kNotDecoded,  // named by the reader in MethodName
};

inline constexpr uint8_t kLzh1 = 1;
inline constexpr uint8_t kLzs = 20;
inline constexpr uint8_t kLz5 = 25;

struct EntryData {
  Method How;
  uint8_t Param;
  uint64_t At;       // offset of the packed data in the member
  uint64_t Packed;   // its length
  uint64_t Size;     // what it declares it decodes to
  uint32_t Check;    // the stored check of the decoded bytes
  CheckKind Kind;
  TextView MethodName;  // for a method not decoded: as the format names it
};

// What decoding found: kIntact with the digest filled, or why not.
enum class ContentVerdict : uint8_t {
  kIntact,
  kFailsCheck,       // "its data fails its check"
  kLonger,           // "its data is longer than it says"
  kShorter,          // "its data is shorter than it says"
  kDamaged,          // the packed data breaks its method's rules
  kMethodNotDecoded, // "a method not decoded (NAME)"
  kWindowTooLarge,   // "a window too large to check"
  kUnreadable,
};

// The sink decoded bytes go to: the running check and the keyed digest.
struct ContentSink {
  DecodedSink Sink;
  CheckKind Kind;
  uint32_t Crc32;  // kept inverted while running
  uint16_t Crc16;
  uint64_t Hash[4];
  uint64_t Tail;
  uint64_t Length;
};

void StartContent(ContentSink& content, const DigestKey& key, CheckKind kind, uint64_t size);
// The check of what was taken, as the format stores it.
uint32_t ContentCheck(const ContentSink& content);
// Ends the digest of what was taken.
void FinishContent(ContentSink& content, uint64_t digest[2]);

// Decodes e's data from in and verifies it: exactly e.Size bytes, e.Check on them;
// on kIntact digest holds the keyed digest of the decoded bytes.
ContentVerdict CheckEntryData(Input& in, const EntryData& e, const DigestKey& key, uint64_t digest[2]);

// Fast CRC-32 and CRC-16/ARC, by table, for decoded data (hundreds of megabytes):
// the same values as Crc32 and Crc16.
uint32_t Crc32Of(uint32_t crc, const uint8_t* bytes, uint32_t count);
uint16_t Crc16Of(uint16_t crc, const uint8_t* bytes, uint32_t count);

}  // namespace kelvora::archive
