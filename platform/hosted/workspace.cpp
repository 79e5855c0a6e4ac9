// The decoders' workspace on every hosted system: one block from the C heap, kept
// and grown as needed, so that checking a thousand entries costs one allocation
// for the largest window among them, not one per entry.
// Leaves out: giving memory back before the program ends; the largest window a
// check may take is bounded by the core (64 MiB).
#include <stdlib.h>

#include "platform/own_status.h"
#include "platform/services.h"

namespace kelvora {

namespace {
uint8_t* Block = nullptr;
uint32_t BlockLength = 0;
}  // namespace

Status TakeWorkspace(uint32_t count, uint8_t*& bytes) {
  if (count > BlockLength) {
    free(Block);
    Block = static_cast<uint8_t*>(malloc(count ? count : 1));
    BlockLength = Block ? count : 0;
    if (!Block) return hosted::kStatusNoMemory;
  }
  bytes = Block;
  return kOk;
}

}  // namespace kelvora
