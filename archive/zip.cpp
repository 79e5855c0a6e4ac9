// ZIP, read from its end: the end record (and the Zip64 one where a locator stands
// before it) says where the central directory lies; each central header names an
// entry and points at its local header, which is only confirmed. Names, sizes and
// CRCs come from the central directory, since a local header may hold zeros (data
// descriptor) or 0xFFFFFFFF (Zip64) there. Packed data is never read; a data
// descriptor after it is, and must agree. No two entries may share a byte.
//
// The document followed: PKWARE's APPNOTE.TXT (4.3.7 local header, 4.3.12 central
// header, 4.3.14 to 4.3.16 the Zip64 end record, its locator and the end record,
// 4.4 the fields, 4.5.3 the Zip64 extra), and Info-ZIP's Unicode Path extra field.
#include "archive.h"
#include "content.h"

namespace kelvora::archive {

namespace {

constexpr uint32_t kLocalSig = 0x04034B50;
constexpr uint32_t kCentralSig = 0x02014B50;
constexpr uint32_t kEndSig = 0x06054B50;
constexpr uint32_t kZip64EndSig = 0x06064B50;
constexpr uint32_t kLocatorSig = 0x07064B50;
constexpr uint32_t kSpanSig = 0x08074B50;  // the first segment of a split set
constexpr uint32_t kDescriptorSig = kSpanSig;  // optional, before a data descriptor

constexpr uint32_t kEndBytes = 22;
constexpr uint32_t kMaxComment = 65535;
constexpr uint32_t kLocatorBytes = 20;
constexpr uint32_t kZip64EndBytes = 56;  // the record without extensible data
constexpr uint32_t kCentralBytes = 46;
constexpr uint32_t kLocalBytes = 30;

constexpr uint16_t kMethodStored = 0;

constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagDescriptor = 0x0008;
constexpr uint16_t kFlagStrongEncryption = 0x0040;

struct Directory {
  uint64_t Start;    // the central directory's place in the file
  uint64_t End;      // where the end record, or the Zip64 one, begins
  uint64_t Entries;  // as the end record counts them
  uint64_t Shift;    // bytes before the archive that its stored offsets do not count
};

enum class EndFound : uint8_t { kAt, kNone, kNotAtEnd, kCut };

// The end record ends the file, counting its comment: a record found elsewhere
// means bytes follow the archive (kNotAtEnd) or its comment was cut (kCut). A
// comment may itself hold the signature, so the search goes on past such a one.
EndFound FindEnd(Input& in, uint64_t& at) {
  if (in.Size < kEndBytes) return EndFound::kNone;
  uint64_t last = in.Size - kEndBytes;
  uint8_t record[kEndBytes];
  // Most archives carry no comment: one short read finds their end record.
  if (ReadAt(in, last, record, kEndBytes) && Le32(record) == kEndSig && Le16(record + 20) == 0) {
    at = last;
    return EndFound::kAt;
  }
  uint64_t lowest = last > kMaxComment ? last - kMaxComment : 0;
  EndFound nearest = EndFound::kNone;
  uint8_t chunk[1024];
  uint64_t chunkEnd = last + 4;  // one past the last byte a signature may take
  for (;;) {
    uint64_t chunkStart = chunkEnd - lowest > sizeof chunk ? chunkEnd - sizeof chunk : lowest;
    uint32_t n = static_cast<uint32_t>(chunkEnd - chunkStart);  // at least 4
    if (!ReadAt(in, chunkStart, chunk, n)) return EndFound::kNone;
    for (uint32_t i = n - 3; i-- > 0;) {
      if (Le32(chunk + i) != kEndSig) continue;
      uint64_t p = chunkStart + i;
      uint8_t length[2];
      if (!ReadAt(in, p + 20, length, 2)) return EndFound::kNone;
      uint64_t end = p + kEndBytes + Le16(length);
      if (end == in.Size) {
        at = p;
        return EndFound::kAt;
      }
      if (nearest == EndFound::kNone) nearest = end > in.Size ? EndFound::kCut : EndFound::kNotAtEnd;
    }
    if (chunkStart == lowest) return nearest;
    chunkEnd = chunkStart + 3;  // a signature may straddle the chunks
  }
}

// The Zip64 end record ends where its locator begins. Its stored offset finds it
// in an ordinary archive; behind a stub that the offsets do not count, the record
// without extensible data is looked for right before the locator.
bool IsZip64End(Input& in, uint64_t at, uint64_t locatorAt, uint64_t restSize) {
  Cursor c = CursorAt(in, at, locatorAt, Verdict::kDamaged);
  uint32_t signature = Take32(c);
  uint64_t rest = Take64(c);  // size of the record after this field
  return Ok(c) && signature == kZip64EndSig && rest == restSize;
}

bool FindZip64End(Input& in, uint64_t locatorAt, uint64_t stored, uint64_t& at) {
  if (stored <= locatorAt && locatorAt - stored >= kZip64EndBytes &&
      IsZip64End(in, stored, locatorAt, locatorAt - stored - 12)) {
    at = stored;
    return true;
  }
  if (locatorAt < kZip64EndBytes) return false;
  uint64_t p = locatorAt - kZip64EndBytes;
  if (!IsZip64End(in, p, locatorAt, kZip64EndBytes - 12)) return false;
  at = p;
  return true;
}

// A field of the end record that is not saturated must say what the Zip64 record
// says (Info-ZIP writes both even when nothing needs Zip64).
bool Agrees(uint64_t field, uint64_t saturated, uint64_t zip64) {
  return field == saturated || field == zip64;
}

// What the end record, or the Zip64 one, says of the directory [APPNOTE 4.3.14, 4.3.16].
struct EndRecord {
  uint64_t Disk, DirectoryDisk, Here, Total, Size, Offset;
};

// Reads the end record at `at`, and the Zip64 one where a locator stands before it,
// into dir.
Verdict ReadEnd(Input& in, uint64_t at, Directory& dir) {
  Cursor r = CursorAt(in, at + 4, in.Size, Verdict::kTruncated);  // past the signature
  EndRecord e;
  e.Disk = Take16(r);
  e.DirectoryDisk = Take16(r);
  e.Here = Take16(r);
  e.Total = Take16(r);
  e.Size = Take32(r);
  e.Offset = Take32(r);
  if (!Ok(r)) return r.Failure;
  uint64_t end = at;
  // Looked for always: a writer may add Zip64 records without saturating a field.
  Cursor locator = CursorAt(in, at >= kLocatorBytes ? at - kLocatorBytes : at, at, Verdict::kDamaged);
  uint32_t locatorSig = Take32(locator);
  uint32_t recordDisk = Take32(locator);
  uint64_t recordOffset = Take64(locator);
  uint32_t disks = Take32(locator);
  if (Ok(locator) && locatorSig == kLocatorSig) {
    if (recordDisk != 0 || disks > 1) return Verdict::kMultiVolume;
    uint64_t recordAt = 0;
    if (!FindZip64End(in, at - kLocatorBytes, recordOffset, recordAt)) return Verdict::kDamaged;
    Cursor z = CursorAt(in, recordAt + 12, at - kLocatorBytes, Verdict::kDamaged);  // past the size
    Skip(z, 2 + 2);  // made by, needed
    EndRecord z64;
    z64.Disk = Take32(z);
    z64.DirectoryDisk = Take32(z);
    z64.Here = Take64(z);
    z64.Total = Take64(z);
    z64.Size = Take64(z);
    z64.Offset = Take64(z);
    if (!Ok(z)) return Verdict::kDamaged;
    bool agree = Agrees(e.Disk, 0xFFFF, z64.Disk) && Agrees(e.DirectoryDisk, 0xFFFF, z64.DirectoryDisk) &&
                 Agrees(e.Here, 0xFFFF, z64.Here) && Agrees(e.Total, 0xFFFF, z64.Total) &&
                 Agrees(e.Size, 0xFFFFFFFF, z64.Size) && Agrees(e.Offset, 0xFFFFFFFF, z64.Offset);
    // The record follows the directory directly, so the stub before the archive
    // shifts both offsets alike.
    if (!agree || z64.Offset > UINT64_MAX - z64.Size || recordOffset != z64.Offset + z64.Size)
      return Verdict::kDamaged;
    e = z64;
    end = recordAt;
  }
  if (e.Disk != 0 || e.DirectoryDisk != 0 || e.Here != e.Total) return Verdict::kMultiVolume;
  // The directory ends where the record begins; stored offsets that would put it
  // before the file's start, or more entries than it has room for, contradict that.
  if (e.Size > end || e.Offset > end - e.Size || e.Total > e.Size / kCentralBytes) return Verdict::kDamaged;
  dir.Start = end - e.Size;
  dir.End = end;
  dir.Entries = e.Total;
  dir.Shift = dir.Start - e.Offset;
  return Verdict::kIntact;
}

// How a search of the extra fields in [at, end) for one id ended; where it was
// found, at is where its data begins and n its length.
enum class ExtraField : uint8_t { kFound, kAbsent, kOverrun, kUnreadable };

ExtraField FindExtraField(Input& in, uint64_t& at, uint64_t end, uint16_t id, uint32_t& n) {
  Cursor c = CursorAt(in, at, end, Verdict::kDamaged);
  while (Left(c) >= 4) {
    uint16_t fieldId = Take16(c);
    n = Take16(c);
    if (!Ok(c)) return ExtraField::kUnreadable;
    if (n > Left(c)) return ExtraField::kOverrun;
    if (fieldId == id) {
      at = c.At;
      return ExtraField::kFound;
    }
    Skip(c, n);
  }
  return ExtraField::kAbsent;
}

// Replaces the saturated fields by the Zip64 extra's, which holds them, and only
// them, in this order [APPNOTE 4.5.3]. False when one is saturated and no sound
// extra gives it.
bool ReadZip64Extra(Input& in, uint64_t at, uint32_t length, uint64_t& size, uint64_t& packed,
                    uint64_t& offset, uint64_t& disk) {
  bool needSize = size == 0xFFFFFFFF, needPacked = packed == 0xFFFFFFFF;
  bool needOffset = offset == 0xFFFFFFFF, needDisk = disk == 0xFFFF;
  if (!needSize && !needPacked && !needOffset && !needDisk) return true;
  uint32_t n = 0;
  if (FindExtraField(in, at, at + length, 0x0001, n) != ExtraField::kFound) return false;
  Cursor v = CursorAt(in, at, at + n, Verdict::kDamaged);
  if (needSize) size = Take64(v);
  if (needPacked) packed = Take64(v);
  if (needOffset) offset = Take64(v);
  if (needDisk) disk = Take32(v);
  return Ok(v);
}

// Info-ZIP's Unicode Path extra field: where its CRC is that of the header's name,
// extractors make the file under the name it holds instead.
struct UnicodePath {
  bool Found;
  uint32_t NameCrc;  // of the header's name it stands for
  uint64_t At;
  uint32_t Length;
};

constexpr uint16_t kUnicodePathId = 0x7075;

// False when a read fails. A field too short to say anything is passed over.
bool FindUnicodePath(Input& in, uint64_t at, uint32_t length, UnicodePath& u) {
  u.Found = false;
  uint64_t end = at + length;
  for (uint32_t n = 0;; at += n) {
    switch (FindExtraField(in, at, end, kUnicodePathId, n)) {
      case ExtraField::kUnreadable: return false;
      case ExtraField::kAbsent:
      case ExtraField::kOverrun: return true;
      case ExtraField::kFound: break;
    }
    if (n < 5) continue;
    Cursor c = CursorAt(in, at, at + n, Verdict::kDamaged);
    uint8_t version = Take8(c);
    uint32_t nameCrc = Take32(c);
    if (!Ok(c)) return false;
    if (version == 1) u = UnicodePath{true, nameCrc, c.At, n - 5};  // version 1 alone
    return true;
  }
}

// What a central header says of an entry [APPNOTE 4.3.12], named as it is read.
struct Central {
  uint8_t Host;  // the high byte of "version made by"
  uint16_t Flags;
  uint16_t Method;
  uint32_t Crc;
  uint64_t Packed;
  uint64_t Size;
  uint16_t NameLength, ExtraLength, CommentLength;
  uint64_t Disk;
  uint32_t External;  // attributes
  uint64_t Offset;    // of the local header
};

// The same of a local header [APPNOTE 4.3.7].
struct Local {
  uint32_t Signature;
  uint16_t Flags;
  uint16_t Method;
  uint32_t Crc;
  uint64_t Packed;
  uint64_t Size;
  uint16_t NameLength, ExtraLength;
};

Verdict ReadCentral(Cursor& c, Central& h) {
  if (Take32(c) != kCentralSig && Ok(c)) return Verdict::kDamaged;
  Skip(c, 1);  // the version of the format it was made by
  h.Host = Take8(c);
  Skip(c, 2);  // needed to extract
  h.Flags = Take16(c);
  h.Method = Take16(c);
  Skip(c, 4);  // time and date
  h.Crc = Take32(c);
  h.Packed = Take32(c);
  h.Size = Take32(c);
  h.NameLength = Take16(c);
  h.ExtraLength = Take16(c);
  h.CommentLength = Take16(c);
  h.Disk = Take16(c);
  Skip(c, 2);  // internal attributes
  h.External = Take32(c);
  h.Offset = Take32(c);
  return c.Failure;
}

Verdict ReadLocal(Cursor& c, Local& h) {
  h.Signature = Take32(c);
  Skip(c, 2);  // needed to extract
  h.Flags = Take16(c);
  h.Method = Take16(c);
  Skip(c, 4);  // time and date
  h.Crc = Take32(c);
  h.Packed = Take32(c);
  h.Size = Take32(c);
  h.NameLength = Take16(c);
  h.ExtraLength = Take16(c);
  return c.Failure;
}

// Compares the local header's name with the central one, in pieces, and works
// out its CRC; hands it to the listing as well where add says so, its last byte
// in lastByte.
Verdict ReadName(Cursor& central, Cursor& local, uint32_t length, bool add, Listing& l, uint8_t& lastByte,
                 uint32_t& crc) {
  uint8_t theirs[128], mine[128];
  crc = 0;
  for (uint32_t k = 0; k < length;) {
    uint32_t n = length - k < sizeof theirs ? length - k : sizeof theirs;
    if (!TakeBytes(central, theirs, n)) return central.Failure;
    if (!TakeBytes(local, mine, n)) return local.Failure;
    for (uint32_t i = 0; i < n; ++i)
      if (theirs[i] != mine[i]) return Verdict::kDamaged;
    crc = Crc32(crc, theirs, n);
    if (add) AddPathBytes(l, theirs, n);
    lastByte = theirs[n - 1];
    k += n;
  }
  return Verdict::kIntact;
}

constexpr uint16_t kFlagsBothAgreeOn = kFlagEncrypted | kFlagDescriptor | kFlagStrongEncryption;

// Without a data descriptor the local header carries the entry's method, CRC and
// sizes too (saturated sizes in its own Zip64 extra), and a reader that walks the
// local headers takes them from there: where they disagree with the central
// directory, two readers would find two different archives.
Verdict AgreesWithCentral(Input& local, uint64_t extraAt, const Local& lh, const Central& c) {
  if (lh.Flags & (kFlagEncrypted | kFlagStrongEncryption)) return Verdict::kEncrypted;
  if ((lh.Flags & kFlagsBothAgreeOn) != (c.Flags & kFlagsBothAgreeOn) || lh.Method != c.Method)
    return Verdict::kDamaged;
  if (c.Flags & kFlagDescriptor) return Verdict::kIntact;  // its fields may be 0 until the descriptor
  uint64_t packed = lh.Packed, size = lh.Size, noOffset = 0, noDisk = 0;
  if (!ReadZip64Extra(local, extraAt, lh.ExtraLength, size, packed, noOffset, noDisk)) return Verdict::kDamaged;
  if (lh.Crc != c.Crc || size != c.Size || packed != c.Packed) return Verdict::kDamaged;
  return Verdict::kIntact;
}

// A data descriptor [APPNOTE 4.3.9] holds the CRC and sizes the local header left
// as zeros, and a reader of local headers in order takes them from there: it must
// say what the central directory does. Its signature is optional, so a CRC that
// happens to equal it is also tried as a CRC; its sizes are 8 bytes each where the
// entry is Zip64. length is what it takes after the data.
Verdict ReadDescriptor(Input& local, uint64_t at, uint64_t end, bool withSignature, bool zip64, const Central& h,
                       uint64_t& length) {
  Cursor c = CursorAt(local, at, end, Verdict::kDamaged);
  if (withSignature && Take32(c) != kDescriptorSig) return Ok(c) ? Verdict::kDamaged : c.Failure;
  uint32_t crc = Take32(c);
  uint64_t packed = zip64 ? Take64(c) : Take32(c);
  uint64_t size = zip64 ? Take64(c) : Take32(c);
  if (!Ok(c)) return c.Failure;
  length = c.At - at;
  return crc == h.Crc && packed == h.Packed && size == h.Size ? Verdict::kIntact : Verdict::kDamaged;
}

Verdict CheckDescriptor(Input& local, uint64_t at, uint64_t end, bool zip64, const Central& h, uint64_t& length) {
  if (ReadDescriptor(local, at, end, true, zip64, h, length) == Verdict::kIntact) return Verdict::kIntact;
  return ReadDescriptor(local, at, end, false, zip64, h, length);
}

// An entry is Zip64 where its local header carries the Zip64 extra [APPNOTE
// 4.3.9.2], or where its sizes need more than 32 bits.
bool IsZip64Entry(Input& local, uint64_t extraAt, uint16_t extraLength, const Central& h) {
  uint32_t n = 0;
  if (FindExtraField(local, extraAt, extraAt + extraLength, 0x0001, n) == ExtraField::kFound) return true;
  return h.Packed >= 0xFFFFFFFF || h.Size >= 0xFFFFFFFF;
}

// The local headers, read through a window of their own beside the directory's, so
// that neither drives the other's block away; its read-ahead has its own budget.
constinit Input LocalInput = {};

// Confirms the local header at localAt, read into lh, as the entry named at nameAt,
// and begins the entry under the name extractors give it.
Verdict ConfirmLocal(Input& in, uint64_t localAt, uint64_t nameAt, uint32_t nameLength,
                     const UnicodePath& unicode, Listing& l, uint8_t& lastByte, Local& lh) {
  Input& local = LocalInput;
  Cursor lc = CursorAt(local, localAt, local.Size, Verdict::kTruncated);
  Verdict v = ReadLocal(lc, lh);
  if (v != Verdict::kIntact) return v;
  if (lh.Signature != kLocalSig || lh.NameLength != nameLength) return Verdict::kDamaged;
  BeginEntry(l);
  uint32_t crc = 0;
  Cursor central = CursorAt(in, nameAt, nameAt + nameLength, Verdict::kDamaged);
  v = ReadName(central, lc, nameLength, !unicode.Found, l, lastByte, crc);
  if (v != Verdict::kIntact) return v;
  if (!unicode.Found) return Verdict::kIntact;
  // A Unicode Path whose CRC is another name's is passed over, as extractors do.
  Cursor name = crc == unicode.NameCrc ? CursorAt(in, unicode.At, unicode.At + unicode.Length, Verdict::kDamaged)
                                       : CursorAt(in, nameAt, nameAt + nameLength, Verdict::kDamaged);
  FeedPath(name, name.End - name.At, l, 0, lastByte);
  return name.Failure;
}

// The hosts whose names use "\" as their separator and whose external attributes
// hold MS-DOS ones (APPNOTE 4.4.2, 4.4.15): FAT, OS/2 HPFS, NTFS and VFAT. NTFS is
// 10 in APPNOTE and 11 in Info-ZIP's list; both are taken.
bool NamesByBackslash(uint8_t host) {
  return host == 0 || host == 6 || host == 10 || host == 11 || host == 14;
}

// A directory as the entry's host marks it in the external attributes: the MS-DOS
// directory attribute, or a Unix mode of S_IFDIR in the high half (Unix, OS X).
// Writers on Unix set the MS-DOS attributes too; where they give no mode, those
// are what extractors go by.
bool MarkedDirectory(uint8_t host, uint32_t attributes) {
  bool dosDirectory = (attributes & 0x10) != 0;
  if (NamesByBackslash(host)) return dosDirectory;
  if (host == 3 || host == 19) {
    uint32_t mode = attributes >> 16;
    return mode != 0 ? (mode & 0170000) == 0040000 : dosDirectory;
  }
  return false;
}

// What decodes an entry of method (APPNOTE 4.4.5), where its data lies.
EntryData EntryDataOf(uint16_t method, uint16_t flags, uint64_t at, uint64_t packed, uint64_t size,
                      uint32_t crc) {
  EntryData e{Method::kNotDecoded, 0, at, packed, size, crc, CheckKind::kCrc32, View("")};
  switch (method) {
    case 0: e.How = Method::kStored; break;
    case 1: e.How = Method::kShrink; break;
    case 6: e.How = Method::kImplode, e.Param = static_cast<uint8_t>(flags & 6); break;
    case 8: e.How = Method::kDeflate; break;
    case 9: e.How = Method::kDeflate64; break;
    case 14: e.How = Method::kZipLzma; break;
    case 2: case 3: case 4: case 5: e.Name = View("reduce"); break;
    case 12: e.Name = View("bzip2"); break;
    case 93: e.Name = View("zstd"); break;
    case 95: e.Name = View("xz"); break;
    case 96: e.Name = View("JPEG"); break;
    case 97: e.Name = View("WavPack"); break;
    case 98: e.Name = View("PPMd"); break;
    default: e.Name = View("unknown"); break;
  }
  return e;
}

// Each entry's span, from its local header to the end of its data and descriptor.
// Entries that share bytes are two files made of one file's bytes, or one local
// header listed twice: a reader of local headers in order finds other files than
// the directory lists, and extractors refuse them as overlapped (a zip bomb). The
// table is bounded as the listing's path table is: an archive of more entries is
// not intact anyway.
struct Span {
  uint64_t Start, End;
};
struct SpanTable {
  Span Spans[kMaxCheckedEntries];
  uint32_t Count;
};
constinit SpanTable Spans = {};

Verdict NoteSpan(uint64_t start, uint64_t end) {
  if (Spans.Count == kMaxCheckedEntries) return Verdict::kTooManyEntries;
  Spans.Spans[Spans.Count++] = Span{start, end};
  return Verdict::kIntact;
}

// Moves the span at i down the heap of the first n, by start, until its children
// start no later than it does.
void SiftDown(Span* s, uint32_t i, uint32_t n) {
  for (;;) {
    uint32_t largest = i, left = 2 * i + 1, right = left + 1;
    if (left < n && s[left].Start > s[largest].Start) largest = left;
    if (right < n && s[right].Start > s[largest].Start) largest = right;
    if (largest == i) return;
    Span t = s[i];
    s[i] = s[largest];
    s[largest] = t;
    i = largest;
  }
}

// A heapsort, in place: no room beyond the table, and no worse than n log n
// whatever order a hostile directory gives.
void SortSpans(Span* s, uint32_t n) {
  for (uint32_t i = n / 2; i-- > 0;) SiftDown(s, i, n);
  for (uint32_t end = n; end > 1;) {
    --end;
    Span t = s[0];
    s[0] = s[end];
    s[end] = t;
    SiftDown(s, 0, end);
  }
}

// Sorted by their starts, spans that share a byte include two neighbours that do.
Verdict CheckSpansApart() {
  SortSpans(Spans.Spans, Spans.Count);
  for (uint32_t i = 1; i < Spans.Count; ++i)
    if (Spans.Spans[i].Start < Spans.Spans[i - 1].End) return Verdict::kDamaged;
  return Verdict::kIntact;
}

// One central header at `at`; moves `at` past it, and lowestLocal down to its local
// header.
Verdict ReadEntry(Input& in, const Directory& dir, uint64_t& at, Listing& l, uint64_t& lowestLocal) {
  if (!Within(at, kCentralBytes, dir.End)) return Verdict::kDamaged;
  Cursor c = CursorAt(in, at, dir.End, Verdict::kDamaged);
  Central h;
  Verdict v = ReadCentral(c, h);
  if (v != Verdict::kIntact) return v;
  uint64_t length = kCentralBytes + h.NameLength + h.ExtraLength + h.CommentLength;
  if (!Within(at, length, dir.End)) return Verdict::kDamaged;
  if (h.Flags & (kFlagEncrypted | kFlagStrongEncryption)) return Verdict::kEncrypted;
  uint64_t nameAt = c.At;
  uint64_t extraAt = nameAt + h.NameLength;
  if (!ReadZip64Extra(in, extraAt, h.ExtraLength, h.Size, h.Packed, h.Offset, h.Disk)) return Verdict::kDamaged;
  if (h.Disk != 0) return Verdict::kMultiVolume;
  if (h.NameLength == 0) return Verdict::kDamaged;

  // The local header lies before the directory, as the same entry.
  if (h.Offset > UINT64_MAX - dir.Shift) return Verdict::kDamaged;
  uint64_t localAt = h.Offset + dir.Shift;
  uint64_t localLength = kLocalBytes + static_cast<uint64_t>(h.NameLength);
  if (!Within(localAt, localLength, in.Size)) return Verdict::kTruncated;
  if (!Within(localAt, localLength, dir.Start)) return Verdict::kDamaged;
  UnicodePath unicode{};
  if (!FindUnicodePath(in, extraAt, h.ExtraLength, unicode)) return Verdict::kTruncated;
  uint8_t lastByte = 0;
  Local lh{};
  v = ConfirmLocal(in, localAt, nameAt, h.NameLength, unicode, l, lastByte, lh);
  if (v != Verdict::kIntact) return v;

  // The packed data, and the descriptor after it where there is one, end before
  // the directory; the data is not read.
  uint64_t dataAt = localAt + localLength + lh.ExtraLength;
  if (!Within(dataAt, h.Packed, in.Size)) return Verdict::kTruncated;
  if (!Within(dataAt, h.Packed, dir.Start)) return Verdict::kDamaged;
  v = AgreesWithCentral(LocalInput, localAt + localLength, lh, h);
  if (v != Verdict::kIntact) return v;
  uint64_t dataEnd = dataAt + h.Packed;
  if (h.Flags & kFlagDescriptor) {
    uint64_t descriptorLength = 0;
    bool zip64 = IsZip64Entry(LocalInput, localAt + localLength, lh.ExtraLength, h);
    v = CheckDescriptor(LocalInput, dataEnd, dir.Start, zip64, h, descriptorLength);
    if (v != Verdict::kIntact) return v;
    dataEnd += descriptorLength;
  }
  v = NoteSpan(localAt, dataEnd);
  if (v != Verdict::kIntact) return v;

  if (lastByte == '/' || (lastByte == '\\' && NamesByBackslash(h.Host)) || MarkedDirectory(h.Host, h.External)) {
    TakeDirectory(l, h.Size, h.Packed, h.Crc);
  } else {
    CheckSizes(l, h.Size, h.Packed, h.Method == kMethodStored);
    NoteEntryData(l, in, EntryDataOf(h.Method, h.Flags, dataAt, h.Packed, h.Size, h.Crc));
    EndEntry(l, h.Size, h.Crc, CheckKind::kCrc32);
  }
  at += length;
  lowestLocal = localAt < lowestLocal ? localAt : lowestLocal;
  return Verdict::kIntact;
}

// True when an end record's signature lies wholly in [from, to); false too when a
// read fails.
bool HoldsEndSignature(Input& in, uint64_t from, uint64_t to) {
  uint8_t chunk[1024];
  while (to - from >= 4) {
    uint32_t n = to - from > sizeof chunk ? sizeof chunk : static_cast<uint32_t>(to - from);
    if (!ReadAt(in, from, chunk, n)) return false;
    for (uint32_t i = 0; i + 4 <= n; ++i)
      if (Le32(chunk + i) == kEndSig) return true;
    from += n - 3;  // a signature may straddle the chunks
  }
  return false;
}

// The bytes before the archive's first local header may be a self-extractor's
// stub, but not an archive themselves: a file holding two archives is one archive
// to some extractors and the other to the rest (cat X.zip Y.zip). Such bytes start
// with a local header, or hold an end record; it is looked for where the one
// before this archive would lie, in the last 64 KiB and its record before it.
Verdict CheckBefore(Input& in, uint64_t first) {
  if (first < 4) return Verdict::kIntact;
  Cursor c = CursorAt(in, 0, first, Verdict::kDamaged);
  uint32_t start = Take32(c);
  if (Ok(c) && (start == kLocalSig || start == kEndSig)) return Verdict::kArchiveBefore;
  uint64_t from = first > kEndBytes + kMaxComment ? first - (kEndBytes + kMaxComment) : 0;
  return HoldsEndSignature(in, from, first) ? Verdict::kArchiveBefore : Verdict::kIntact;
}

Verdict ReadDirectory(Input& in, const Directory& dir, Listing& l) {
  uint64_t at = dir.Start;
  uint64_t first = dir.Start;
  Spans.Count = 0;
  // Each entry takes at least 46 bytes of a directory whose end is known: the walk
  // ends whatever count the end record claims.
  for (uint64_t i = 0; i < dir.Entries; ++i) {
    Verdict v = ReadEntry(in, dir, at, l, first);
    if (v != Verdict::kIntact) return v;
  }
  if (at != dir.End) return Verdict::kDamaged;
  Verdict v = CheckSpansApart();
  if (v != Verdict::kIntact) return v;
  return CheckBefore(in, first);
}

// Entries are decoded as the directory is walked, and entries that share bytes are
// found only once it has been. Where contents are proven, a first walk that decodes
// nothing refuses them, and every other fault of the headers, before any data is
// decoded: an overlapped bomb's one stream would be decoded once for each entry
// made of it.
Verdict ScoutDirectory(Input& in, const Directory& dir, Listing& l) {
  const DigestKey key = l.Key;
  Listing scout;
  StartListing(scout, key);
  Verdict v = ReadDirectory(in, dir, scout);
  if (!IsIntact(scout)) v = scout.State;
  StartProvingListing(l, key);  // the scout's paths leave the table
  return v;
}

// Without an end record, a file that begins as a ZIP is one cut short, or the first
// segment of a split set; anything else is not taken for a ZIP.
bool RefuseByStart(Input& in, Listing& l, Verdict why) {
  Cursor c = CursorAt(in, 0, in.Size, Verdict::kTruncated);
  uint32_t start = Take32(c);
  if (!Ok(c)) return false;
  if (start == kSpanSig) {
    Refuse(l, Verdict::kMultiVolume);
    return true;
  }
  if (start != kLocalSig) return false;
  Refuse(l, why);
  return true;
}

}  // namespace

bool ReadZip(Input& in, Listing& l) {
  uint64_t at = 0;
  switch (FindEnd(in, at)) {
    case EndFound::kNone: return RefuseByStart(in, l, Verdict::kTruncated);
    case EndFound::kCut: return RefuseByStart(in, l, Verdict::kTruncated);
    case EndFound::kNotAtEnd: return RefuseByStart(in, l, Verdict::kTrailingData);
    case EndFound::kAt: break;
  }
  Directory dir{};
  StartInput(LocalInput, in.Size);
  Verdict v = ReadEnd(in, at, dir);
  if (v == Verdict::kIntact && l.ProvesContents) v = ScoutDirectory(in, dir, l);
  if (v == Verdict::kIntact) v = ReadDirectory(in, dir, l);
  Refuse(l, v);
  in.BytesRead += LocalInput.BytesRead;
  if (LocalInput.Failed) in.Failed = true;
  return true;
}

}  // namespace kelvora::archive
