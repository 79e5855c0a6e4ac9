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

#include "ascii_fold.h"
#include "hosted.h"
#include "names/names.h"
#include "common/services.h"
#include "wildcard.h"

namespace kelvora {

namespace {

using hosted::FileFacts;
using hosted::kStatusBadPattern;
using hosted::kStatusNoMoreEntries;
using hosted::kStatusNotListed;

constexpr uint32_t kNone = 0xFFFFFFFF;

// One listed file, in 12 bytes: a large directory's snapshot is mostly these and
// its names, and every page of it is a page the system must find and clear. The
// name runs from NameAt to the next entry's NameAt.
struct Entry {
  uint32_t NameAt;  // into Snapshot::Names
  // One word for two uses in turn, so that an entry stays at three words.
  union {
    uint32_t BaseHash;     // from listing until indexing: the hash of the folded base name
    uint32_t NextInGroup;  // once indexed: the next of its group's chain, kNone at the end
  };
  uint32_t FactsAt;  // into Snapshot::Facts, kNone until read
};
static_assert(sizeof(Entry) == 12, "three words an entry");

// Each entry's marks, a byte apiece beside the entries.
enum : uint8_t {
  kGone = 1,     // removed, or found gone: no search returns it
  kSettled = 2,  // its group is settled (see HintSearchSettled): every file is marked
  kMember = 4,   // its extension is listed: it comes before the others in its chain
  kChanged = 8,  // no longer the file compared: never removed, never trusted as kept
};

// The extensions noted by the core; until then every file counts as a member.
// Most names of a large listing are told apart from the list by the length of
// their extension or its first letter, before the core's own test is asked; and
// since a listing holds few extensions many times over, its last answers are kept
// by the extension's text.
struct MemberExtensions {
  bool Noted = false;
  std::string List;
  uint16_t Longest = 0;   // the most characters from a dot of the list to the next
  bool Starts[256] = {};  // the characters right after a dot of the list, as they stand
  static constexpr uint16_t kRemembered = 16;  // the longest extension remembered
  struct Answer {
    uint16_t Length = 0;  // 0: nothing remembered here
    char Text[kRemembered];
    bool Listed;
  } Answers[4];
  uint8_t NextAnswer = 0;
};
MemberExtensions Members;

// With the last dot splitting a name, an extension holds no dot but its first, so
// one that the list holds stands between two neighbouring dots of it.
static_assert(profile::kSplitsAtLastDot);

bool IsMemberName(std::string_view name) {
  if (!Members.Noted) return true;
  TextView whole{name.data(), static_cast<uint16_t>(name.size())};
  TextView ext = ExtensionIn(whole);
  if (ext.Length >= 2 && (ext.Length > Members.Longest ||
                          !Members.Starts[static_cast<unsigned char>(UpperCaseOf(ext.Chars[1]))]))
    return false;
  // The core's test depends on the extension alone.
  for (const MemberExtensions::Answer& a : Members.Answers)
    if (a.Length != 0 && a.Length == ext.Length && memcmp(a.Text, ext.Chars, ext.Length) == 0) return a.Listed;
  bool listed = HasListedExtension(
      TextView{Members.List.data(), static_cast<uint16_t>(Members.List.size())}, whole);
  if (ext.Length != 0 && ext.Length <= MemberExtensions::kRemembered) {
    MemberExtensions::Answer& a = Members.Answers[Members.NextAnswer++ % 4];
    a.Length = ext.Length;
    memcpy(a.Text, ext.Chars, ext.Length);
    a.Listed = listed;
  }
  return listed;
}

// A group in the base-name index: its first entry, and the hash of its folded base
// name, which places it and tells most other groups apart unfolded.
struct Slot {
  uint32_t First;  // kNone: a free slot
  uint32_t Hash;
};

// Texts are hashed a word at a time: each base name in a large listing is hashed
// once, and a byte at a time was a measurable part of the run.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a text's last bytes are the word's high bytes");

// The word of s from at: eight bytes, or its last fewer, the bytes past its end
// zero. Those last bytes are taken from one load of the text's last eight and
// shifted down, or gathered one by one from a text shorter than a word: copied
// bytes read back as a word would stall the load that reads them.
uint64_t WordAt(std::string_view s, size_t at) {
  size_t n = s.size() - at;
  uint64_t w = 0;
  if (n >= 8) {
    memcpy(&w, s.data() + at, 8);
  } else if (s.size() >= 8) {
    memcpy(&w, s.data() + s.size() - 8, 8);
    w >>= 8 * (8 - n);
  } else {
    for (size_t i = n; i-- > 0;) w = (w << 8) | static_cast<unsigned char>(s[at + i]);
  }
  return w;
}

// Mixes one word into a hash: a multiply spreads its bits over the high half, which
// the fold back brings down to where the slot index is taken.
uint64_t MixWord(uint64_t h, uint64_t w) {
  h = (h ^ w) * 0x9E3779B97F4A7C15ull;
  return h ^ (h >> 29);
}

uint32_t HashBytes(std::string_view s) {
  uint64_t h = s.size();
  for (size_t at = 0; at < s.size(); at += 8) h = MixWord(h, WordAt(s, at));
  return static_cast<uint32_t>(MixWord(h, 0));
}

// The hash of s upper-cased a to z, or false when s holds a byte beyond ASCII.
bool HashAsciiUpperCased(std::string_view s, uint32_t& hash) {
  uint64_t h = s.size();
  for (size_t at = 0; at < s.size(); at += 8) {
    uint64_t w = WordAt(s, at);
    if (w & hosted::kHighBits) return false;
    h = MixWord(h, hosted::UpperCaseAsciiWord(w));
  }
  hash = static_cast<uint32_t>(MixWord(h, 0));
  return true;
}

// A base name's hash: a hash of its folded text, so equal for any two names the
// system takes for one. Every OS layer folds an ASCII name by upper-casing a to z
// alone, so such a name (nearly every one) is folded as it is hashed; only another
// is handed to the OS layer, and what it makes of it hashed as an ASCII name would
// be where it is one.
uint32_t HashFolded(std::string_view base, std::string& scratch) {
  uint32_t hash;
  if (HashAsciiUpperCased(base, hash)) return hash;
  scratch.clear();
  hosted::AppendFolded(scratch, base);
  if (HashAsciiUpperCased(scratch, hash)) return hash;
  return HashBytes(scratch);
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
    // Entries and names are found by 32-bit offsets; a listing beyond them stops
    // the run as one beyond memory does, before anything has been changed.
    if (atLeast >= kNone) abort();
    // The first block is large enough to be mapped on its own, so that growing
    // never copies into fresh pages: pages never written cost nothing.
    size_t capacity = Capacity ? Capacity * 2 : (size_t{256} << 10) / sizeof(T);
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

// A compared file the OS layer holds open, and its entry.
struct HeldEntry {
  uint32_t Entry = kNone;
  hosted::HeldFile File = hosted::kNotHeld;
};

// One directory's listed files, in the order the system listed them, grouped by
// base name as the system compares names. A member is found again by the reference
// its search handed out; only a name that comes without one (or with one of an
// earlier listing) is looked up by its text, in an index built on the first such
// look-up: most runs never make one.
struct Snapshot {
  bool Valid = false;
  uint32_t Listing = 0;  // which listing of the run this is, from 1; 0 while there is none
  std::string Dir;  // the directory text as searched, separator included
  PlainArray<char> Names;
  PlainArray<Entry> Entries;
  PlainArray<uint8_t> Marks;
  PlainArray<FileFacts> Facts;
  PlainArray<uint32_t> ByName;  // open addressing: entry index or kNone
  PlainArray<Slot> ByBase;      // open addressing, at most four fifths full
  std::string Scratch, Other;
  uint32_t LastGroup = kNone;   // the first entry of the group searched last
  // The copy kept and the member at hand of the group being pruned. A real run lets
  // go of each member as it is removed, so two are enough.
  HeldEntry Held[2];
  bool TwinSeen = false;  // the group being pruned has two names of one file

  std::string_view NameOf(uint32_t i) const {
    uint32_t at = Entries[i].NameAt;
    uint32_t end = i + 1 < Entries.Count ? Entries[i + 1].NameAt : static_cast<uint32_t>(Names.Count);
    return {Names.Items + at, end - at};
  }
  // Up to the last dot, as the group of a name is asked for.
  std::string_view BaseOf(uint32_t i) const {
    std::string_view name = NameOf(i);
    return name.substr(0, name.rfind('.'));
  }
  bool IsGone(uint32_t i) const { return Marks[i] & kGone; }

  uint32_t FindName(std::string_view name) {
    if (ByName.Count == 0) IndexNames();
    size_t mask = ByName.Count - 1;
    for (size_t at = HashBytes(name) & mask;; at = (at + 1) & mask) {
      uint32_t i = ByName[at];
      if (i == kNone) return kNone;
      if (NameOf(i) == name) return i;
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
      size_t at = HashBytes(NameOf(i)) & mask;
      while (ByName[at] != kNone) at = (at + 1) & mask;
      ByName[at] = i;
    }
  }

  // The slot of base's group (hash: its folded text hashed), or the free slot
  // where it belongs. Names are folded only when the hashes agree and the texts
  // differ as they stand.
  size_t SlotOf(std::string_view base, uint32_t hash) {
    size_t mask = ByBase.Count - 1;
    bool folded = false;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
      const Slot& slot = ByBase[at];
      if (slot.First == kNone) return at;
      if (slot.Hash != hash) continue;
      std::string_view other = BaseOf(slot.First);
      if (other == base) return at;
      if (!folded) {
        Scratch.clear();
        hosted::AppendFolded(Scratch, base);
        folded = true;
      }
      Other.clear();
      hosted::AppendFolded(Other, other);
      if (Other == Scratch) return at;
    }
  }

  // Each entry is put at the head of its group's chain, from the last listed to
  // the first, so that every chain runs in listing order and a slot needs no end;
  // the members go in last, so that they lead their chains and a group search ends
  // at the first file that is not one (a large group is mostly such files). The
  // hashes were taken as the files were listed, so the slot each entry needs is
  // fetched from memory ahead of its turn. A group of one file is settled.
  void Index() {
    size_t n = Entries.Count, slots = 16;
    while (slots < n + n / 4) slots *= 2;
    ByBase.Grow(slots);
    ByBase.Count = slots;
    memset(ByBase.Items, 0xFF, slots * sizeof(Slot));  // every First is kNone
    size_t mask = slots - 1;
    constexpr size_t kAhead = 16;
    for (uint8_t member : {uint8_t{0}, uint8_t{kMember}}) {
      for (size_t i = n; i-- > 0;) {
        if ((Marks[i] & kMember) != member) continue;
        // An entry chained in the first pass holds a link here by now: a wasted
        // hint, never a wrong result.
        if (i >= kAhead) __builtin_prefetch(&ByBase[Entries[i - kAhead].BaseHash & mask], 1);
        Chain(static_cast<uint32_t>(i));
      }
    }
  }

  void Chain(uint32_t self) {
    uint32_t hash = Entries[self].BaseHash;
    Slot& slot = ByBase[SlotOf(BaseOf(self), hash)];
    if (slot.First == kNone) {
      slot = Slot{self, hash};
      Entries[self].NextInGroup = kNone;
      Marks[self] |= kSettled;
    } else {
      Marks[slot.First] &= static_cast<uint8_t>(~kSettled);
      Entries[self].NextInGroup = slot.First;
      slot.First = self;
    }
  }

  // The first entry of base's group, or kNone.
  uint32_t FindGroup(std::string_view base) {
    if (ByBase.Count == 0) return kNone;
    return ByBase[SlotOf(base, HashFolded(base, Scratch))].First;
  }
  // The first entry of i's group: nearly always the group searched last, whose
  // members lead its chain, found without hashing i's base name again.
  uint32_t GroupOf(uint32_t i) {
    for (uint32_t j = LastGroup; j != kNone && (Marks[j] & kMember); j = Entries[j].NextInGroup)
      if (j == i) return LastGroup;
    return FindGroup(BaseOf(i));
  }

  int HeldSlotOf(uint32_t i) const {
    for (int k = 0; k < 2; ++k)
      if (Held[k].Entry == i) return k;
    return -1;
  }
  void Release(int k) {
    hosted::ReleaseFile(Held[k].File);
    Held[k] = HeldEntry{};
  }
  void ReleaseAll() {
    for (int k = 0; k < 2; ++k)
      if (Held[k].Entry != kNone) Release(k);
  }
  const FileFacts& FactsOf(uint32_t i) const { return Facts[Entries[i].FactsAt]; }
  // A slot for one more file. A preview removes nothing, so there both may still
  // be held: the one its group will not keep lets go, the larger, of equal sizes
  // the later listed; should the guess be wrong, that file is opened again and
  // checked against its facts when it is next asked for.
  int FreeSlot() {
    for (int k = 0; k < 2; ++k)
      if (Held[k].Entry == kNone) return k;
    const FileFacts &a = FactsOf(Held[0].Entry), &b = FactsOf(Held[1].Entry);
    int drop = (a.Size > b.Size || (a.Size == b.Size && Held[0].Entry > Held[1].Entry)) ? 0 : 1;
    Release(drop);
    return drop;
  }

  void Drop() {
    ReleaseAll();
    if (Valid) hosted::CloseDirectory();
    Names.Release();
    Entries.Release();
    Marks.Release();
    ByBase.Release();
    Facts.Release();
    ByName.Release();
    *this = Snapshot{};
  }
};

Snapshot Snap;
// Listings taken in this run: a reference names the one it was handed out from.
uint32_t ListingsTaken = 0;

Status TakeSnapshot(const std::string& dir) {
  Snap.Drop();
  Snap.Dir = dir;
  if (Status status = hosted::ListDirectory(dir)) {
    Snap.Drop();
    return status;
  }
  Snap.Index();
  Snap.Valid = true;
  Snap.Listing = ++ListingsTaken;
  return kOk;
}

// The live snapshot entry for a full name, or kNone.
uint32_t ListedEntry(std::string_view full) {
  // The directory's text (its separator at its end), then a leaf holding none.
  size_t dir = Snap.Dir.size();
  if (!Snap.Valid || full.size() <= dir || memcmp(full.data(), Snap.Dir.data(), dir) != 0 ||
      memchr(full.data() + dir, profile::kSeparator, full.size() - dir))
    return kNone;
  uint32_t i = Snap.FindName(full.substr(dir));
  return (i != kNone && !Snap.IsGone(i)) ? i : kNone;
}

// The live entry of a member, found by the reference its search handed out: only
// while the reference is of this listing and its entry has name's very text, so
// that a reference never leads to a file the name does not name. Any other is
// passed over, and the name looked up as it stands.
uint32_t EntryOf(TextView name, FileRef ref) {
  std::string_view full(name.Chars, name.Length);
  uint32_t i = ref.Words[0];
  if (ref.Words[1] == 0 || ref.Words[1] != Snap.Listing || i >= Snap.Entries.Count) return ListedEntry(full);
  size_t dir = Snap.Dir.size();
  if (full.size() <= dir || memcmp(full.data(), Snap.Dir.data(), dir) != 0 || Snap.NameOf(i) != full.substr(dir))
    return ListedEntry(full);
  return Snap.IsGone(i) ? kNone : i;
}

// Holds a listed file for its comparison and its removal. Its facts are read as it
// is opened, the first time; a file opened again (on a later visit of its group)
// without them is changed, and keeps the facts it was compared with, so that each
// visit decides as the first did and its removal is refused. A file gone, or no
// longer one that may take part, is marked gone, so no search returns it again. A
// second name of a file already held takes no part beside it: its removal would
// free nothing, and would change the file kept under its other name.
Status HoldEntry(uint32_t i) {
  if (Snap.HeldSlotOf(i) >= 0 || (Snap.Marks[i] & kChanged)) return kOk;
  uint32_t factsAt = Snap.Entries[i].FactsAt;
  FileFacts now;
  hosted::HeldFile file = hosted::kNotHeld;
  if (Status status = hosted::HoldFile(Snap.NameOf(i), now, file)) {
    if (IsMissing(status) || status == hosted::kStatusChanged) Snap.Marks[i] |= kGone;
    return status;
  }
  if (factsAt != kNone && !hosted::IsStillTheFile(now, Snap.Facts[factsAt])) {
    hosted::ReleaseFile(file);
    Snap.Marks[i] |= kChanged;
    return kOk;
  }
  // What is held beside the slot freed is the copy kept.
  int slot = Snap.FreeSlot();
  for (const HeldEntry& h : Snap.Held) {
    if (h.Entry != kNone && hosted::AreOneFile(now, Snap.FactsOf(h.Entry))) {
      hosted::ReleaseFile(file);
      Snap.TwinSeen = true;
      return hosted::kStatusSameFile;
    }
  }
  if (factsAt == kNone) {
    Snap.Entries[i].FactsAt = static_cast<uint32_t>(Snap.Facts.Count);
    Snap.Facts.Push(now);
  }
  Snap.Held[slot] = HeldEntry{i, file};
  return kOk;
}

enum : uint8_t { kSearchNone = 0, kSearchGroup = 1, kSearchScan = 2 };

struct SearchState {
  uint8_t Kind;
  bool ReachedEnd;
  bool Open;         // counted in OpenSearches until it reaches its end
  bool MembersOnly;  // a group's own search: its members, then nothing
  uint32_t Next;         // the entry to look at next
  uint32_t Group;        // for a group search: its first entry
};
static_assert(sizeof(SearchState) <= sizeof(FoundFile::State));

// Searches begun and not yet at their end. The walk's search is the outermost; a
// search begun while it is open is a group's own, which wants only members. The
// walk's search reaches every file its pattern matches, so that how often a group
// is visited follows those files, whether the pattern is "A.*" or "A*.*".
uint32_t OpenSearches = 0;

// The scan's pattern, its last component folded. It lives here and not in the
// search's state, so that a run cut short inside the scan (a break, which ends the
// process there) leaves nothing allocated for it behind. One is enough: only the
// walk's own search can be a scan, since a search begun inside it asks for one group.
std::string ScanPattern;

SearchState& StateOf(FoundFile& record) { return *reinterpret_cast<SearchState*>(record.State); }

void Fill(FoundFile& record, uint32_t i) {
  const Entry& e = Snap.Entries[i];
  record.Ref = FileRef{{i, Snap.Listing}};
  record.Attr = kAttrArchive;
  record.Time = 0;
  record.Size = e.FactsAt != kNone ? Snap.Facts[e.FactsAt].Size : 0;
  Clear(record.Name);
  std::string_view name = Snap.NameOf(i);
  Append(record.Name, TextView{name.data(), static_cast<uint16_t>(name.size())});
}

bool ScanMatches(const std::string& folded, uint32_t i) {
  if (folded == "*.*") return true;
  Snap.Scratch.clear();
  hosted::AppendFolded(Snap.Scratch, Snap.NameOf(i));
  return FoldedWildcardMatches(folded, Snap.Scratch);
}

Status StepSearch(FoundFile& record) {
  SearchState& s = StateOf(record);
  if (s.Kind == kSearchGroup && !s.ReachedEnd) {
    // The members come first; to a group's own search the files after them are
    // none of its business. To the walk, a group settled meanwhile leads nowhere.
    while (s.Next != kNone) {
      uint32_t i = s.Next;
      if (s.MembersOnly ? !(Snap.Marks[i] & kMember) : (Snap.Marks[i] & kSettled) != 0) break;
      s.Next = Snap.Entries[i].NextInGroup;
      if (!Snap.IsGone(i)) return Fill(record, i), kOk;
    }
    // Nothing of the group is asked for after its own search: what it held goes.
    if (s.MembersOnly) Snap.ReleaseAll();
  } else if (s.Kind == kSearchScan && !s.ReachedEnd) {
    while (s.Next < Snap.Entries.Count) {
      // A settled group's search answers nothing, so its files lead the walk
      // nowhere, and a scan leaves them out.
      uint32_t i = s.Next++;
      if (!(Snap.Marks[i] & (kGone | kSettled)) && ScanMatches(ScanPattern, i))
        return Fill(record, i), kOk;
    }
  }
  s.ReachedEnd = true;
  if (s.Open) --OpenSearches;
  s.Open = false;
  return kStatusNoMoreEntries;
}

// "NAME.*" with no wildcard in NAME asks for exactly one base name's group.
bool IsGroupPattern(std::string_view last) {
  return last.size() >= 2 && last.substr(last.size() - 2) == ".*" &&
         !HasWildcard(TextView{last.data(), static_cast<uint16_t>(last.size() - 1)});
}

}  // namespace

const Status kStatusKeptCopyChanged = hosted::kStatusKeptChanged;
const Status kStatusTwinEntry = hosted::kStatusTwin;
const Status kStatusUnusableSpec = hosted::kStatusUnusable;

namespace hosted {

void ListEntry(std::string_view name, const FileFacts* facts) {
  Entry e{static_cast<uint32_t>(Snap.Names.Count), 0, kNone};
  if (facts) {
    e.FactsAt = static_cast<uint32_t>(Snap.Facts.Count);
    Snap.Facts.Push(*facts);
  }
  e.BaseHash = HashFolded(name.substr(0, name.rfind('.')), Snap.Scratch);
  Snap.Names.Append(name.data(), name.size());
  Snap.Entries.Push(e);
  Snap.Marks.Push(IsMemberName(name) ? kMember : 0);
}

bool AppendHostedReason(LineText& line, Status status) { return AppendOwnReason(line, status); }

}  // namespace hosted

void HintMemberExtensions(TextView list) {
  Members = MemberExtensions{};
  Members.Noted = true;
  Members.List.assign(list.Chars, list.Length);
  for (uint16_t at = 0, last = 0; at < list.Length; ++at) {
    if (list.Chars[at] != '.') continue;
    if (at > 0 && at - last > Members.Longest) Members.Longest = static_cast<uint16_t>(at - last);
    if (at + 1 < list.Length) Members.Starts[static_cast<unsigned char>(list.Chars[at + 1])] = true;
    last = at;
  }
  Snap.Drop();  // a snapshot taken before knew no members
}

Status hosted::behind::FindFirstEntry(TextView pattern, uint8_t, FoundFile& record) {
  SearchState& s = StateOf(record);
  s = SearchState{};
  std::string_view whole(pattern.Chars, pattern.Length);
  size_t separator = whole.rfind(profile::kSeparator);
  if (separator == std::string_view::npos || separator + 1 == whole.size())
    return kStatusBadPattern;
  std::string_view dir = whole.substr(0, separator + 1), last = whole.substr(separator + 1);
  bool nested = OpenSearches > 0;
  if (!Snap.Valid || dir != Snap.Dir) {
    if (Status status = TakeSnapshot(std::string(dir))) return status;
  }
  if (IsGroupPattern(last)) {
    uint32_t first = Snap.FindGroup(last.substr(0, last.size() - 2));
    if (nested) {
      Snap.ReleaseAll();
      Snap.TwinSeen = false;
    }
    if (first == kNone || (Snap.Marks[first] & kSettled)) return kStatusNoMoreEntries;
    Snap.LastGroup = first;
    s.Kind = kSearchGroup;
    s.MembersOnly = nested;
    s.Group = first;
    s.Next = first;
  } else {
    s.Kind = kSearchScan;
    ScanPattern.clear();
    hosted::AppendFolded(ScanPattern, last);
    s.Next = 0;
  }
  s.Open = true;
  ++OpenSearches;
  return StepSearch(record);
}

Status hosted::behind::FindNextEntry(FoundFile& record) {
  return StepSearch(record);
}

void HintSearchSettled(FoundFile& record) {
  SearchState& s = StateOf(record);
  // Only a group scan that ran to its end has seen its whole answer. Each member
  // is marked, so that a scan tells a settled file by its own mark. A group with
  // two names of one file stays open: should the name compared be erased for a
  // smaller member, the other, left out beside it, is a larger copy still there.
  if (s.Kind != kSearchGroup || !s.ReachedEnd || !Snap.Valid || Snap.TwinSeen) return;
  for (uint32_t j = s.Group; j != kNone; j = Snap.Entries[j].NextInGroup) Snap.Marks[j] |= kSettled;
}

// As the snapshot's groups compare base names: through the OS layer's folding.
bool AreOneName(TextView a, TextView b) {
  if (a.Length == b.Length && memcmp(a.Chars, b.Chars, a.Length) == 0) return true;
  static std::string foldedA, foldedB;
  foldedA.clear();
  foldedB.clear();
  hosted::AppendFolded(foldedA, std::string_view(a.Chars, a.Length));
  hosted::AppendFolded(foldedB, std::string_view(b.Chars, b.Length));
  return foldedA == foldedB;
}

Status hosted::behind::GetAttributes(TextView name, uint8_t& attributes, FileRef ref) {
  if (HasWildcard(name)) return kStatusBadPattern;
  if (EntryOf(name, ref) != kNone) {
    attributes = kAttrArchive;
    return kOk;
  }
  return hosted::AttributesOfUnlisted(std::string_view(name.Chars, name.Length), attributes);
}

Status hosted::behind::ReadFileSize(TextView name, FileRef ref, FileSize& size) {
  uint32_t i = EntryOf(name, ref);
  if (i == kNone) return kStatusNotListed;
  if (Status status = HoldEntry(i)) return status;
  size = Snap.FactsOf(i).Size;
  return kOk;
}

namespace {

// Removing one name of a file moves the change time of its others, while the file
// is the one compared all the same: another name of it in the group, compared
// already, takes the facts it has now, so long as it is still that file of that
// size, and is not refused for a change this program made.
void RenewOtherNamesOf(uint32_t removed) {
  const FileFacts was = Snap.FactsOf(removed);
  // A file of one name when compared has no other to renew: a name given it since
  // moved its change time, and so it would not have been removed. Without this a
  // group of very many members would be walked again at each removal.
  if (was.Names == 1) return;
  for (uint32_t j = Snap.GroupOf(removed); j != kNone; j = Snap.Entries[j].NextInGroup) {
    uint32_t at = Snap.Entries[j].FactsAt;
    if (j == removed || at == kNone || (Snap.Marks[j] & (kGone | kChanged)) ||
        !hosted::AreOneFile(Snap.Facts[at], was))
      continue;
    FileFacts now;
    hosted::HeldFile file = hosted::kNotHeld;
    if (hosted::HoldFile(Snap.NameOf(j), now, file) != kOk) continue;  // its own look will tell
    hosted::ReleaseFile(file);
    if (hosted::AreOneFile(now, Snap.Facts[at]) && now.Size == Snap.Facts[at].Size) Snap.Facts[at] = now;
  }
}

}  // namespace

Status hosted::behind::RemoveFile(TextView name, FileRef ref) {
  uint32_t i = EntryOf(name, ref);
  if (i == kNone) return kStatusNotListed;
  // A file never compared was never sized either: its facts now are all there is
  // to fence with.
  if (Snap.Entries[i].FactsAt == kNone) {
    if (Status status = HoldEntry(i)) return status;
  }
  if (Snap.Marks[i] & kChanged) return hosted::kStatusChanged;
  int k = Snap.HeldSlotOf(i);
  Status status = hosted::RemoveIfUnchanged(Snap.NameOf(i), k >= 0 ? Snap.Held[k].File : hosted::kNotHeld,
                                            Snap.FactsOf(i));
  if (k >= 0) Snap.Held[k] = HeldEntry{};  // let go of by the removal
  if (status == kOk || IsMissing(status)) Snap.Marks[i] |= kGone;
  if (status == kOk) RenewOtherNamesOf(i);
  if (status == hosted::kStatusChanged) Snap.Marks[i] |= kChanged;
  return status;
}

// A first step fails for a pattern without a name, for no match, or because the OS
// layer could not list the directory; only the last is the directory's fault.
bool IsDirectoryUnreadable(Status status) {
  return status != kStatusNoMoreEntries && status != kStatusBadPattern;
}

bool hosted::behind::IsUnchanged(TextView name, FileRef ref) {
  uint32_t i = EntryOf(name, ref);
  if (i == kNone) return false;
  if (Snap.Entries[i].FactsAt == kNone) return HoldEntry(i) == kOk;  // never compared: nothing to differ from
  if (Snap.Marks[i] & kChanged) return false;
  int k = Snap.HeldSlotOf(i);
  Status status = hosted::CheckUnchanged(Snap.NameOf(i), k >= 0 ? Snap.Held[k].File : hosted::kNotHeld,
                                         Snap.FactsOf(i));
  if (IsMissing(status)) Snap.Marks[i] |= kGone;  // later searches no longer return it
  if (status == hosted::kStatusChanged) Snap.Marks[i] |= kChanged;
  return status == kOk;
}

Status hosted::behind::OpenForReading(TextView name, FileRef ref, FileSize& size) {
  uint32_t i = EntryOf(name, ref);
  if (i == kNone) return kStatusNotListed;
  // Read only while it is the file compared: the facts the fence holds it to.
  if (Status status = HoldEntry(i)) return status;
  return hosted::OpenIfUnchanged(Snap.NameOf(i), Snap.FactsOf(i), size);
}

Status hosted::behind::ReadArchiveBytes(uint64_t offset, uint8_t* into, uint32_t count, uint32_t& got) {
  return hosted::ReadOpened(offset, into, count, got);
}

void CloseForReading() { hosted::CloseOpened(); }

// The decoders' one workspace, kept and grown: checking a thousand entries costs
// one allocation for the largest window among them, not one per entry. The core
// bounds what it asks for (64 MiB and some tables; 16 MiB for a packed header).
Status TakeWorkspace(uint32_t count, uint8_t*& bytes, uint8_t slot) {
  static uint8_t* block[kWorkspaceSlots] = {};
  static uint32_t length[kWorkspaceSlots] = {};
  if (slot >= kWorkspaceSlots) return hosted::kStatusNoMemory;
  if (count > length[slot]) {
    free(block[slot]);
    block[slot] = static_cast<uint8_t*>(malloc(count));
    length[slot] = block[slot] ? count : 0;
    if (!block[slot]) return hosted::kStatusNoMemory;
  }
  bytes = block[slot];
  return kOk;
}

bool AreNamesOfOneFile(TextView a, FileRef aRef, TextView b, FileRef bRef) {
  uint32_t i = EntryOf(a, aRef);
  uint32_t j = EntryOf(b, bRef);
  return i != kNone && j != kNone && i != j && Snap.Entries[i].FactsAt != kNone &&
         Snap.Entries[j].FactsAt != kNone && hosted::AreOneFile(Snap.FactsOf(i), Snap.FactsOf(j));
}

}  // namespace kelvora
