// The one erasure of the program, behind the fence: a member goes only while the
// copy to be kept is the one compared, only as the ordinary file the search
// returned, and in a preview only in the record of simulated erasures, after the
// same checks the real run makes, so that the preview reports what the run would.
#pragma once
#include "common/records.h"
#include "member.h"

namespace kelvora {

// Erases name (ref: its search's reference) unless the copy to be kept is gone or
// changed since it was compared: then nothing more of the group goes (keptLost), so
// that its last copy is never lost. True when nothing of name is left to do.
bool EraseUnlessKeptLost(const PathText& name, FileRef ref, const Member& kept, bool& keptLost);

}  // namespace kelvora
