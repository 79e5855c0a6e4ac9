// Left out: reading packed data; a listing proves only what its headers say.
// Assumes: the group's table is filled and every member is in SpecDir.
#include "same_content.h"

#include "archive/archive.h"
#include "common/program.h"
#include "platform/services.h"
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
void ReadListingOf(const PathText& name, archive::Listing& summary) {
  if (!KeyDrawn) {
    KeyFailed = DrawRandomKey(Key.Words) != kOk;
    KeyDrawn = true;
  }
  archive::StartListing(summary, Key);
  // A key someone could foresee would let two crafted archives pass for one.
  if (KeyFailed) {
    archive::Refuse(summary, archive::Verdict::kUnreadable);
    return;
  }
  FileSize size = 0;
  if (OpenForReading(View(name), size) != kOk) {
    archive::Refuse(summary, archive::Verdict::kUnreadable);
    return;
  }
  archive::StartInput(In, static_cast<uint64_t>(size));
  archive::ReadListing(In, summary);
  CloseForReading();
}

bool IsIntactMember(GroupRoom i) { return !Members[i].Gone && archive::IsIntact(Summaries[i]); }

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
  Append(line, archive::ReasonText(Summaries[i].State));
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
      if (Status status = ReadFileSize(View(name), m.Size)) {
        if (!IsMissing(status)) settled = false;
        m.Gone = true;
        continue;
      }
      m.Sized = true;
    }
    ReadListingOf(name, Summaries[i]);
    // A read that failed says nothing of the archive: a later visit reads it again.
    if (Summaries[i].State == archive::Verdict::kUnreadable) settled = false;
  }
  // A second name of a member's file takes no part beside it, as in a group pruned
  // by size: erasing it frees nothing and would change the copy kept. Should the
  // first go, the walk's next visit compares the second.
  for (GroupRoom i = 1; i < MemberCount; ++i) {
    for (GroupRoom j = 0; j < i && !Members[i].Gone; ++j) {
      if (!Members[j].Gone && AreOneFile(View(PathOf(Members[j])), View(PathOf(Members[i])))) {
        Members[i].Gone = true;
        settled = false;
      }
    }
  }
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
