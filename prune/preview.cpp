#include "preview.h"

#include "common/program.h"
#include "common/services.h"

namespace kelvora {

constinit bool PreviewMode = false;

namespace {

// Every search and every erasure of a run is in SpecDir, so the record keeps names
// without their directory. Open addressing over a fixed table; names sit one after
// another in a fixed pool, each behind its length byte.
// Offsets as wide as the pool needs: 16 bits cost no prefix bytes in 16-bit code.
template <bool Narrow> struct OffsetOf { using Type = uint32_t; };
template <> struct OffsetOf<true> { using Type = uint16_t; };
using PoolOffset = OffsetOf<(profile::kPreviewNameBytes < 65535)>::Type;
constexpr PoolOffset kEmpty = 0;
constinit PoolOffset Slots[profile::kPreviewSlots] = {};  // 1 + offset into Pool
constinit char Pool[profile::kPreviewNameBytes] = {};
constinit PoolOffset PoolUsed = 0;
constinit PoolOffset SlotsUsed = 0;

uint32_t HashOf(TextView name) {
  uint32_t h = 2166136261u;
  for (uint16_t i = 0; i < name.Length; ++i)
    h = (h ^ static_cast<unsigned char>(name.Chars[i])) * 16777619u;
  return h;
}

TextView PooledName(uint32_t slot) {
  const char* at = Pool + Slots[slot] - 1;
  return TextView{at + 1, static_cast<unsigned char>(at[0])};
}

// The slot holding name, or the empty slot where it would go.
uint32_t SlotFor(TextView name) {
  uint32_t mask = profile::kPreviewSlots - 1;
  uint32_t slot = HashOf(name) & mask;
  while (Slots[slot] != kEmpty && !Equal(PooledName(slot), name)) slot = (slot + 1) & mask;
  return slot;
}

// A group is searched whole before any of it is erased, so every name in the
// record was erased before the search at hand began: none of its entries is live.
bool WasSimulated(TextView name) { return Slots[SlotFor(name)] != kEmpty; }

// False when the record is full: a quarter of the slots stays free to keep probes short.
// A name is a found name: only where one can be longer than 255 bytes is it asked
// whether it fits its length byte, and only where the names the slots take can
// outgrow the pool is the pool asked.
constexpr uint32_t kMostNames = profile::kPreviewSlots / 4 * 3;
constexpr bool kPoolCanFill = profile::kPreviewNameBytes < kMostNames * (profile::kFoundName + 1u);
bool RememberErased(TextView name) {
  uint32_t slot = SlotFor(name);
  if (Slots[slot] != kEmpty) return true;
  if ((profile::kFoundName > 255 && name.Length > 255) || SlotsUsed + 1u > kMostNames ||
      (kPoolCanFill && PoolUsed + 1u + name.Length > profile::kPreviewNameBytes))
    return false;
  Pool[PoolUsed] = static_cast<char>(name.Length);
  for (uint16_t i = 0; i < name.Length; ++i) Pool[PoolUsed + 1 + i] = name.Chars[i];
  Slots[slot] = static_cast<PoolOffset>(PoolUsed + 1);
  PoolUsed = static_cast<PoolOffset>(PoolUsed + 1 + name.Length);
  ++SlotsUsed;
  return true;
}

Status SkipSimulated(Status status, FoundFile& record) {
  while (PreviewMode && status == kOk && WasSimulated(View(record.Name)))
    status = FindNextEntry(record);
  return status;
}

}  // namespace

void StartPreviewRecord() {
  // A fresh process starts empty; only a second run in one process has work here.
  static_assert(kEmpty == 0);
  if (SlotsUsed > 0) __builtin_memset(Slots, 0, sizeof Slots);
  SlotsUsed = 0;
  PoolUsed = 0;
}

Status FindFirstLiveEntry(const PathText& pattern, uint8_t mask, FoundFile& record) {
  return SkipSimulated(FindFirstEntry(View(pattern), mask, record), record);
}

Status FindNextLiveEntry(FoundFile& record) {
  return SkipSimulated(FindNextEntry(record), record);
}

bool SimulateErasure(const PathText& name) {
  // name is SpecDir followed by the name the search returned.
  if (!RememberErased(TextView{name.Chars + SpecDir.Length, static_cast<uint16_t>(name.Length - SpecDir.Length)})) {
    WriteErrorText(View("kelvora: preview too large\r\n"));
    ExitWithCode(3);
  }
  return true;
}

}  // namespace kelvora
