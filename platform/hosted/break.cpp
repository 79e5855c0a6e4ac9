// CheckBreak and BreakArrived for the OS layers that note a break in
// platform/hosted/break.h.
#include "platform/hosted/break.h"

#include "platform/hosted/hosted.h"
#include "common/services.h"

namespace kelvora::hosted {

std::atomic<bool> BreakRequested{false};

// The front begins every service here: a break that arrived since the last call
// ends the run before this call does anything.
void CheckBreak() {
  if (BreakRequested) ExitWithCode(255);
}

bool BreakArrived() { return BreakRequested; }

}  // namespace kelvora::hosted
