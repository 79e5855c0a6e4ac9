// A listing in fixed room: each entry becomes a 128-bit keyed digest (SipHash-2-4
// with its 128-bit output) of its folded path, size, check and kind, and a listing
// is the sum of its entries' digests, so that neither the order of entries nor
// their number costs memory. The one table a listing needs, of its paths' digests
// to find a path held twice, is kept here for the listing being filled, and cleared
// in time proportional to what it held.
#include "archive.h"
#include "siphash.h"

namespace kelvora::archive {

namespace {

using sip::MixWord;
using sip::Round;

void MixByte(Listing& l, uint8_t b) {
  l.PathTail |= static_cast<uint64_t>(b) << (8 * (l.PathLength & 7));
  ++l.PathLength;
  l.Last = b;
  if ((l.PathLength & 7) == 0) {
    MixWord(l.PathState, l.PathTail);
    l.PathTail = 0;
  }
}

void MixWordOfBytes(Listing& l, uint64_t w, int bytes) {
  for (int i = 0; i < bytes; ++i) MixByte(l, static_cast<uint8_t>(w >> (8 * i)));
}

// The path as every format is taken to mean it: one separator, ASCII letters of
// one case. Letters beyond ASCII stay as stored: two archives that spell a name
// differently then differ, and a copy is kept.
uint8_t Folded(uint8_t b) {
  if (b == '\\') return '/';
  if (b >= 'a' && b <= 'z') return static_cast<uint8_t>(b - 32);
  return b;
}

// The digests of the paths listed so far, by open addressing; 0 marks a free
// slot. Twice as many slots as entries keep the probes short.
constexpr uint32_t kPathSlots = 2 * kMaxCheckedEntries;
struct PathTable {
  uint64_t Slot[kPathSlots];
  uint32_t Used[kMaxCheckedEntries];  // the slots taken, so that clearing costs what they are
  uint32_t Count;
};
constinit PathTable Paths = {};

void ClearPaths() {
  for (uint32_t i = 0; i < Paths.Count; ++i) Paths.Slot[Paths.Used[i]] = 0;
  Paths.Count = 0;
}

// The keyed digest of the folded path alone, from the path's running hash.
uint64_t PathDigest(const Listing& l) {
  uint64_t v[4] = {l.PathState[0], l.PathState[1], l.PathState[2], l.PathState[3]};
  MixWord(v, l.PathTail | ((l.PathLength & 0xFF) << 56));
  v[2] ^= 0xaa;
  for (int i = 0; i < 4; ++i) Round(v);
  uint64_t d = v[0] ^ v[1] ^ v[2] ^ v[3];
  return d != 0 ? d : 1;
}

// Notes the entry's path; the verdict when it was noted before or the table is full.
Verdict NotePath(const Listing& l) {
  uint64_t d = PathDigest(l);
  uint32_t slot = static_cast<uint32_t>(d) & (kPathSlots - 1);
  for (; Paths.Slot[slot] != 0; slot = (slot + 1) & (kPathSlots - 1))
    if (Paths.Slot[slot] == d) return Verdict::kPathTwice;
  if (Paths.Count == kMaxCheckedEntries) return Verdict::kTooManyEntries;
  Paths.Slot[slot] = d;
  Paths.Used[Paths.Count++] = slot;
  return Verdict::kIntact;
}

}  // namespace

void StartListing(Listing& listing, const DigestKey& key) {
  ClearPaths();
  listing = Listing{};
  listing.Key = key;
  listing.State = Verdict::kIntact;
}

void StartProvingListing(Listing& listing, const DigestKey& key) {
  StartListing(listing, key);
  listing.ProvesContents = true;
}

void BeginEntry(Listing& l) {
  sip::Start(l.PathState, l.Key.Words);
  l.PathTail = 0;
  l.PathLength = 0;
  l.Leading = 0;
}

void AddPathBytes(Listing& l, const uint8_t* bytes, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t b = Folded(bytes[i]);
    if (l.Leading == 0) {
      if (b == '/') continue;
      if (b == '.') {
        l.Leading = 1;
        continue;
      }
      l.Leading = 2;
    } else if (l.Leading == 1) {
      if (b == '/') {
        l.Leading = 0;  // "./" dropped; more may follow
        continue;
      }
      l.Leading = 2;
      MixByte(l, '.');
    }
    MixByte(l, b);
  }
}

