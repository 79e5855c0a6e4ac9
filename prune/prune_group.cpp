#include "common/program.h"
#include "names/names.h"
#include "platform/services.h"
#include "preview.h"
#include "prune.h"
#include "same_content.h"

namespace kelvora {

// A found name holding "*" or "?" would turn the group search into a pattern that
// reaches other groups, and a name of another base (a search may match more than
// it was asked) belongs to another group: neither ever takes part.
// The extension is asked first: most files of a large group are not listed.
bool IsGroupMember(const FoundFile& found, const NameText& base) {
  if (!HasListedExtension(View(ExtensionList), View(found.Name))) return false;
  if (HasWildcard(View(found.Name))) return false;
  PathText name;
  Assign(name, found.Name);
  return IsSameName(View(BaseNameOf(name)), View(base));
}

bool IsPlainFile(const PathText& name) {
  uint8_t attributes = 0;
  return GetAttributes(View(name), attributes) == kOk && !(attributes & kAttrDirectory);
}

// A member that should go but is still there afterwards is reported on standard
// error and makes the run end with code 2; one already gone is not a failure.
// True when the file is gone.
bool EraseFile(const PathText& name) {
  uint8_t attributes = 0;
  Status status = GetAttributes(View(name), attributes);
  if (status == kOk && (attributes & kAttrDirectory)) status = kStatusNotAFile;
  bool stillThere = status != kOk && !IsMissing(status);
  if (status == kOk) {
    SetAttributes(View(name), 0);  // a read-only member must go too
    status = RemoveFile(View(name));
    // Some systems answer a refused deletion with "not found": only a second look
    // that says "not found" as well means the file is gone. Any other answer (the
    // file itself, or a drive not ready) may leave it there.
    if (IsMissing(status)) {
      Status second = GetAttributes(View(name), attributes);
      if (IsMissing(second)) return true;
      if (second != kOk) status = second;
    }
    stillThere = status != kOk;
  }
  if (stillThere) ReportFailedErasure(name, status);
  return !stillThere;
}

bool EraseBesideKept(const PathText& name, const PathText& kept, bool& keptLost) {
  // A preview changes nothing, so nothing it keeps can be lost.
  if (!keptLost && !PreviewMode && !IsUnchanged(View(kept))) keptLost = true;
  if (keptLost) {
    ReportFailedErasure(name, kStatusKeptCopyChanged);
    return false;
  }
  return EraseOrSimulate(name);
}

void PruneGroup(const DirText& dir, const NameText& base) {
  if constexpr (profile::kReadsArchives) {
    if (SameContentMode) return PruneGroupByContent(dir, base);
  }
  PathText keptName;
  FileSize keptSize = 0;
  PathText currentName;
  uint32_t eraseCount = 0;  // only ever tested against 0: wide enough never to wrap
  bool keptLost = false;
  bool allGone = true;  // every member erased here is gone
  bool keptSized = false;

  PathText pattern;
  Assign(pattern, dir);
  Append(pattern, base);
  Append(pattern, ".*");
  if (pattern.Cut && !profile::kCutsLongNames) return;

  FoundFile record;
  for (Status status = FindFirstLiveEntry(pattern, kOrdinaryFiles, record); status == kOk;
       status = FindNextLiveEntry(record)) {
    if (!IsGroupMember(record, base)) continue;
    Assign(currentName, dir);
    Append(currentName, record.Name);
    FileSize currentSize = record.Size;
    if (keptName.Length == 0) {
      Assign(keptName, currentName);
      keptSize = currentSize;
      keptSized = profile::kSizesComeWithSearch;
      continue;
    }
    if constexpr (!profile::kSizesComeWithSearch) {
      // Sizes are read only now that two members are to be compared, so a lone
      // member costs nothing. A member gone meanwhile is passed over, as a search
      // would not have returned it; if it was the first, this one is first now.
      if (!keptSized && ReadFileSize(View(keptName), keptSize) != kOk) {
        Assign(keptName, currentName);
        continue;
      }
      keptSized = true;
      if (ReadFileSize(View(currentName), currentSize) != kOk) continue;
    }
    ++eraseCount;
    // Only a strictly smaller member takes over, so of equal sizes the first stays.
    if (currentSize < keptSize) {
      WriteReportLine(View("Erasing"), keptName, keptSize);
      allGone = EraseBesideKept(keptName, currentName, keptLost) && allGone;
      Assign(keptName, currentName);
      keptSize = currentSize;
    } else {
      WriteReportLine(View("Erasing"), currentName, currentSize);
      allGone = EraseBesideKept(currentName, keptName, keptLost) && allGone;
    }
  }
  if (eraseCount > 0) WriteReportLine(View("Keeping"), keptName, keptSize, /*thenEmptyLine=*/true);
  // With every erasure done, a new scan would find the kept copy alone and do
  // nothing; with one left undone it must come back and try again.
  if (allGone) MarkSearchSettled(record);
}

}  // namespace kelvora
