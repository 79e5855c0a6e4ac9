// Left out: any archive where nothing would be erased has its headers read, never
// its packed data. Assumes: the group's table is filled and every member is in
// SpecDir; one listing is filled at a time.
#include "same_content.h"

#include "archive/archive.h"
#include "archive/decode.h"
#include "common/output.h"
#include "common/program.h"
#include "common/services.h"
#include "report.h"

namespace kelvora {

constinit bool SameContentMode = false;

namespace {

// Room for the longest words a kept line adds after a name: " is not an intact
// archive (" and the longest reason.
constexpr uint16_t kMessageWords = 80;

// Each compared member's listing verdict and digest, by its place in the table. A
// Listing is larger than a member needs; its key and running state go unused once read.
constinit archive::Listing Summaries[profile::kContentMembers] = {};
constinit archive::Input In = {};
constinit archive::DigestKey Key = {};
constinit bool KeyDrawn = false;
constinit bool KeyFailed = false;

// The listing of the very file whose facts the fence holds: a file replaced after
// it was sized is not the one read, and the platform refuses to open it.
// Proving, every entry's data is decoded and checked as well.
void ReadListingOf(const PathText& name, FileRef ref, archive::Listing& summary, bool proving) {
  if (!KeyDrawn) {
    KeyFailed = DrawRandomKey(Key.Words) != kOk;
    KeyDrawn = true;
  }
  if (proving) {
    archive::StartProvingListing(summary, Key);
  } else {
    archive::StartListing(summary, Key);
  }
  // A key someone could foresee would let two crafted archives pass for one.
  if (KeyFailed) {
    archive::Refuse(summary, archive::Verdict::kUnreadable);
    return;
  }
  FileSize size = 0;
  if (OpenForReading(View(name), ref, size) != kOk) {
    archive::Refuse(summary, archive::Verdict::kUnreadable);
    return;
  }
  archive::StartInput(In, static_cast<uint64_t>(size));
  archive::ReadListing(In, summary);
  CloseForReading();
}

bool IsIntactMember(GroupRoom i) { return !Members[i].Gone && archive::IsIntact(Summaries[i]); }

// ---- the proof: the decoded bytes, where an erasure is at stake ----

// An intact member whose shape (paths and sizes) another intact member shares: the
// two may hold the same files, and only their decoded bytes can say. Any other
// member would be erased for nothing and kept for nothing, so its data is not read.
bool IsAtStake(GroupRoom i) {
  if (!IsIntactMember(i)) return false;
  for (GroupRoom j = 0; j < MemberCount; ++j)
    if (j != i && IsIntactMember(j) && archive::HaveOneShape(Summaries[i], Summaries[j])) return true;
  return false;
}

// One line on a terminal's standard error while the checks take more than a second:
// archives and bytes checked of the total, and the one being read.
struct Progress {
  uint64_t Start;
  uint64_t LastShown;
  bool Shown;
  GroupRoom Archive, Archives;
  uint64_t Bytes, TotalBytes;
  PathText Name;
};
constinit Progress Checks = {};

void AppendMegabytes(LineText& line, uint64_t bytes) {
  uint64_t tenths = bytes / 100000;
  AppendDecimal(line, static_cast<profile::WideUnsigned>(tenths / 10));
  AppendChar(line, '.');
  AppendChar(line, static_cast<char>('0' + tenths % 10));
}

void ShowChecks() {
  uint64_t now = ElapsedMilliseconds();
  if (now - Checks.Start < 1000 || (Checks.Shown && now - Checks.LastShown < 100)) return;
  Checks.LastShown = now;
  Checks.Shown = true;
  LineText line;
  Append(line, "kelvora: checking archive ");
  AppendDecimal(line, Checks.Archive);
  Append(line, " of ");
  AppendDecimal(line, Checks.Archives);
  Append(line, ", ");
  AppendMegabytes(line, Checks.Bytes);
  Append(line, " of ");
  AppendMegabytes(line, Checks.TotalBytes);
  Append(line, " MB: ");
  AppendPrintable(line, View(Checks.Name));
  ShowProgress(View(line));
}

void NotePackedBytes(uint32_t bytes) {
  Checks.Bytes += bytes;
  ShowChecks();
}

// Reads every member at stake again, its entries' data decoded and proven; the
// proven listing stands in for the one of headers alone.
void ProveAtStake() {
  bool atStake[profile::kContentMembers] = {};
  Checks = Progress{};
  for (GroupRoom i = 0; i < MemberCount; ++i) {
    atStake[i] = IsAtStake(i);
    if (!atStake[i]) continue;
    ++Checks.Archives;
    Checks.TotalBytes += Members[i].Size;
  }
  if (Checks.Archives == 0) return;
  Checks.Start = ElapsedMilliseconds();
  archive::PackedProgress = NotePackedBytes;
  for (GroupRoom i = 0; i < MemberCount; ++i) {
    if (!atStake[i]) continue;
    ++Checks.Archive;
    Checks.Name = PathOf(Members[i]);
    ShowChecks();
    ReadListingOf(Checks.Name, Members[i].Ref, Summaries[i], /*proving=*/true);
  }
  archive::PackedProgress = nullptr;
  if (Checks.Shown) ShowProgress(View(""));
}

void SortIntoClasses() {
  for (GroupRoom i = 0; i < MemberCount; ++i) {
    Member& m = Members[i];
    m.Class = kNoClass;
    if (!IsIntactMember(i)) continue;
    m.Class = i;
    for (GroupRoom j = 0; j < i; ++j) {
      if (Members[j].Class == j &&
          archive::CompareListings(Summaries[j], Summaries[i]) == archive::Comparison::kSame) {
        m.Class = j;
        break;
      }
    }
  }
}

// The member the smallest-stays rule alone would keep: the first of least size.
GroupRoom PlainSurvivor() {
  GroupRoom s = kNoClass;
  for (GroupRoom i = 0; i < MemberCount; ++i)
    if (!Members[i].Gone && (s == kNoClass || Members[i].Size < Members[s].Size)) s = i;
  return s;
}

void AppendNotIntact(LineText& line, GroupRoom i) {
  Append(line, " is not an intact archive (");
  archive::AppendReasonOf(line, Summaries[i]);
  Append(line, ")");
}

// "kelvora: kept NAME: REASON": why a member that size alone would have erased stays.
void ReportKept(GroupRoom m, GroupRoom survivor) {
  PathText survivorName = PathOf(Members[survivor]);
  LineText line;
  Append(line, "kelvora: kept ");
  AppendPrintable(line, View(PathOf(Members[m])));
  Append(line, ": ");
  if (!IsIntactMember(survivor)) {
    MakeRoomInMessage(line, survivorName.Length);
    AppendPrintable(line, View(survivorName));
    MakeRoomInMessage(line, kMessageWords);
    AppendNotIntact(line, survivor);
  } else if (!IsIntactMember(m)) {
    Append(line, "it");
    AppendNotIntact(line, m);
  } else {
    Append(line, archive::ComparisonText(archive::CompareListings(Summaries[m], Summaries[survivor])));
    Append(line, " ");
    MakeRoomInMessage(line, survivorName.Length);
    AppendPrintable(line, View(survivorName));
  }
  MakeRoomInMessage(line, 2);
  Append(line, "\r\n");
  WriteErrorText(View(line));
}

}  // namespace

bool ClassifyByContent() {
  // Only so many listings are kept: the members past them are named, as the search
  // met them, and stay unread. They are not judged again at a later visit.
  for (GroupRoom i = profile::kContentMembers; i < MemberCount; ++i) ReportUncompared(Members[i]);
  if (MemberCount > profile::kContentMembers) MemberCount = profile::kContentMembers;
  bool settled = true;
  for (GroupRoom i = 0; i < MemberCount; ++i) {
    Member& m = Members[i];
    PathText name = PathOf(m);
    if constexpr (!profile::kSizesComeWithSearch) {
      // A member gone meanwhile is passed over, as a search would not have returned
      // it; one that is there but could not be sized is passed over too, and keeps
      // its group from being settled, so that a later visit sizes it again.
      if (Status status = ReadFileSize(View(name), m.Ref, m.Size)) {
        if (!IsMissing(status)) settled = false;
        m.Gone = true;
        continue;
      }
      m.Sized = true;
    }
    ReadListingOf(name, m.Ref, Summaries[i], /*proving=*/false);
  }
  // A second name of a member's file takes no part beside it, as in a group pruned
  // by size: erasing it frees nothing and would change the copy kept. Should the
  // first go, the walk's next visit compares the second.
  for (GroupRoom i = 1; i < MemberCount; ++i) {
    for (GroupRoom j = 0; j < i && !Members[i].Gone; ++j) {
      if (!Members[j].Gone && AreNamesOfOneFile(View(PathOf(Members[j])), Members[j].Ref,
                                                View(PathOf(Members[i])), Members[i].Ref)) {
        Members[i].Gone = true;
        settled = false;
      }
    }
  }
  // What the headers say decides only what is worth decoding; what the decoded
  // bytes say decides the classes.
  ProveAtStake();
  // A read that failed says nothing of the archive: a later visit reads it again.
  for (GroupRoom i = 0; i < MemberCount; ++i)
    if (Summaries[i].State == archive::Verdict::kUnreadable) settled = false;
  SortIntoClasses();
  return settled;
}

void ReportKeptByContent() {
  GroupRoom survivor = PlainSurvivor();
  for (GroupRoom i = 0; survivor != kNoClass && i < MemberCount; ++i) {
    const Member& m = Members[i];
    if (i != survivor && !m.Gone && !m.Erased) ReportKept(i, survivor);
  }
}

}  // namespace kelvora
