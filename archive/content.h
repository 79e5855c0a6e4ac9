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
  kImplode,     // Param: ZIP's general purpose flags (bit 1 an 8 KB window, bit 2 three trees)
  kZipLzma,     // ZIP method 14: its own small header, then LZMA
  kLzh,         // Param: the LzhMethod
  kArj,         // Param: ARJ's method byte, 1 to 4
  kNotDecoded,  // named by the reader in EntryData::Name
};

struct EntryData {
  Method How;
  uint8_t Param;
  uint64_t At;       // offset of the packed data in the member
  uint64_t Packed;   // its length
  uint64_t Size;     // what it declares it decodes to
  uint32_t Check;    // the stored check of the decoded bytes
  CheckKind Kind;
  TextView Name;     // for a method not decoded: as the format names it
};

// The sink decoded bytes go to: the running check and the keyed digest.
struct ContentSink {
  DecodedSink Sink;
  CheckKind Kind;
  uint32_t Crc32;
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
// kIntact with digest holding the keyed digest of the decoded bytes, or why not
// (kFailsCheck, kLongerThanSays, kShorterThanSays, kMethodNotDecoded,
// kWindowTooLarge, kUnreadable).
Verdict CheckEntryData(Input& in, const EntryData& e, const DigestKey& key, uint64_t digest[2]);

// Called by a reader for each file entry it lists, before EndEntry: in a listing
// that proves contents, decodes e and takes the digest of its bytes, or refuses the
// listing with the reason; in any other listing it does nothing.
void NoteEntryData(Listing& listing, Input& in, const EntryData& e);


}  // namespace kelvora::archive
