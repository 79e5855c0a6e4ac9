// The member being read, held in memory: the readers' tests and fuzz targets read
// through it instead of a file.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "archive/archive.h"

namespace kelvora::testing {

// Makes bytes the member that ReadArchiveBytes reads; a read at or past failAt fails.
void SetMemoryArchive(const std::vector<uint8_t>& bytes, uint64_t failAt = UINT64_MAX);

// Reads bytes as an archive with a fixed key, the listing as a result.
archive::Listing ListingOf(const std::vector<uint8_t>& bytes);
// The same, with every entry's data decoded and proven.
archive::Listing ProvenListingOf(const std::vector<uint8_t>& bytes);
// The listing of entries made directly: path, size, check.
struct EntryFacts {
  std::string Path;
  uint64_t Size;
  uint32_t Check;
};
archive::Listing ListingOfEntries(const std::vector<EntryFacts>& entries, archive::CheckKind kind);

std::vector<uint8_t> ReadWholeFile(const std::string& path);

}  // namespace kelvora::testing
