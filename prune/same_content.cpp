#include "same_content.h"

#include "archive/archive.h"
#include "archive/decode.h"
#include "common/program.h"
#include "erase.h"
#include "names/names.h"
#include "platform/services.h"
#include "preview.h"
#include "prune.h"
#include "report.h"

namespace kelvora {

constinit bool SameContentMode = false;

namespace {

constexpr uint16_t kNoClass = 0xFFFF;
// Room for the longest words a kept line adds after a name: " is not an intact
// archive (" and the longest reason.
constexpr uint16_t kMessageWords = 80;

// What a member's scan and reading left: its name in Names, its size, and its
// listing's verdict and digest. A Listing itself is larger than a member needs.
struct ContentMember {
  uint32_t NameAt;
  uint16_t NameLength;
  bool Gone;     // gone before it could be sized: it takes no part
  bool Erased;   // its "Erasing" line was written (in a preview too)
  uint16_t Class;  // the first member of its class; kNoClass when not intact
  FileSize Size;
  archive::Listing Summary;  // its key and running state unused once read
};

constinit ContentMember Members[profile::kContentMembers] = {};
constinit char Names[profile::kContentNameBytes] = {};
constinit archive::Input In = {};
constinit archive::DigestKey Key = {};
constinit bool KeyDrawn = false;
constinit bool KeyFailed = false;

struct Group {
  uint16_t Count = 0;
  uint32_t NamesUsed = 0;
};

PathText NameOf(const ContentMember& m) {
  PathText name;
  Assign(name, TextView{Names + m.NameAt, m.NameLength});
  return name;
}

// False when the table has no room: the member is then never erased and never
// kept for another, and said so.
bool Remember(Group& g, const PathText& name) {
  if (g.Count == profile::kContentMembers || name.Length > profile::kContentNameBytes - g.NamesUsed)
    return false;
  ContentMember& m = Members[g.Count++];
  m = ContentMember{};
  m.NameAt = g.NamesUsed;
  m.NameLength = name.Length;
  for (uint16_t i = 0; i < name.Length; ++i) Names[g.NamesUsed + i] = name.Chars[i];
  g.NamesUsed += name.Length;
  m.Class = kNoClass;
  return true;
}

// The listing of the very file whose facts the fence holds: a file replaced after
// it was sized is not the one read, and the platform refuses to open it.
void ReadListingOf(ContentMember& m, bool proving) {
  if (!KeyDrawn) {
    KeyFailed = DrawRandomKey(Key.Words) != kOk;
    KeyDrawn = true;
  }
  if (proving) {
    archive::StartProvingListing(m.Summary, Key);
  } else {
    archive::StartListing(m.Summary, Key);
  }
  // A key someone could foresee would let two crafted archives pass for one.
  if (KeyFailed) {
    archive::Refuse(m.Summary, archive::Verdict::kUnreadable);
    return;
  }
  FileSize size = 0;
  if (OpenForReading(View(NameOf(m)), size) != kOk) {
    archive::Refuse(m.Summary, archive::Verdict::kUnreadable);
    return;
  }
  archive::StartInput(In, static_cast<uint64_t>(size));
  archive::ReadListing(In, m.Summary);
  CloseForReading();
}

bool IsIntactMember(const ContentMember& m) { return !m.Gone && archive::IsIntact(m.Summary); }

// ---- the proof: the decoded bytes, where an erasure is at stake ----

// An intact member whose shape (paths and sizes) another intact member shares: the
// two may hold the same files, and only their decoded bytes can say. Any other
// member would be erased for nothing and kept for nothing, so its data is not read.
bool IsAtStake(const Group& g, uint16_t i) {
  if (!IsIntactMember(Members[i])) return false;
  for (uint16_t j = 0; j < g.Count; ++j)
    if (j != i && IsIntactMember(Members[j]) && archive::HaveOneShape(Members[i].Summary, Members[j].Summary))
      return true;
  return false;
}

// One line on a terminal's standard error while the checks take more than a second:
// archives and bytes checked of the total, and the one being read.
struct Progress {
  uint64_t Start;
  uint64_t LastShown;
  bool Shown;
  uint16_t Archive, Archives;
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
void ProveAtStake(Group& g) {
  bool atStake[profile::kContentMembers] = {};
  Checks = Progress{};
  for (uint16_t i = 0; i < g.Count; ++i) {
    atStake[i] = IsAtStake(g, i);
    if (!atStake[i]) continue;
    ++Checks.Archives;
    Checks.TotalBytes += Members[i].Size;
  }
  if (Checks.Archives == 0) return;
  Checks.Start = ElapsedMilliseconds();
  archive::PackedProgress = NotePackedBytes;
  for (uint16_t i = 0; i < g.Count; ++i) {
    if (!atStake[i]) continue;
    ++Checks.Archive;
    Checks.Name = NameOf(Members[i]);
    ShowChecks();
    ReadListingOf(Members[i], /*proving=*/true);
  }
  archive::PackedProgress = nullptr;
  if (Checks.Shown) ShowProgress(View(""));
}

void SortIntoClasses(Group& g) {
  for (uint16_t i = 0; i < g.Count; ++i) {
    ContentMember& m = Members[i];
    m.Class = kNoClass;
    if (!IsIntactMember(m)) continue;
    m.Class = i;
    for (uint16_t j = 0; j < i; ++j) {
      if (Members[j].Class == j &&
          archive::CompareListings(Members[j].Summary, m.Summary) == archive::Comparison::kSame) {
        m.Class = j;
        break;
      }
    }
  }
}

// The smallest-stays rule within one class, as in a plain group: the same lines in
// the same order, each "Erasing" line out before its erasure.
bool PruneClass(const Group& g, uint16_t first) {
  uint16_t kept = first;
  uint32_t eraseCount = 0;
  bool keptLost = false;
  bool allGone = true;
  for (uint16_t i = first + 1; i < g.Count; ++i) {
    if (Members[i].Class != first) continue;
    ++eraseCount;
    uint16_t going = i;
    if (Members[i].Size < Members[kept].Size) {
      going = kept;
      kept = i;
    }
    Members[going].Erased = true;
    PathText goingName = NameOf(Members[going]);
    WriteReportLine(View("Erasing"), goingName, Members[going].Size);
    allGone = EraseUnlessKeptLost(goingName, NameOf(Members[kept]), keptLost) && allGone;
  }
  if (eraseCount > 0)
    WriteReportLine(View("Keeping"), NameOf(Members[kept]), Members[kept].Size, /*thenEmptyLine=*/true);
  return allGone;
}

// True when some member of a class would be erased beside a twin of the copy kept
// then, which an erasure by name could reach instead; each such member is named.
[[maybe_unused]] bool FindTwins(const Group& g) {
  bool found = false;
  for (uint16_t first = 0; first < g.Count; ++first) {
    if (Members[first].Class != first) continue;
    uint16_t kept = first;
    for (uint16_t i = first + 1; i < g.Count; ++i) {
      if (Members[i].Class != first) continue;
      uint16_t going = i;
      if (Members[i].Size < Members[kept].Size) {
        going = kept;
        kept = i;
      }
      PathText goingName = NameOf(Members[going]);
      if (AreTwins(goingName, NameOf(Members[kept]))) {
        ReportFailedErasure(goingName, kStatusTwinEntry);
        found = true;
      }
    }
  }
  return found;
}

// The member the smallest-stays rule alone would keep: the first of least size.
uint16_t PlainSurvivor(const Group& g) {
  uint16_t s = kNoClass;
  for (uint16_t i = 0; i < g.Count; ++i)
    if (!Members[i].Gone && (s == kNoClass || Members[i].Size < Members[s].Size)) s = i;
  return s;
}

void AppendNotIntact(LineText& line, const ContentMember& m) {
  Append(line, " is not an intact archive (");
  archive::AppendReasonOf(line, m.Summary);
  Append(line, ")");
}

// "kelvora: kept NAME: REASON": why a member that size alone would have erased stays.
void ReportKept(const ContentMember& m, const ContentMember& survivor) {
  LineText line;
  Append(line, "kelvora: kept ");
  AppendPrintable(line, View(NameOf(m)));
  Append(line, ": ");
  if (!IsIntactMember(survivor)) {
    MakeRoomInMessage(line, survivor.NameLength);
    AppendPrintable(line, View(NameOf(survivor)));
    MakeRoomInMessage(line, kMessageWords);
    AppendNotIntact(line, survivor);
  } else if (!IsIntactMember(m)) {
    Append(line, "it");
    AppendNotIntact(line, m);
  } else {
    Append(line, archive::ComparisonText(archive::CompareListings(m.Summary, survivor.Summary)));
    Append(line, " ");
    MakeRoomInMessage(line, survivor.NameLength);
    AppendPrintable(line, View(NameOf(survivor)));
  }
  MakeRoomInMessage(line, 2);
  Append(line, "\r\n");
  WriteErrorText(View(line));
}

void ReportUncompared(const PathText& name) {
  LineText line;
  Append(line, "kelvora: kept ");
  AppendPrintable(line, View(name));
  Append(line, ": too many copies to compare\r\n");
  WriteErrorText(View(line));
}

}  // namespace

void PruneGroupByContent(const DirText& dir, const NameText& base) {
  PathText pattern;
  Assign(pattern, dir);
  Append(pattern, base);
  Append(pattern, ".*");
  if (pattern.Cut) return;

  Group g;
  FoundFile record;
  for (Status status = FindFirstLiveEntry(pattern, kOrdinaryFiles, record); status == kOk;
       status = FindNextLiveEntry(record)) {
    if (!IsGroupMember(record, base)) continue;
    PathText name;
    Assign(name, dir);
    Append(name, record.Name);
    if (!Remember(g, name)) {
      ReportUncompared(name);
      continue;
    }
    Members[g.Count - 1].Size = record.Size;
  }
  // A lone member is compared with nothing: it costs no look at its bytes. The
  // members that did not fit were named: the group is judged once, and a later
  // visit of the walk names none of them again.
  if (g.Count < 2) {
    MarkSearchSettled(record);
    return;
  }
  bool allGone = true;
  for (uint16_t i = 0; i < g.Count; ++i) {
    ContentMember& m = Members[i];
    if constexpr (!profile::kSizesComeWithSearch) {
      // A member gone meanwhile is passed over, as a search would not have returned
      // it; one that is there but could not be sized is passed over too, and keeps
      // its group from being settled, so that a later visit sizes it again.
      if (Status status = ReadFileSize(View(NameOf(m)), m.Size)) {
        if (!IsMissing(status)) allGone = false;
        m.Gone = true;
        continue;
      }
    }
    ReadListingOf(m, /*proving=*/false);
    // A read that failed says nothing of the archive: a later visit reads it again.
    if (m.Summary.State == archive::Verdict::kUnreadable) allGone = false;
  }
  // A second name of a member's file takes no part beside it, as in a group pruned
  // by size: erasing it frees nothing and would change the copy kept. Should the
  // first go, the walk's next visit compares the second.
  for (uint16_t i = 1; i < g.Count; ++i) {
    for (uint16_t j = 0; j < i && !Members[i].Gone; ++j) {
      if (!Members[j].Gone && AreOneFile(View(NameOf(Members[j])), View(NameOf(Members[i])))) {
        Members[i].Gone = true;
        allGone = false;
      }
    }
  }
  // What the headers say decides only what is worth decoding; what the decoded
  // bytes say decides the classes.
  ProveAtStake(g);
  for (uint16_t i = 0; i < g.Count; ++i)
    if (Members[i].Summary.State == archive::Verdict::kUnreadable) allGone = false;
  SortIntoClasses(g);
  // No erasure before every decision is known to be safe: a group with twins is
  // left whole, and comes back whenever the walk reaches it.
  if constexpr (profile::kNamesMayHaveTwins) {
    if (FindTwins(g)) return;
  }

  for (uint16_t i = 0; i < g.Count; ++i)
    if (Members[i].Class == i) allGone = PruneClass(g, i) && allGone;

  uint16_t survivor = PlainSurvivor(g);
  for (uint16_t i = 0; survivor != kNoClass && i < g.Count; ++i) {
    const ContentMember& m = Members[i];
    if (i != survivor && !m.Gone && !m.Erased) ReportKept(m, Members[survivor]);
  }
  // Whatever stays, stays by the same verdicts on a second scan.
  if (allGone) MarkSearchSettled(record);
}

}  // namespace kelvora
