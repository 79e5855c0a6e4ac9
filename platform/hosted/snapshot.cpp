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
#include <stdlib.h>
#include <string.h>

#include <string>
#include <string_view>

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
  uint32_t GroupFirst;   // the first entry of its group
  bool Gone;
  bool Settled;  // on the first entry of a group: see MarkSearchSettled
};

// A group in the base-name index: its first and last entries, and the hash of its
// folded base name, which places it and tells most other groups apart unfolded.
struct Slot {
  uint32_t First;  // kNone: a free slot
  uint32_t Last;
  uint32_t Hash;
};

uint32_t HashBytes(std::string_view s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return static_cast<uint32_t>(h ^ (h >> 32));
}

// A growing array of plain records that moves by realloc: a large block is
// remapped rather than copied, so a long listing is neither copied nor held twice.
template <typename T>
struct PlainArray {
  T* Items = nullptr;
  size_t Count = 0, Capacity = 0;

  void Push(const T& item) {
    if (Count == Capacity) Grow(Count + 1);
    Items[Count++] = item;
  }
  void Append(const T* items, size_t n) {
    if (Count + n > Capacity) Grow(Count + n);
    memcpy(Items + Count, items, n * sizeof(T));
    Count += n;
  }
  void Grow(size_t atLeast) {
    size_t capacity = Capacity ? Capacity * 2 : 1024;
    while (capacity < atLeast) capacity *= 2;
    T* items = static_cast<T*>(realloc(Items, capacity * sizeof(T)));
    if (!items) abort();  // no memory for the listing: nothing has been changed yet
    Items = items;
    Capacity = capacity;
  }
  void Release() {
    free(Items);
    *this = PlainArray{};
  }
  T& operator[](size_t i) { return Items[i]; }
  const T& operator[](size_t i) const { return Items[i]; }
};

// One directory's listed files, in the order the system listed them, grouped by
// base name as the system compares names as they are listed, and indexed by exact
// name on the first look-up that needs it.
struct Snapshot {
  bool Valid = false;
  std::string Dir;  // the directory text as searched, separator included
  PlainArray<char> Names;
  PlainArray<Entry> Entries;
  PlainArray<FileFacts> Facts;
  PlainArray<uint32_t> ByName;  // open addressing: entry index or kNone
  PlainArray<uint32_t> BaseHashes;  // while listing: each entry's folded base name hashed
  PlainArray<Slot> ByBase;          // open addressing, at most four fifths full
  std::string Scratch, Other;
  uint32_t LastFilled = kNone;  // the entry a search returned last
  uint32_t Recent[2] = {kNone, kNone};  // the entries looked up by name last

  uint32_t Remember(uint32_t i) {
    if (Recent[0] != i) {
      Recent[1] = Recent[0];
      Recent[0] = i;
    }
    return i;
  }

  std::string_view NameOf(const Entry& e) const { return {Names.Items + e.NameAt, e.NameLength}; }
  std::string_view BaseOf(const Entry& e) const { return {Names.Items + e.NameAt, e.BaseLength}; }

  uint32_t FindName(std::string_view name) {
    // The names asked for are nearly always the file a search has just returned
    // and the copy kept beside it, asked for a moment ago.
    for (uint32_t i : {LastFilled, Recent[0], Recent[1]})
      if (i != kNone && NameOf(Entries[i]) == name) return Remember(i);
    // Or it came earlier in the same group (the first member, asked for when a
    // second appears): no further back than the group scan has already gone.
    if (LastFilled != kNone) {
      for (uint32_t j = Entries[LastFilled].GroupFirst; j != kNone; j = Entries[j].NextInGroup) {
        if (NameOf(Entries[j]) == name) return Remember(j);
        if (j == LastFilled) break;
      }
    }
    // Built on the first look-up that needs it: most runs never do.
    if (ByName.Count == 0) IndexNames();
    size_t mask = ByName.Count - 1;
    for (size_t at = HashBytes(name) & mask;; at = (at + 1) & mask) {
      uint32_t i = ByName[at];
      if (i == kNone) return kNone;
      if (NameOf(Entries[i]) == name) return Remember(i);
    }
  }

  void IndexNames() {
    size_t slots = 16;
    while (slots < Entries.Count * 2) slots *= 2;
    ByName.Grow(slots);
    ByName.Count = slots;
    memset(ByName.Items, 0xFF, slots * sizeof(uint32_t));  // every slot kNone
    size_t mask = slots - 1;
    for (uint32_t i = 0; i < Entries.Count; ++i) {
      size_t at = HashBytes(NameOf(Entries[i])) & mask;
      while (ByName[at] != kNone) at = (at + 1) & mask;
      ByName[at] = i;
    }
  }

