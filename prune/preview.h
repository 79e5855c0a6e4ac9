// The preview: the same run, with every erasure simulated instead of made. It sits
// between the core and the search and removal services, so that each target gets it
// without a line of its own: an erased file is remembered, and later searches skip
// it exactly as they would skip a file really gone.
#pragma once
#include "common/records.h"

namespace kelvora {

// Set by the entry when the preview is asked for; read everywhere after.
extern bool PreviewMode;

// Empties the record of simulated erasures; every run begins with it.
void StartPreviewRecord();
// Searches as FindFirstEntry/FindNextEntry, leaving out what the preview erased.
Status FindFirstLiveEntry(const PathText& pattern, uint8_t mask, FoundFile& record);
Status FindNextLiveEntry(FoundFile& record);
// Remembers name, a file in SpecDir, as erased; true. A preview too large for its
// record ends the run with code 3, nothing changed.
bool SimulateErasure(const PathText& name);

}  // namespace kelvora
