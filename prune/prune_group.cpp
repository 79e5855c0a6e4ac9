#include "common/program.h"
#include "erase.h"
#include "names/names.h"
#include "platform/services.h"
#include "preview.h"
#include "prune.h"
#include "report.h"
#include "same_content.h"

namespace kelvora {

namespace {

// A found name holding "*" or "?" would turn the group search into a pattern that
// reaches other groups, and a name of another base (a search may match more than
// it was asked) belongs to another group: neither ever takes part.
// The extension is asked first: most files of a large group are not listed.
[[gnu::always_inline]] inline bool IsMember(const FoundFile& found, const NameText& base) {
  if (!HasListedExtension(View(ExtensionList), View(found.Name))) return false;
  if (HasWildcard(View(found.Name))) return false;
  PathText name;
  Assign(name, found.Name);
  return IsSameName(View(BaseNameOf(name)), View(base));
}

}  // namespace

bool IsGroupMember(const FoundFile& found, const NameText& base) { return IsMember(found, base); }

bool AreTwins(const PathText& a, const PathText& b) { return IsSameName(View(a), View(b)); }

namespace {

// How one scan of a group goes: deciding, only the decisions are made, to learn
// whether any member would be erased beside a twin of the copy kept; otherwise they
// are carried out.
struct GroupScan {
  bool Deciding;
  bool Twins;     // a member would have been erased beside its twin
  bool KeptLost;  // the copy to be kept is gone or changed
};

// Says that name goes and erases it, unless the copy to be kept is gone or changed
// since it was compared: then nothing more of the group goes, so that its last copy
// is never lost. Deciding, it only names name when it is a twin of the copy kept.
// True when nothing of name is left to do.
bool EraseBesideKept(const PathText& name, FileSize size, const PathText& kept, GroupScan& scan) {
  if (scan.Deciding) {
    if (AreTwins(name, kept)) {
      scan.Twins = true;
      ReportFailedErasure(name, kStatusTwinEntry);
    }
    return true;
  }
  WriteReportLine(View("Erasing"), name, size);
  return EraseUnlessKeptLost(name, kept, scan.KeptLost);
}

// One scan of a group: deciding, only the decisions are made, to learn whether any
// member would be erased beside a twin of the copy kept; true when the group then
// has something to erase and no twins. Otherwise the decisions are carried out.
bool ScanGroup(const PathText& pattern, const DirText& dir, const NameText& base, bool deciding) {
  PathText keptName;
  FileSize keptSize = 0;
  PathText currentName;
  uint32_t eraseCount = 0;  // only ever tested against 0: wide enough never to wrap
  GroupScan scan{deciding, false, false};
  bool allGone = true;  // every member erased here is gone
  bool keptSized = false;

  FoundFile record;
  Status status = FindFirstLiveEntry(pattern, kOrdinaryFiles, record);
  // A group its own search cannot reach (its first step fails, and not for finding
  // nothing) must not pass for one with nothing to do: it is named, and nothing of
  // it is erased.
  if (status != kOk && IsDirectoryUnreadable(status)) {
    ReportCannot(View("search "), View(pattern), status);
    return false;
  }
  for (; status == kOk; status = FindNextLiveEntry(record)) {
    if (!IsMember(record, base)) continue;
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
      // One that is there but could not be sized is passed over too, and keeps
      // its group from being settled: a later visit may size it.
      if (!keptSized) {
        if (Status status = ReadFileSize(View(keptName), keptSize)) {
          if (!IsMissing(status)) allGone = false;
          Assign(keptName, currentName);
          continue;
        }
      }
      keptSized = true;
      if (Status status = ReadFileSize(View(currentName), currentSize)) {
        if (!IsMissing(status)) allGone = false;
        continue;
      }
    }
    ++eraseCount;
    // Only a strictly smaller member takes over, so of equal sizes the first stays.
    if (currentSize < keptSize) {
      allGone = EraseBesideKept(keptName, keptSize, currentName, scan) && allGone;
      Assign(keptName, currentName);
      keptSize = currentSize;
    } else {
      allGone = EraseBesideKept(currentName, currentSize, keptName, scan) && allGone;
    }
  }
  // A group with twins is left whole; it comes back whenever the walk reaches it,
  // and is named again.
  if (scan.Twins) return false;
  if (deciding && eraseCount > 0) return true;
  if (eraseCount > 0) WriteReportLine(View("Keeping"), keptName, keptSize, /*thenEmptyLine=*/true);
  // With every erasure done, or none to do, a new scan would find the kept copy
  // alone and do nothing; with one left undone it must come back and try again.
  if (allGone) MarkSearchSettled(record);
  return false;
}

}  // namespace

void PruneGroup(const DirText& dir, const NameText& base) {
  if constexpr (profile::kReadsArchives) {
    if (SameContentMode) return PruneGroupByContent(dir, base);
  }
  PathText pattern;
  Assign(pattern, dir);
  Append(pattern, base);
  Append(pattern, ".*");
  if (pattern.Cut && !profile::kCutsLongNames) return;
  // No erasure before every decision is known to be safe: a group with twins is
  // left whole. Where a name is always one entry, there is nothing to decide first.
  NoteGroupScan(true);
  for (bool deciding = profile::kNamesMayHaveTwins; ScanGroup(pattern, dir, base, deciding);
       deciding = false) {
  }
  NoteGroupScan(false);
}

}  // namespace kelvora