  // The slot of the group whose folded base name is folded (hash its hash), or
  // the free slot where it belongs; names are folded only when the hashes agree.
  size_t SlotOf(std::string_view folded, uint32_t hash) {
    size_t mask = ByBase.Count - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
      const Slot& slot = ByBase[at];
      if (slot.First == kNone) return at;
      if (slot.Hash != hash) continue;
      Other.clear();
      hosted::AppendFolded(Other, BaseOf(Entries[slot.First]));
      if (Other == folded) return at;
    }
  }

  // Each entry goes at the end of its group's chain, in listing order. The hashes
  // were taken as the files were listed, so the slot each entry needs is fetched
  // from memory ahead of its turn.
  void Index() {
    size_t n = Entries.Count, slots = 16;
    while (slots < n + n / 4) slots *= 2;
    ByBase.Grow(slots);
    ByBase.Count = slots;
    memset(ByBase.Items, 0xFF, slots * sizeof(Slot));  // every First is kNone
    size_t mask = slots - 1;
    constexpr size_t kAhead = 16;
    for (size_t i = 0; i < n; ++i) {
      if (i + kAhead < n) __builtin_prefetch(&ByBase[BaseHashes[i + kAhead] & mask], 1);
      Entry& e = Entries[i];
      uint32_t hash = BaseHashes[i];
      Slot* slot = &ByBase[hash & mask];
      for (size_t at = hash & mask; slot->First != kNone; slot = &ByBase[at = (at + 1) & mask]) {
        if (slot->Hash != hash) continue;
        if (BaseOf(e) == BaseOf(Entries[slot->First])) break;
        Scratch.clear();
        hosted::AppendFolded(Scratch, BaseOf(e));
        Other.clear();
        hosted::AppendFolded(Other, BaseOf(Entries[slot->First]));
        if (Other == Scratch) break;
      }
      uint32_t self = static_cast<uint32_t>(i);
      if (slot->First == kNone) {
        *slot = Slot{self, self, hash};
      } else {
        Entries[slot->Last].NextInGroup = self;
        slot->Last = self;
      }
      e.GroupFirst = slot->First;
    }
    BaseHashes.Release();
  }

  // The first entry of base's group, or kNone. The walk asks for the group of the
  // file a search has just returned, which its entry names at no cost.
  uint32_t FindGroup(std::string_view base) {
    if (LastFilled != kNone && BaseOf(Entries[LastFilled]) == base)
      return Entries[LastFilled].GroupFirst;
    Scratch.clear();
    hosted::AppendFolded(Scratch, base);
    if (ByBase.Count == 0) return kNone;
    return ByBase[SlotOf(Scratch, HashBytes(Scratch))].First;
  }

  void Drop() {
    if (Valid) hosted::CloseDirectory();
    Names.Release();
    Entries.Release();
    BaseHashes.Release();
    ByBase.Release();
    Facts.Release();
    ByName.Release();
    *this = Snapshot{};
  }
};

Snapshot Snap;

bool HasWildcard(std::string_view s) {
  for (char c : s)
    if (c == '*' || c == '?') return true;
  return false;
}

Status TakeSnapshot(const std::string& dir) {
  Snap.Drop();
  Snap.Dir = dir;
  if (Status status = hosted::ListDirectory(dir)) {
    Snap.Drop();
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
  e.FactsAt = static_cast<uint32_t>(Snap.Facts.Count);
  Snap.Facts.Push(facts);
  return kOk;
}

enum : uint8_t { kSearchNone = 0, kSearchGroup = 1, kSearchScan = 2 };

struct SearchState {
  uint8_t Kind;
  bool ReachedEnd;
  uint32_t Next;         // the entry to look at next
  uint32_t Group;        // for a group search: its first entry
  std::string* Pattern;  // for a scan: the last component, folded; freed at its end
};
static_assert(sizeof(SearchState) <= sizeof(FoundFile::State));

SearchState& StateOf(FoundFile& record) { return *reinterpret_cast<SearchState*>(record.State); }

// A group of one file can never hold two members, so no scan of it can lead to
// anything: it is settled from the start. A settled group's search answers
// nothing, so its files lead the walk nowhere, and a scan leaves them out.
bool IsGroupSettled(uint32_t first) {
  const Entry& head = Snap.Entries[first];
  return head.Settled || head.NextInGroup == kNone;
}

void Fill(FoundFile& record, uint32_t i) {
  const Entry& e = Snap.Entries[i];
  Snap.LastFilled = i;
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
      uint32_t i = s.Next;
      const Entry& e = Snap.Entries[i];
      s.Next = e.NextInGroup;
      if (!e.Gone) return Fill(record, i), kOk;
    }
  } else if (s.Kind == kSearchScan && !s.ReachedEnd) {
    while (s.Next < Snap.Entries.Count) {
      uint32_t i = s.Next++;
      const Entry& e = Snap.Entries[i];
      if (!e.Gone && !IsGroupSettled(e.GroupFirst) && ScanMatches(*s.Pattern, e))
        return Fill(record, i), kOk;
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
  e.NameAt = static_cast<uint32_t>(Snap.Names.Count);
  e.NameLength = static_cast<uint16_t>(name.size());
  e.BaseLength = static_cast<uint16_t>(dot == std::string_view::npos ? name.size() : dot);
  e.FactsAt = kNone;
  if (facts) {
    e.FactsAt = static_cast<uint32_t>(Snap.Facts.Count);
    Snap.Facts.Push(*facts);
  }
  e.NextInGroup = kNone;
  e.GroupFirst = kNone;
  Snap.Names.Append(name.data(), name.size());
  Snap.Entries.Push(e);
  Snap.Scratch.clear();
  AppendFolded(Snap.Scratch, name.substr(0, e.BaseLength));
  Snap.BaseHashes.Push(HashBytes(Snap.Scratch));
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
    uint32_t first = Snap.FindGroup(last.substr(0, last.size() - 2));
    if (first == kNone || IsGroupSettled(first)) return kStatusNoMoreEntries;
    s.Kind = kSearchGroup;
    s.Group = first;
    s.Next = first;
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
  if (s.Kind == kSearchGroup && s.ReachedEnd && Snap.Valid) Snap.Entries[s.Group].Settled = true;
}

// As the snapshot's groups compare base names: through the OS layer's folding.
bool IsSameName(TextView a, TextView b) {
  if (a.Length == b.Length && memcmp(a.Chars, b.Chars, a.Length) == 0) return true;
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
