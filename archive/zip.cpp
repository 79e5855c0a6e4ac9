// ZIP, read from its end: the end record (and the Zip64 one where a locator stands
// before it) says where the central directory lies; each central header names an
// entry and points at its local header, which is only confirmed. Names, sizes and
// CRCs come from the central directory, since a local header may hold zeros (data
// descriptor) or 0xFFFFFFFF (Zip64) there. Packed data is never read.
#include "archive.h"

namespace kelvora::archive {

namespace {

constexpr uint32_t kLocalSig = 0x04034B50;
constexpr uint32_t kCentralSig = 0x02014B50;
constexpr uint32_t kEndSig = 0x06054B50;
constexpr uint32_t kZip64EndSig = 0x06064B50;
constexpr uint32_t kLocatorSig = 0x07064B50;
constexpr uint32_t kSpanSig = 0x08074B50;  // the first segment of a split set

constexpr uint32_t kEndBytes = 22;
constexpr uint32_t kMaxComment = 65535;
constexpr uint32_t kLocatorBytes = 20;
constexpr uint32_t kZip64EndBytes = 56;  // the record without extensible data
constexpr uint32_t kCentralBytes = 46;
constexpr uint32_t kLocalBytes = 30;
constexpr uint32_t kDescriptorBytes = 12;  // crc and two sizes, at the least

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
bool FindZip64End(Input& in, uint64_t locatorAt, uint64_t stored, uint64_t& at) {
  uint8_t head[12];
  if (Within(stored, sizeof head, locatorAt) && ReadAt(in, stored, head, sizeof head) &&
      Le32(head) == kZip64EndSig && Le64(head + 4) >= kZip64EndBytes - 12 &&
      Le64(head + 4) == locatorAt - stored - 12) {
    at = stored;
    return true;
  }
  if (locatorAt < kZip64EndBytes) return false;
  uint64_t p = locatorAt - kZip64EndBytes;
  if (!ReadAt(in, p, head, sizeof head) || Le32(head) != kZip64EndSig ||
      Le64(head + 4) != kZip64EndBytes - 12)
    return false;
  at = p;
  return true;
}

// A field of the end record that is not saturated must say what the Zip64 record
// says (Info-ZIP writes both even when nothing needs Zip64).
bool Agrees(uint64_t field, uint64_t saturated, uint64_t zip64) {
  return field == saturated || field == zip64;
}

// Reads the end record at `at`, and the Zip64 one where a locator stands before it,
// into dir; false when the listing is refused.
bool ReadEnd(Input& in, uint64_t at, Directory& dir, Listing& l) {
  uint8_t r[kEndBytes];
  if (!ReadAt(in, at, r, kEndBytes)) return false;
  uint64_t disk = Le16(r + 4), directoryDisk = Le16(r + 6);
  uint64_t here = Le16(r + 8), total = Le16(r + 10);
  uint64_t size = Le32(r + 12), offset = Le32(r + 16);
  uint64_t end = at;
  uint8_t locator[kLocatorBytes];
  // Looked for always: a writer may add Zip64 records without saturating a field.
  if (at >= kLocatorBytes && ReadAt(in, at - kLocatorBytes, locator, kLocatorBytes) &&
      Le32(locator) == kLocatorSig) {
    if (Le32(locator + 4) != 0 || Le32(locator + 16) > 1) {
      Refuse(l, Verdict::kMultiVolume);
      return false;
    }
    uint64_t recordAt = 0;
    uint8_t z[kZip64EndBytes];
    if (!FindZip64End(in, at - kLocatorBytes, Le64(locator + 8), recordAt) ||
        !ReadAt(in, recordAt, z, kZip64EndBytes)) {
      Refuse(l, in.Failed ? Verdict::kUnreadable : Verdict::kDamaged);
      return false;
    }
    uint64_t zDisk = Le32(z + 16), zDirectoryDisk = Le32(z + 20);
    uint64_t zHere = Le64(z + 24), zTotal = Le64(z + 32);
    uint64_t zSize = Le64(z + 40), zOffset = Le64(z + 48);
    bool agree = Agrees(disk, 0xFFFF, zDisk) && Agrees(directoryDisk, 0xFFFF, zDirectoryDisk) &&
                 Agrees(here, 0xFFFF, zHere) && Agrees(total, 0xFFFF, zTotal) &&
                 Agrees(size, 0xFFFFFFFF, zSize) && Agrees(offset, 0xFFFFFFFF, zOffset);
    // The record follows the directory directly, so the stub before the archive
    // shifts both offsets alike.
    if (!agree || zOffset > UINT64_MAX - zSize || Le64(locator + 8) != zOffset + zSize) {
      Refuse(l, Verdict::kDamaged);
      return false;
    }
    disk = zDisk;
    directoryDisk = zDirectoryDisk;
    here = zHere;
    total = zTotal;
    size = zSize;
    offset = zOffset;
    end = recordAt;
  }
  if (disk != 0 || directoryDisk != 0 || here != total) {
    Refuse(l, Verdict::kMultiVolume);
    return false;
  }
  // The directory ends where the record begins; stored offsets that would put it
  // before the file's start, or more entries than it has room for, contradict that.
  if (size > end || offset > end - size || total > size / kCentralBytes) {
    Refuse(l, Verdict::kDamaged);
    return false;
  }
  dir.Start = end - size;
  dir.End = end;
  dir.Entries = total;
  dir.Shift = dir.Start - offset;
  return true;
}

// How a search of the extra fields in [at, end) for one id ended; where it was
// found, at is where its data begins and n its length.
enum class ExtraField : uint8_t { kFound, kAbsent, kOverrun, kUnreadable };

ExtraField FindExtraField(Input& in, uint64_t& at, uint64_t end, uint16_t id, uint32_t& n) {
  while (Within(at, 4, end)) {
    uint8_t field[4];
    if (!ReadAt(in, at, field, 4)) return ExtraField::kUnreadable;
    n = Le16(field + 2);
    at += 4;
    if (!Within(at, n, end)) return ExtraField::kOverrun;
    if (Le16(field) == id) return ExtraField::kFound;
    at += n;
  }
  return ExtraField::kAbsent;
}

// Replaces the saturated fields by the Zip64 extra's, which holds them, and only
// them, in this order. False when one is saturated and no sound extra gives it.
bool ReadZip64Extra(Input& in, uint64_t at, uint32_t length, uint64_t& size, uint64_t& packed,
                    uint64_t& offset, uint64_t& disk) {
  bool needSize = size == 0xFFFFFFFF, needPacked = packed == 0xFFFFFFFF;
  bool needOffset = offset == 0xFFFFFFFF, needDisk = disk == 0xFFFF;
  if (!needSize && !needPacked && !needOffset && !needDisk) return true;
  uint32_t n = 0;
  if (FindExtraField(in, at, at + length, 0x0001, n) != ExtraField::kFound) return false;
  uint32_t want = 8 * (needSize + needPacked + needOffset) + 4 * needDisk;
  uint8_t v[28];
  if (n < want || !ReadAt(in, at, v, want)) return false;
  const uint8_t* p = v;
  if (needSize) size = Le64(p), p += 8;
  if (needPacked) packed = Le64(p), p += 8;
  if (needOffset) offset = Le64(p), p += 8;
  if (needDisk) disk = Le32(p);
  return true;
}

bool Refused(Listing& l, Verdict why) {
  Refuse(l, why);
  return false;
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
    uint8_t head[5];
    if (!ReadAt(in, at, head, 5)) return false;
    if (head[0] == 1) u = UnicodePath{true, Le32(head + 1), at + 5, n - 5};  // version 1 alone
    return true;
  }
}

// Hands length bytes from at to the listing as the entry's path, in pieces; the
// last byte in lastByte.
bool AddName(Input& in, uint64_t at, uint32_t length, Listing& l, uint8_t& lastByte) {
  uint8_t piece[128];
  lastByte = 0;
  for (uint32_t k = 0; k < length;) {
    uint32_t n = length - k < sizeof piece ? length - k : sizeof piece;
    if (!ReadAt(in, at + k, piece, n)) return false;
    AddPathBytes(l, piece, n);
    lastByte = piece[n - 1];
    k += n;
  }
  return true;
}

// Compares the local header's name with the central one, in pieces, and works
// out its CRC; hands it to the listing as well where add says so, its last byte
// in lastByte.
bool ReadName(Input& in, uint64_t nameAt, Input& local, uint64_t localNameAt, uint32_t length,
              bool add, Listing& l, uint8_t& lastByte, uint32_t& crc) {
  uint8_t central[128], mine[128];
  crc = 0;
  for (uint32_t k = 0; k < length;) {
    uint32_t n = length - k < sizeof central ? length - k : sizeof central;
    if (!ReadAt(in, nameAt + k, central, n) || !ReadAt(local, localNameAt + k, mine, n)) return false;
    for (uint32_t i = 0; i < n; ++i)
      if (central[i] != mine[i]) return Refused(l, Verdict::kDamaged);
    crc = Crc32(crc, central, n);
    if (add) AddPathBytes(l, central, n);
    lastByte = central[n - 1];
    k += n;
  }
  return true;
}

// What the central header says of an entry, for its local header to agree with.
struct Central {
  uint16_t Flags;
  uint16_t Method;
  uint32_t Crc;
  uint64_t Size;
  uint64_t Packed;
};

constexpr uint16_t kFlagsBothAgreeOn = kFlagEncrypted | kFlagDescriptor | kFlagStrongEncryption;

// Without a data descriptor the local header carries the entry's method, CRC and
// sizes too (saturated sizes in its own Zip64 extra), and a reader that walks the
// local headers takes them from there: where they disagree with the central
// directory, two readers would find two different archives.
bool AgreesWithCentral(Input& local, uint64_t extraAt, const uint8_t* lh, const Central& c, Listing& l) {
  uint16_t flags = Le16(lh + 6);
  if (flags & (kFlagEncrypted | kFlagStrongEncryption)) return Refused(l, Verdict::kEncrypted);
  if ((flags & kFlagsBothAgreeOn) != (c.Flags & kFlagsBothAgreeOn) || Le16(lh + 8) != c.Method)
    return Refused(l, Verdict::kDamaged);
  if (c.Flags & kFlagDescriptor) return true;  // its fields may be 0 until the descriptor
  uint64_t packed = Le32(lh + 18), size = Le32(lh + 22), noOffset = 0, noDisk = 0;
  if (!ReadZip64Extra(local, extraAt, Le16(lh + 28), size, packed, noOffset, noDisk))
    return Refused(l, local.Failed ? Verdict::kUnreadable : Verdict::kDamaged);
  if (Le32(lh + 14) != c.Crc || size != c.Size || packed != c.Packed) return Refused(l, Verdict::kDamaged);
  return true;
}

// The local headers, read through a window of their own beside the directory's, so
// that neither drives the other's block away; its read-ahead has its own budget.
constinit Input Local = {};

// Confirms the local header at localAt, read into lh, as the entry named at nameAt,
// and begins the entry under the name extractors give it.
bool ConfirmLocal(Input& in, uint64_t localAt, uint64_t nameAt, uint32_t nameLength,
                  const UnicodePath& unicode, Listing& l, uint8_t& lastByte, uint8_t* lh) {
  Input& local = Local;
  if (!ReadAt(local, localAt, lh, kLocalBytes)) return false;
  if (Le32(lh) != kLocalSig || Le16(lh + 26) != nameLength) return Refused(l, Verdict::kDamaged);
  BeginEntry(l);
  uint32_t crc = 0;
  if (!ReadName(in, nameAt, local, localAt + kLocalBytes, nameLength, !unicode.Found, l, lastByte, crc))
    return false;
  if (!unicode.Found) return true;
  // A Unicode Path whose CRC is another name's is passed over, as extractors do.
  if (crc == unicode.NameCrc) return AddName(in, unicode.At, unicode.Length, l, lastByte);
  return AddName(in, nameAt, nameLength, l, lastByte);
}

// The hosts whose names use "\\" as their separator and whose external attributes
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

// One central header at `at`; moves `at` past it, and lowestLocal down to its local
// header. False when the listing is refused.
bool ReadEntry(Input& in, const Directory& dir, uint64_t& at, Listing& l, uint64_t& lowestLocal) {
  uint8_t h[kCentralBytes];
  if (!Within(at, kCentralBytes, dir.End)) return Refused(l, Verdict::kDamaged);
  if (!ReadAt(in, at, h, kCentralBytes)) return false;
  if (Le32(h) != kCentralSig) return Refused(l, Verdict::kDamaged);
  uint16_t flags = Le16(h + 8);
  uint32_t nameLength = Le16(h + 28), extraLength = Le16(h + 30), commentLength = Le16(h + 32);
  uint64_t length = kCentralBytes + nameLength + extraLength + commentLength;
  if (!Within(at, length, dir.End)) return Refused(l, Verdict::kDamaged);
  if (flags & (kFlagEncrypted | kFlagStrongEncryption)) return Refused(l, Verdict::kEncrypted);
  uint32_t crc = Le32(h + 16);
  uint64_t packed = Le32(h + 20), size = Le32(h + 24), disk = Le16(h + 34), offset = Le32(h + 42);
  uint64_t nameAt = at + kCentralBytes;
  if (!ReadZip64Extra(in, nameAt + nameLength, extraLength, size, packed, offset, disk))
    return Refused(l, in.Failed ? Verdict::kUnreadable : Verdict::kDamaged);
  if (disk != 0) return Refused(l, Verdict::kMultiVolume);
  if (nameLength == 0) return Refused(l, Verdict::kDamaged);

  // The local header lies before the directory, as the same entry.
  if (offset > UINT64_MAX - dir.Shift) return Refused(l, Verdict::kDamaged);
  uint64_t localAt = offset + dir.Shift;
  uint64_t localLength = kLocalBytes + static_cast<uint64_t>(nameLength);
  if (!Within(localAt, localLength, in.Size)) return Refused(l, Verdict::kTruncated);
  if (!Within(localAt, localLength, dir.Start)) return Refused(l, Verdict::kDamaged);
  UnicodePath unicode{};
  if (!FindUnicodePath(in, nameAt + nameLength, extraLength, unicode)) return false;
  uint8_t lastByte = 0;
  uint8_t lh[kLocalBytes] = {};
  if (!ConfirmLocal(in, localAt, nameAt, nameLength, unicode, l, lastByte, lh)) return false;
  uint32_t localExtra = Le16(lh + 28);

  // The packed data, and the descriptor after it where there is one, end before
  // the directory; they are not read.
  uint64_t dataAt = localAt + localLength + localExtra;
  uint64_t dataLength = packed + ((flags & kFlagDescriptor) ? kDescriptorBytes : 0);
  if (packed > UINT64_MAX - kDescriptorBytes || !Within(dataAt, dataLength, in.Size))
    return Refused(l, Verdict::kTruncated);
  if (!Within(dataAt, dataLength, dir.Start)) return Refused(l, Verdict::kDamaged);
  Central central{flags, Le16(h + 10), crc, size, packed};
  if (!AgreesWithCentral(Local, localAt + localLength, lh, central, l)) return false;

  uint8_t host = h[5];
  if (lastByte == '/' || (lastByte == '\\' && NamesByBackslash(host)) || MarkedDirectory(host, Le32(h + 38))) {
    TakeDirectory(l, size, packed, crc);
  } else {
    CheckSizes(l, size, packed, Le16(h + 10) == kMethodStored);
    EndEntry(l, size, crc, CheckKind::kCrc32);
  }
  at += length;
  lowestLocal = localAt < lowestLocal ? localAt : lowestLocal;
  return true;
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
void CheckBefore(Input& in, uint64_t first, Listing& l) {
  if (first == 0) return;
  uint8_t start[4];
  if (first >= 4 && ReadAt(in, 0, start, 4) && (Le32(start) == kLocalSig || Le32(start) == kEndSig))
    return Refuse(l, Verdict::kArchiveBefore);
  uint64_t from = first > kEndBytes + kMaxComment ? first - (kEndBytes + kMaxComment) : 0;
  if (HoldsEndSignature(in, from, first)) Refuse(l, Verdict::kArchiveBefore);
}

void ReadDirectory(Input& in, const Directory& dir, Listing& l) {
  uint64_t at = dir.Start;
  uint64_t first = dir.Start;
  bool sound = true;
  // Each entry takes at least 46 bytes of a directory whose end is known: the walk
  // ends whatever count the end record claims.
  for (uint64_t i = 0; sound && i < dir.Entries; ++i) sound = ReadEntry(in, dir, at, l, first);
  if (sound && at != dir.End) Refuse(l, Verdict::kDamaged);
  if (sound) CheckBefore(in, first, l);
}

// Without an end record, a file that begins as a ZIP is one cut short, or the first
// segment of a split set; anything else is not taken for a ZIP.
bool RefuseByStart(Input& in, Listing& l, Verdict why) {
  uint8_t start[4];
  if (!ReadAt(in, 0, start, 4)) return false;
  if (Le32(start) == kSpanSig) {
    Refuse(l, Verdict::kMultiVolume);
    return true;
  }
  if (Le32(start) != kLocalSig) return false;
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
  StartInput(Local, in.Size);
  if (ReadEnd(in, at, dir, l)) ReadDirectory(in, dir, l);
  in.BytesRead += Local.BytesRead;
  if (Local.Failed) in.Failed = true;
  return true;
}

}  // namespace kelvora::archive
