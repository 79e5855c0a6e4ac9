// ARJ: a chain of headers from offset 0, each "60 EA", the size of its basic header,
// the basic header, the basic header's CRC-32, then extended headers (size, data,
// CRC-32) up to a size of 0, then the entry's packed data. The main header comes
// first and "60 EA 00 00" last, at the very end of the file. Self-extractors, whose
// archive starts later, are not looked for.
//
// The document followed: "ARJ TECHNICAL INFORMATION" (Robert Jung), its main and
// local file headers and the extended headers after them.
#include "archive.h"
#include "content.h"

namespace kelvora::archive {

namespace {

// The format's own bound on a basic header.
constexpr uint16_t kMaxBasicHeader = 2600;
// The fixed fields up to the file CRC and the few after it; a longer first part
// carries more fields, a shorter one is no header of this format.
constexpr uint8_t kMinFirstPart = 30;

constexpr uint8_t kGarbled = 0x01;
constexpr uint8_t kVolume = 0x04;   // continues in the next volume / a volume archive
constexpr uint8_t kExtFile = 0x08;  // starts in the previous volume

constexpr uint8_t kTypeBinary = 0;
constexpr uint8_t kTypeText = 1;
constexpr uint8_t kTypeMain = 2;
constexpr uint8_t kTypeDirectory = 3;
constexpr uint8_t kMethodStored = 0;
constexpr uint8_t kMaxMethod = 4;  // 0 stored to 4 fastest

// One header as read: the fields the listing and the walk need, each named where
// the basic header is read.
struct Header {
  bool End;          // "60 EA 00 00"
  uint16_t Size;     // of the basic header
  uint8_t First;     // first_hdr_size: where the name begins in the basic header
  uint8_t HostOs;
  uint8_t Flags;
  uint8_t Method;
  uint8_t FileType;
  uint32_t Packed;
  uint32_t Original;
  uint32_t FileCrc;
  uint16_t AccessMode;
  uint64_t NameAt;   // in the member
  uint16_t NameLength;
  uint64_t Next;     // where the entry's data starts (or, at the end, the byte after it)
};

// Hosts whose access mode holds MS-DOS attributes: MS-DOS, OS/2, Windows 95 and
// Win32. Others (Unix among them) keep a form of their own, not read here.
bool HasDosAttributes(uint8_t host) { return host == 0 || host == 5 || host == 10 || host == 11; }

// A file type of 0 or 1 whose MS-DOS attributes still say directory: extractors on
// such hosts make one.
bool MarkedDirectory(const Header& h) { return HasDosAttributes(h.HostOs) && (h.AccessMode & 0x10); }

// Walks the extended headers from at, each checked by its CRC-32; where the first
// byte after them lies, or why there is none.
Verdict SkipExtendedHeaders(Input& in, uint64_t at, uint64_t& after) {
  Cursor c = CursorAt(in, at, in.Size, Verdict::kTruncated);
  for (;;) {
    uint16_t size = Take16(c);
    if (!Ok(c)) return c.Failure;
    if (size == 0) break;
    uint32_t crc = 0;
    if (!Crc32At(in, c.At, size, crc)) return Verdict::kTruncated;
    Skip(c, size);
    uint32_t stored = Take32(c);
    if (!Ok(c)) return c.Failure;
    if (crc != stored) return Verdict::kDamaged;
  }
  after = c.At;
  return Verdict::kIntact;
}

// The name and the comment after it, each ended by a NUL inside the basic header.
Verdict FindName(Input& in, uint64_t basic, Header& h) {
  Cursor c = CursorAt(in, basic + h.First, basic + h.Size, Verdict::kDamaged);
  h.NameAt = c.At;
  while (Take8(c) != 0 && Ok(c)) {
  }
  h.NameLength = static_cast<uint16_t>(c.At - 1 - h.NameAt);
  while (Take8(c) != 0 && Ok(c)) {
  }
  return c.Failure;
}

// The basic header: the fixed first part of 30 bytes [ARJ], the name and the
// comment; checked by the CRC-32 after it, then the extended headers.
Verdict ReadHeader(Input& in, uint64_t at, Header& h) {
  Cursor c = CursorAt(in, at, in.Size, Verdict::kTruncated);
  uint16_t id = Take16(c);
  h.Size = Take16(c);
  if (!Ok(c)) return c.Failure;
  if (id != 0xEA60) return Verdict::kDamaged;
  h.End = h.Size == 0;
  if (h.End) {
    h.Next = c.At;
    return Verdict::kIntact;
  }
  if (h.Size > kMaxBasicHeader || h.Size < kMinFirstPart + 2) return Verdict::kDamaged;
  uint64_t basic = c.At;
  uint32_t crc = 0;
  if (!Within(basic, h.Size + 4u, in.Size) || !Crc32At(in, basic, h.Size, crc)) return Verdict::kTruncated;
  Cursor b = CursorAt(in, basic, basic + h.Size, Verdict::kDamaged);
  h.First = Take8(b);
  Skip(b, 2);  // archiver version, the least version to extract
  h.HostOs = Take8(b);
  h.Flags = Take8(b);
  h.Method = Take8(b);
  h.FileType = Take8(b);
  Skip(b, 1 + 4);  // reserved, date and time
  h.Packed = Take32(b);
  h.Original = Take32(b);
  h.FileCrc = Take32(b);
  Skip(b, 2);  // filespec position
  h.AccessMode = Take16(b);
  Skip(b, 2);  // host data
  Skip(c, h.Size);
  uint32_t stored = Take32(c);
  if (!Ok(c)) return c.Failure;
  if (!Ok(b)) return b.Failure;  // not so: the basic header holds 30 bytes at least
  if (crc != stored) return Verdict::kDamaged;
  if (h.First < kMinFirstPart || h.First >= h.Size) return Verdict::kDamaged;
  Verdict v = FindName(in, basic, h);
  if (v != Verdict::kIntact) return v;
  return SkipExtendedHeaders(in, c.At, h.Next);
}

Verdict CheckMain(const Header& h) {
  if (h.End || h.FileType != kTypeMain) return Verdict::kDamaged;
  if (h.Flags & kGarbled) return Verdict::kEncrypted;
  if (h.Flags & (kVolume | kExtFile)) return Verdict::kMultiVolume;
  return Verdict::kIntact;
}

// One entry's header after the main one: a file is listed, a directory skipped.
Verdict TakeEntry(Input& in, Listing& listing, const Header& h) {
  uint8_t type = h.FileType;
  if (type == kTypeMain) return Verdict::kDamaged;
  // Volume labels, chapters and types yet unknown are not read.
  if (type != kTypeBinary && type != kTypeText && type != kTypeDirectory)
    return Verdict::kFormatNotRead;
  if (h.Flags & kGarbled) return Verdict::kEncrypted;
  if (h.Flags & (kVolume | kExtFile)) return Verdict::kMultiVolume;
  if (!Within(h.Next, h.Packed, in.Size)) return Verdict::kTruncated;
  if (type == kTypeDirectory || MarkedDirectory(h)) {
    TakeDirectory(listing, h.Original, h.Packed, h.FileCrc);
    return Verdict::kIntact;
  }
  if (h.Method > kMaxMethod) return Verdict::kFormatNotRead;
  CheckSizes(listing, h.Original, h.Packed, h.Method == kMethodStored);
  BeginEntry(listing);
  Cursor name = CursorAt(in, h.NameAt, h.NameAt + h.NameLength, Verdict::kDamaged);
  uint8_t last;
  FeedPath(name, h.NameLength, listing, 0, last);
  if (!Ok(name)) return name.Failure;
  // The packed data follows the header chain at h.Next.
  EntryData data{h.Method == kMethodStored ? Method::kStored : Method::kArj, h.Method, h.Next, h.Packed,
                 h.Original, h.FileCrc, CheckKind::kCrc32, View("")};
  NoteEntryData(listing, in, data);
  EndEntry(listing, h.Original, h.FileCrc, CheckKind::kCrc32);
  return Verdict::kIntact;
}

Verdict ReadChain(Input& in, Listing& listing, Header& h) {
  Verdict v = ReadHeader(in, 0, h);
  if (v == Verdict::kIntact) v = CheckMain(h);
  if (v != Verdict::kIntact) return v;
  uint64_t at = h.Next;
  for (;;) {
    v = ReadHeader(in, at, h);
    if (v != Verdict::kIntact) return v;
    if (h.End) return h.Next == in.Size ? Verdict::kIntact : Verdict::kTrailingData;
    v = TakeEntry(in, listing, h);
    if (v != Verdict::kIntact) return v;
    at = h.Next + h.Packed;  // past at, since every header takes bytes
  }
}

}  // namespace

bool ReadArj(Input& in, Listing& listing) {
  Cursor c = CursorAt(in, 0, in.Size, Verdict::kTruncated);
  if (Take16(c) != 0xEA60 || !Ok(c)) return false;
  Header h;
  Refuse(listing, ReadChain(in, listing, h));
  return true;
}

}  // namespace kelvora::archive