void FeedCodePoint(Listing& l, uint32_t u) {
  uint8_t out[4];
  uint32_t n;
  if (u < 0x80) {
    out[0] = static_cast<uint8_t>(u);
    n = 1;
  } else if (u < 0x800) {
    out[0] = static_cast<uint8_t>(0xC0 | (u >> 6));
    out[1] = static_cast<uint8_t>(0x80 | (u & 0x3F));
    n = 2;
  } else if (u < 0x10000) {
    out[0] = static_cast<uint8_t>(0xE0 | (u >> 12));
    out[1] = static_cast<uint8_t>(0x80 | ((u >> 6) & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | (u & 0x3F));
    n = 3;
  } else {
    out[0] = static_cast<uint8_t>(0xF0 | (u >> 18));
    out[1] = static_cast<uint8_t>(0x80 | ((u >> 12) & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | ((u >> 6) & 0x3F));
    out[3] = static_cast<uint8_t>(0x80 | (u & 0x3F));
    n = 4;
  }
  AddPathBytes(l, out, n);
}

void EndEntry(Listing& l, uint64_t size, uint32_t check, CheckKind kind) {
  if (l.Leading == 1) MixByte(l, '.');
  // Such a path is nothing an extractor can make a file of, and two archives
  // would differ in what they make of it.
  if (l.PathLength == 0 || l.Last == '/') Refuse(l, Verdict::kDamaged);
  Verdict seen = NotePath(l);
  if (seen != Verdict::kIntact) Refuse(l, seen);
  if (size == 0) check = 0;
  // Fixed-length fields after the path: the message stays one string per entry.
  MixWordOfBytes(l, size, 8);
  // The entry's shape, its path and size alone, from a copy of the running hash.
  uint64_t shape[4] = {l.PathState[0], l.PathState[1], l.PathState[2], l.PathState[3]};
  uint64_t shapeDigest[2];
  sip::Finish(shape, l.PathTail, l.PathLength, shapeDigest);
  l.ShapeSum[0] += shapeDigest[0];
  l.ShapeSum[1] += shapeDigest[1];
  if (l.ProvesContents) {
    // The decoded bytes' digest, not what the header claims of them; an entry whose
    // data its reader could not hand over proves nothing.
    if (!l.EntryDecoded) Refuse(l, Verdict::kMethodNotDecoded);
    MixWordOfBytes(l, l.EntryData[0], 8);
    MixWordOfBytes(l, l.EntryData[1], 8);
    l.EntryDecoded = false;
  } else {
    MixWordOfBytes(l, check, 4);
    MixByte(l, static_cast<uint8_t>(kind));
  }
  uint64_t digest[2];
  sip::Finish(l.PathState, l.PathTail, l.PathLength, digest);
  l.Sum[0] += digest[0];
  l.Sum[1] += digest[1];
  ++l.Entries;
  if (l.Entries == 1) {
    l.Check = kind;
  } else if (l.Check != kind) {
    l.Check = CheckKind::kNone;  // mixed kinds compare with nothing
  }
}

void TakeDirectory(Listing& l, uint64_t size, uint64_t packed, uint32_t check) {
  if (size != 0 || packed != 0 || check != 0) Refuse(l, Verdict::kDamaged);
}

void CheckSizes(Listing& l, uint64_t size, uint64_t packed, bool stored) {
  if ((stored && packed != size) || (packed == 0 && size != 0)) Refuse(l, Verdict::kDamaged);
}

void Refuse(Listing& listing, Verdict why) {
  if (listing.State == Verdict::kIntact) listing.State = why;
}

bool IsIntact(const Listing& listing) { return listing.State == Verdict::kIntact; }

bool HaveOneShape(const Listing& a, const Listing& b) {
  return a.Entries == b.Entries && a.ShapeSum[0] == b.ShapeSum[0] && a.ShapeSum[1] == b.ShapeSum[1];
}

Comparison CompareListings(const Listing& a, const Listing& b) {
  // Two empty archives hold the same files whatever check their format uses.
  if (a.Entries == 0 && b.Entries == 0) return Comparison::kSame;
  // Other paths or sizes are other contents, whatever checks stand beside them.
  if (!HaveOneShape(a, b)) return Comparison::kContentsDiffer;
  bool decoded = a.ProvesContents && b.ProvesContents;
  if (!decoded && (a.Check != b.Check || a.Check == CheckKind::kNone)) return Comparison::kOtherChecks;
  if (a.Entries != b.Entries || a.Sum[0] != b.Sum[0] || a.Sum[1] != b.Sum[1])
    return Comparison::kContentsDiffer;
  return Comparison::kSame;
}

TextView ReasonText(Verdict why) {
  switch (why) {
    case Verdict::kIntact: return View("intact");
    case Verdict::kFormatNotRead: return View("a format not read");
    case Verdict::kTruncated: return View("truncated");
    case Verdict::kDamaged: return View("a damaged header");
    case Verdict::kEncrypted: return View("encrypted");
    case Verdict::kMultiVolume: return View("part of a multi-volume set");
    case Verdict::kNoCheck: return View("an entry without a stored check");
    case Verdict::kTrailingData: return View("data after its end");
    case Verdict::kArchiveBefore: return View("another archive before it");
    case Verdict::kPathTwice: return View("a path held twice");
    case Verdict::kTooManyEntries: return View("too many entries to check");
    case Verdict::kFailsCheck: return View("its data fails its check");
    case Verdict::kLongerThanSays: return View("its data is longer than it says");
    case Verdict::kShorterThanSays: return View("its data is shorter than it says");
    case Verdict::kMethodNotDecoded: return View("a method not decoded");
    case Verdict::kWindowTooLarge: return View("a window too large to check");
    case Verdict::kUnreadable: return View("unreadable");
  }
  return View("a format not read");
}

void AppendReasonOf(LineText& line, const Listing& l) {
  Append(line, ReasonText(l.State));
  if (l.State == Verdict::kMethodNotDecoded && l.MethodLength > 0) {
    Append(line, " (");
    Append(line, TextView{l.Method, l.MethodLength});
    Append(line, ")");
  }
}

TextView ComparisonText(Comparison c) {
  switch (c) {
    case Comparison::kSame: return View("the same contents");
    case Comparison::kContentsDiffer: return View("its contents differ from");
    case Comparison::kOtherChecks: return View("other checks than");
  }
  return View("its contents differ from");
}

}  // namespace kelvora::archive
