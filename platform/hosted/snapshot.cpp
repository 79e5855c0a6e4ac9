// The search, attribute and removal services on a hosted system, answered from a
// snapshot of the one directory the run reads.
//
// Assumes: one thread; the OS layer lists the directory once, handing over only
// the entries that may take part (regular files, by its own rules of what is
// hidden), and reads a file's facts and removes it relative to what it opened.
// A group scan costs the size of its group, not of the directory; a removed entry
// is marked in the snapshot and no search returns it.
//
// Leaves out: attributes of listed files. Every listed file is an ordinary archive
// file to the core; what the system's own attributes mean is the OS layer's.
#include <string.h>

#include <string>
#include <string_view>
#include <vector>

#include "hosted.h"
#include "platform/services.h"
#include "wildcard.h"

namespace kelvora {

namespace {

using hosted::FileFacts;
using hosted::kStatusBadPattern;
using hosted::kStatusNoMoreEntries;
using hosted::kStatusNotListed;

constexpr uint32_t kNone = 0xFFFFFFFF;

struct Entry {
  uint32_t NameAt;  // into Snapshot::Names
  uint16_t NameLength;
  uint16_t BaseLength;   // up to the last dot
  uint32_t FactsAt;      // into Snapshot::Facts, kNone until read
  uint32_t NextInGroup;  // kNone at the end of the chain
  bool Gone;
};

struct Group {
  uint32_t First;
  uint32_t Last;
  uint32_t FoldedAt;  // into Snapshot::FoldedBases
  uint16_t FoldedLength;
  bool Settled;
};

uint64_t HashBytes(std::string_view s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

// One directory's listed files, in the order the system listed them, indexed by
// exact name and by base name as the system compares names.
struct Snapshot {
  bool Valid = false;
  std::string Dir;  // the directory text as searched, separator included
  std::string Names;
  std::string FoldedBases;
  std::vector<Entry> Entries;
  std::vector<FileFacts> Facts;
  std::vector<Group> Groups;
  std::vector<uint32_t> ByName;  // open addressing: entry index or kNone
  std::vector<uint32_t> ByBase;  // open addressing: group index or kNone
  std::string Scratch;

  std::string_view NameOf(const Entry& e) const { return {Names.data() + e.NameAt, e.NameLength}; }
  std::string_view FoldedBaseOf(const Group& g) const {
    return {FoldedBases.data() + g.FoldedAt, g.FoldedLength};
  }

  uint32_t FindName(std::string_view name) const {
    size_t mask = ByName.size() - 1;
    for (size_t at = HashBytes(name) & mask;; at = (at + 1) & mask) {
      uint32_t i = ByName[at];
      if (i == kNone) return kNone;
      if (NameOf(Entries[i]) == name) return i;
    }
  }

  // folded is a base name already folded; at receives the slot where it belongs.
  uint32_t FindFoldedGroup(std::string_view folded, size_t* at = nullptr) const {
    size_t mask = ByBase.size() - 1;
    for (size_t slot = HashBytes(folded) & mask;; slot = (slot + 1) & mask) {
      uint32_t g = ByBase[slot];
      if (g == kNone || FoldedBaseOf(Groups[g]) == folded) {
        if (at) *at = slot;
        return g;
      }
    }
  }

  uint32_t FindGroup(std::string_view base) {
    Scratch.clear();
    hosted::AppendFolded(Scratch, base);
    return FindFoldedGroup(Scratch);
  }

  void Index() {
    size_t slots = 16;
    while (slots < Entries.size() * 2) slots *= 2;
    ByName.assign(slots, kNone);
    ByBase.assign(slots, kNone);
    size_t mask = slots - 1;
    for (uint32_t i = 0; i < Entries.size(); ++i) {
      Entry& e = Entries[i];
      size_t at = HashBytes(NameOf(e)) & mask;
      while (ByName[at] != kNone) at = (at + 1) & mask;
      ByName[at] = i;
      Scratch.clear();
      hosted::AppendFolded(Scratch, NameOf(e).substr(0, e.BaseLength));
      uint32_t g = FindFoldedGroup(Scratch, &at);
      if (g == kNone) {
        g = static_cast<uint32_t>(Groups.size());
        Groups.push_back(Group{i, i, static_cast<uint32_t>(FoldedBases.size()),
                               static_cast<uint16_t>(Scratch.size()), false});
        FoldedBases += Scratch;
        ByBase[at] = g;
      } else {
        Entries[Groups[g].Last].NextInGroup = i;
        Groups[g].Last = i;
      }
    }
  }

  void Drop() {
    if (Valid) hosted::CloseDirectory();
    *this = Snapshot{};
  }
};

Snapshot Snap;

bool HasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

Status TakeSnapshot(const std::string& dir) {
  Snap.Drop();
  Snap.Dir = dir;
  if (Status status = hosted::ListDirectory(dir)) {
    Snap = Snapshot{};
    return status;
  }
  Snap.Index();
  Snap.Valid = true;
  return kOk;
}

// The live snapshot entry for a full name, or kNone.
uint32_t ListedEntry(std::string_view full) {
  size_t separator = full.rfind(profile::kSeparator);
  if (!Snap.Valid || separator == std::string_view::npos ||
      full.substr(0, separator + 1) != Snap.Dir)
    return kNone;
  uint32_t i = Snap.FindName(full.substr(separator + 1));
  return (i != kNone && !Snap.Entries[i].Gone) ? i : kNone;
}

// The facts of a listed file: those the listing brought, or read now, once. A file
// gone or no longer a regular file is marked gone, so no search returns it again.
Status EnsureFacts(Entry& e) {
  if (e.FactsAt != kNone) return kOk;
  FileFacts facts;
  if (Status status = hosted::ReadFacts(Snap.NameOf(e), facts)) {
    if (IsMissing(status) || status == hosted::kStatusChanged) e.Gone = true;
    return status;
  }
  e.FactsAt = static_cast<uint32_t>(Snap.Facts.size());
  Snap.Facts.push_back(facts);
  return kOk;
}

enum : uint8_t { kSearchNone = 0, kSearchGroup = 1, kSearchScan = 2 };

struct SearchState {
  uint8_t Kind;
  bool ReachedEnd;
  uint32_t Next;         // the entry to look at next
  uint32_t Group;        // for a group search
  std::string* Pattern;  // for a scan: the last component, folded; freed at its end
};
static_assert(sizeof(SearchState) <= sizeof(FoundFile::State));

SearchState& StateOf(FoundFile& record) { return *reinterpret_cast<SearchState*>(record.State); }

void Fill(FoundFile& record, const Entry& e) {
  record.Attr = kAttrArchive;
  record.Time = 0;
  record.Size = e.FactsAt != kNone ? Snap.Facts[e.FactsAt].Size : 0;
  Clear(record.Name);
  std::string_view name = Snap.NameOf(e);
  Append(record.Name, TextView{name.data(), static_cast<uint16_t>(name.size())});
}

bool ScanMatches(const std::string& folded, const Entry& e) {
  if (folded == "*.*") return true;
  Snap.Scratch.clear();
  hosted::AppendFolded(Snap.Scratch, Snap.NameOf(e));
  return FoldedWildcardMatches(folded, Snap.Scratch);
}

Status StepSearch(FoundFile& record) {
  SearchState& s = StateOf(record);
  if (s.Kind == kSearchGroup && !s.ReachedEnd) {
    while (s.Next != kNone) {
      const Entry& e = Snap.Entries[s.Next];
      s.Next = e.NextInGroup;
      if (!e.Gone) return Fill(record, e), kOk;
    }
  } else if (s.Kind == kSearchScan && !s.ReachedEnd) {
    while (s.Next < Snap.Entries.size()) {
      const Entry& e = Snap.Entries[s.Next++];
      if (!e.Gone && ScanMatches(*s.Pattern, e)) return Fill(record, e), kOk;
    }
  }
  delete s.Pattern;
  s.Pattern = nullptr;
  s.ReachedEnd = true;
  return kStatusNoMoreEntries;
}

// "NAME.*" with no wildcard in NAME asks for exactly one base name's group.
bool IsGroupPattern(std::string_view last) {
  return last.size() >= 2 && last.substr(last.size() - 2) == ".*" &&
         !HasWildcard(last.substr(0, last.size() - 1));
}

}  // namespace

const Status kStatusKeptCopyChanged = hosted::kStatusKeptChanged;

namespace hosted {

void ListEntry(std::string_view name, const FileFacts* facts) {
  size_t dot = name.rfind('.');
  Entry e{};
  e.NameAt = static_cast<uint32_t>(Snap.Names.size());
  e.NameLength = static_cast<uint16_t>(name.size());
  e.BaseLength = static_cast<uint16_t>(dot == std::string_view::npos ? name.size() : dot);
  e.FactsAt = kNone;
  if (facts) {
    e.FactsAt = static_cast<uint32_t>(Snap.Facts.size());
    Snap.Facts.push_back(*facts);
  }
  e.NextInGroup = kNone;
  Snap.Names.append(name);
  Snap.Entries.push_back(e);
}

bool AppendHostedReason(LineText& line, Status status) {
  switch (status) {
    case kStatusChanged:
      Append(line, "changed since it was compared");
      return true;
    case kStatusNotListed:
      Append(line, "not a file of the directory searched");
      return true;
    case kStatusBadPattern:
      Append(line, "name holds a wildcard");
      return true;
    case kStatusNoMoreEntries:
      Append(line, "no such file");
      return true;
    case hosted::kStatusKeptChanged:
      Append(line, "the copy to be kept is gone or changed");
      return true;
    default:
      return false;
  }
}

}  // namespace hosted

Status FindFirstEntry(TextView pattern, uint8_t, FoundFile& record) {
  SearchState& s = StateOf(record);
  s = SearchState{};
  hosted::CheckBreak();
  std::string_view whole(pattern.Chars, pattern.Length);
  size_t separator = whole.rfind(profile::kSeparator);
  if (separator == std::string_view::npos || separator + 1 == whole.size())
    return kStatusBadPattern;
  std::string_view dir = whole.substr(0, separator + 1), last = whole.substr(separator + 1);
  if (!Snap.Valid || dir != Snap.Dir) {
    if (Status status = TakeSnapshot(std::string(dir))) return status;
  }
  if (IsGroupPattern(last)) {
    uint32_t g = Snap.FindGroup(last.substr(0, last.size() - 2));
    if (g == kNone || Snap.Groups[g].Settled) return kStatusNoMoreEntries;
    s.Kind = kSearchGroup;
    s.Group = g;
    s.Next = Snap.Groups[g].First;
  } else {
    s.Kind = kSearchScan;
    s.Pattern = new std::string();
    hosted::AppendFolded(*s.Pattern, last);
    s.Next = 0;
  }
  return StepSearch(record);
}

Status FindNextEntry(FoundFile& record) {
  hosted::CheckBreak();
  return StepSearch(record);
}

void MarkSearchSettled(FoundFile& record) {
  SearchState& s = StateOf(record);
  // Only a group scan that ran to its end has seen its whole answer.
  if (s.Kind == kSearchGroup && s.ReachedEnd && Snap.Valid) Snap.Groups[s.Group].Settled = true;
}

// As the snapshot's groups compare base names: through the OS layer's folding.
bool IsSameName(TextView a, TextView b) {
  static std::string foldedA, foldedB;
  foldedA.clear();
  foldedB.clear();
  hosted::AppendFolded(foldedA, std::string_view(a.Chars, a.Length));
  hosted::AppendFolded(foldedB, std::string_view(b.Chars, b.Length));
  return foldedA == foldedB;
}

Status GetAttributes(TextView name, uint8_t& attributes) {
  hosted::CheckBreak();
  std::string_view full(name.Chars, name.Length);
  if (HasWildcard(full)) return kStatusBadPattern;
  if (ListedEntry(full) != kNone) {
    attributes = kAttrArchive;
    return kOk;
  }
  return hosted::AttributesOfUnlisted(full, attributes);
}

Status ReadFileSize(TextView name, FileSize& size) {
  hosted::CheckBreak();
  uint32_t i = ListedEntry(std::string_view(name.Chars, name.Length));
  if (i == kNone) return kStatusNotListed;
  Entry& e = Snap.Entries[i];
  if (Status status = EnsureFacts(e)) return status;
  size = Snap.Facts[e.FactsAt].Size;
  return kOk;
}

Status RemoveFile(TextView name) {
  hosted::CheckBreak();
  uint32_t i = ListedEntry(std::string_view(name.Chars, name.Length));
  if (i == kNone) return kStatusNotListed;
  Entry& e = Snap.Entries[i];
  // A file never compared was never sized either: its facts now are all there is
  // to fence with.
  if (Status status = EnsureFacts(e)) return status;
  Status status = hosted::RemoveIfUnchanged(Snap.NameOf(e), Snap.Facts[e.FactsAt]);
  if (status == kOk || IsMissing(status)) e.Gone = true;
  return status;
}

// A first step fails for a pattern without a name, for no match, or because the OS
// layer could not list the directory; only the last is the directory's fault.
bool IsDirectoryUnreadable(Status status) {
  return status != kStatusNoMoreEntries && status != kStatusBadPattern;
}

bool IsUnchanged(TextView name) {
  hosted::CheckBreak();
  uint32_t i = ListedEntry(std::string_view(name.Chars, name.Length));
  if (i == kNone) return false;
  Entry& e = Snap.Entries[i];
  if (e.FactsAt == kNone) return EnsureFacts(e) == kOk;  // never compared: nothing to differ from
  FileFacts now;
  if (Status status = hosted::ReadFacts(Snap.NameOf(e), now)) {
    if (IsMissing(status)) e.Gone = true;  // later searches no longer return it
    return false;
  }
  return hosted::SameFacts(now, Snap.Facts[e.FactsAt]);
}

}  // namespace kelvora
