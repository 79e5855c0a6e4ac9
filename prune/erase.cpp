// Erasing one member: the checks, the removal, and its simulation in a preview.
// Assumes name is a member a search of SpecDir returned in this group's search.
#include "erase.h"

#include "common/services.h"
#include "preview.h"
#include "report.h"

namespace kelvora {

namespace {

// kOk when name reaches an ordinary file. The name may reach an entry that no
// search for ordinary files returns: a directory, or (where a name reaches the
// first of two entries that answer to it) a hidden or system twin listed before
// the member. That entry is not the member and is never to be touched; a preview
// meets it exactly as the run does.
Status CheckErasable(const PathText& name, FileRef ref) {
  uint8_t attributes = 0;
  Status status = GetAttributes(View(name), attributes, ref);
  if (status == kOk && (attributes & (kAttrDirectory | kAttrHidden | kAttrSystem)))
    status = kStatusReachesOtherEntry;
  return status;
}

// A member that should go but is still there afterwards is reported on standard
// error and makes the run end with code 2; one already gone is not a failure.
// True when the file is gone (in a preview: when it would be).
bool EraseOrSimulate(const PathText& name, FileRef ref) {
  Status status = CheckErasable(name, ref);
  bool stillThere = status != kOk && !IsMissing(status);
  if (status == kOk) {
    if (PreviewMode) return SimulateErasure(name);
    SetAttributes(View(name), 0);  // a read-only member must go too
    status = RemoveFile(View(name), ref);
    // Some systems answer a refused deletion with "not found": only a second look
    // that says "not found" as well means the file is gone. Any other answer (the
    // file itself, or a drive not ready) may leave it there.
    if (IsMissing(status)) {
      uint8_t attributes;  // not read: only the status counts here
      Status second = GetAttributes(View(name), attributes, ref);
      if (IsMissing(second)) return true;
      if (second != kOk) status = second;
    }
    stillThere = status != kOk;
  }
  if (stillThere) ReportFailedErasure(name, status);
  return !stillThere;
}

}  // namespace

bool EraseUnlessKeptLost(const PathText& name, FileRef ref, [[maybe_unused]] const Member& kept,
                         [[maybe_unused]] bool& keptLost) {
  // A preview changes nothing, so nothing it keeps can be lost.
  if constexpr (!profile::kRunsAlone) {
    if (!keptLost && !PreviewMode && !IsUnchanged(View(PathOf(kept)), kept.Ref)) keptLost = true;
    if (keptLost) {
      ReportFailedErasure(name, kStatusKeptCopyChanged);
      return false;
    }
  }
  return EraseOrSimulate(name, ref);
}

}  // namespace kelvora
