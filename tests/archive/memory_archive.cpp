#include "memory_archive.h"

#include "common/services.h"

#include <string.h>

#include <fstream>
#include <iterator>

namespace kelvora {

namespace {
const std::vector<uint8_t>* Bytes = nullptr;
uint64_t FailAt = UINT64_MAX;
}  // namespace

Status ReadArchiveBytes(uint64_t offset, uint8_t* into, uint32_t count, uint32_t& got) {
  got = 0;
  if (!Bytes) return 5;
  if (offset + count > FailAt) return 5;
  if (offset >= Bytes->size()) return kOk;
  uint64_t n = Bytes->size() - offset;
  if (n > count) n = count;
  memcpy(into, Bytes->data() + offset, n);
  got = static_cast<uint32_t>(n);
  return kOk;
}

// The decoders' workspace, as the hosted systems give it: one block a slot, grown.
Status TakeWorkspace(uint32_t count, uint8_t*& bytes, uint8_t slot) {
  static std::vector<uint8_t> block[kWorkspaceSlots];
  if (slot >= kWorkspaceSlots) return 8;
  if (block[slot].size() < count) block[slot].resize(count);
  bytes = block[slot].data();
  return kOk;
}

namespace testing {

namespace {
constexpr archive::DigestKey kKey{{0x0706050403020100ULL, 0x0F0E0D0C0B0A0908ULL}};
}  // namespace

void SetMemoryArchive(const std::vector<uint8_t>& bytes, uint64_t failAt) {
  static std::vector<uint8_t> held;
  held = bytes;
  Bytes = &held;
  FailAt = failAt;
}

archive::Listing ListingOf(const std::vector<uint8_t>& bytes) {
  SetMemoryArchive(bytes);
  static archive::Input in;
  archive::StartInput(in, bytes.size());
  archive::Listing listing;
  archive::StartListing(listing, kKey);
  archive::ReadListing(in, listing);
  return listing;
}

archive::Listing ProvenListingOf(const std::vector<uint8_t>& bytes) {
  SetMemoryArchive(bytes);
  static archive::Input in;
  archive::StartInput(in, bytes.size());
  archive::Listing listing;
  archive::StartProvingListing(listing, kKey);
  archive::ReadListing(in, listing);
  return listing;
}

archive::Listing ListingOfEntries(const std::vector<EntryFacts>& entries, archive::CheckKind kind) {
  archive::Listing listing;
  archive::StartListing(listing, kKey);
  for (const EntryFacts& e : entries) {
    archive::BeginEntry(listing);
    archive::AddPathBytes(listing, reinterpret_cast<const uint8_t*>(e.Path.data()),
                          static_cast<uint32_t>(e.Path.size()));
    archive::EndEntry(listing, e.Size, e.Check, kind);
  }
  return listing;
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace testing
}  // namespace kelvora
