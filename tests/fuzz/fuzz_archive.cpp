// One archive reader, built once per format (KELVORA_READER names it), on bytes
// of any kind: it must never read outside them, stop without progress, or crash,
// and whatever it calls intact must hold only entries that it added.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "archive/archive.h"
#include "tests/archive/memory_archive.h"
#include "tests/fuzz/header_crcs.h"
#include "tests/fuzz/sevenzip_crcs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kelvora;
  std::vector<uint8_t> bytes(data, data + size);
#ifdef KELVORA_FIX_CRCS
  KELVORA_FIX_CRCS(bytes);
#endif
  testing::SetMemoryArchive(bytes);
  static archive::Input in;
  archive::StartInput(in, size);
  archive::Listing listing;
  archive::StartListing(listing, archive::DigestKey{{1, 2}});
  archive::KELVORA_READER(in, listing);
  // The block never holds more than the file.
  if (in.BlockLength > size) __builtin_trap();
  if (in.Failed) __builtin_trap();
#ifdef KELVORA_PROVE
  // Once more with every entry's data decoded: the decoders meet the same bytes.
  archive::StartInput(in, size);
  archive::Listing proven;
  archive::StartProvingListing(proven, archive::DigestKey{{1, 2}});
  archive::KELVORA_READER(in, proven);
  if (in.Failed) __builtin_trap();
  // Proof only takes away: what the headers refuse, decoding cannot make intact.
  if (archive::IsIntact(proven) && !archive::IsIntact(listing)) __builtin_trap();
#endif
  return 0;
}
