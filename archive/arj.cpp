// ARJ: a chain of headers from offset 0, each "60 EA", the size of its basic header,
// the basic header, the basic header's CRC-32, then extended headers (size, data,
// CRC-32) up to a size of 0, then the entry's packed data. The main header comes
// first and "60 EA 00 00" last, at the very end of the file. Self-extractors, whose
// archive starts later, are not looked for.
#include "archive.h"
#include "content.h"

namespace kelvora::archive {

namespace {

// The format's own bound on a basic header, so that one fits a buffer here.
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

struct Header {
  bool End;          // "60 EA 00 00"
  uint16_t Size;     // of the basic header
  uint64_t Next;     // where the entry's data starts (or, at the end, the byte after it)
  uint16_t NameLength;
  uint8_t Bytes[kMaxBasicHeader];
};

uint8_t First(const Header& h) { return h.Bytes[0]; }
uint8_t Flags(const Header& h) { return h.Bytes[4]; }
uint8_t Method(const Header& h) { return h.Bytes[5]; }
uint8_t FileType(const Header& h) { return h.Bytes[6]; }
uint32_t PackedSize(const Header& h) { return Le32(h.Bytes + 12); }
uint32_t OriginalSize(const Header& h) { return Le32(h.Bytes + 16); }
uint32_t FileCrc(const Header& h) { return Le32(h.Bytes + 20); }
uint8_t HostOs(const Header& h) { return h.Bytes[3]; }
uint16_t AccessMode(const Header& h) { return Le16(h.Bytes + 26); }

// Hosts whose access mode holds MS-DOS attributes: MS-DOS, OS/2, Windows 95 and
// Win32. Others (Unix among them) keep a form of their own, not read here.
bool HasDosAttributes(uint8_t host) { return host == 0 || host == 5 || host == 10 || host == 11; }

// A file type of 0 or 1 whose MS-DOS attributes still say directory: extractors on
// such hosts make one.
bool MarkedDirectory(const Header& h) { return HasDosAttributes(HostOs(h)) && (AccessMode(h) & 0x10); }

// Walks the extended headers from at, each checked by its CRC-32; where the first
// byte after them lies, or why there is none.
Verdict SkipExtendedHeaders(Input& in, uint64_t at, uint64_t& after) {
  for (;;) {
    uint8_t size[2];
    if (!ReadAt(in, at, size, 2)) return Verdict::kTruncated;
    uint16_t n = Le16(size);
    at += 2;
    if (n == 0) break;
    uint32_t crc = 0;
    uint8_t stored[4];
    if (!Crc32At(in, at, n, crc) || !ReadAt(in, at + n, stored, 4)) return Verdict::kTruncated;
    if (crc != Le32(stored)) return Verdict::kDamaged;
    at += n + 4u;
  }
  after = at;
  return Verdict::kIntact;
}

// The name and the comment end with a NUL inside the basic header.
bool FindName(Header& h) {
  uint16_t at = First(h);
  uint16_t end = at;
  while (end < h.Size && h.Bytes[end] != 0) ++end;
  if (end >= h.Size) return false;
  h.NameLength = static_cast<uint16_t>(end - at);
  uint16_t comment = static_cast<uint16_t>(end + 1);
  while (comment < h.Size && h.Bytes[comment] != 0) ++comment;
  return comment < h.Size;
}

Verdict ReadHeader(Input& in, uint64_t at, Header& h) {
  uint8_t start[4];
  if (!ReadAt(in, at, start, 4)) return Verdict::kTruncated;
  if (start[0] != 0x60 || start[1] != 0xEA) return Verdict::kDamaged;
  h.Size = Le16(start + 2);
  h.End = h.Size == 0;
  if (h.End) {
    h.Next = at + 4;
    return Verdict::kIntact;
  }
  if (h.Size > kMaxBasicHeader || h.Size < kMinFirstPart + 2) return Verdict::kDamaged;
  uint8_t stored[4];
  if (!ReadAt(in, at + 4, h.Bytes, h.Size) || !ReadAt(in, at + 4 + h.Size, stored, 4))
    return Verdict::kTruncated;
  if (Crc32(0, h.Bytes, h.Size) != Le32(stored)) return Verdict::kDamaged;
  if (First(h) < kMinFirstPart || First(h) >= h.Size || !FindName(h)) return Verdict::kDamaged;
  return SkipExtendedHeaders(in, at + 8 + h.Size, h.Next);
}

Verdict CheckMain(const Header& h) {
  if (h.End || FileType(h) != kTypeMain) return Verdict::kDamaged;
  if (Flags(h) & kGarbled) return Verdict::kEncrypted;
  if (Flags(h) & (kVolume | kExtFile)) return Verdict::kMultiVolume;
  return Verdict::kIntact;
}

// One entry's header after the main one: a file is listed, a directory skipped.
Verdict TakeEntry(Input& in, Listing& listing, const Header& h) {
  uint8_t type = FileType(h);
  if (type == kTypeMain) return Verdict::kDamaged;
  // Volume labels, chapters and types yet unknown are not read.
  if (type != kTypeBinary && type != kTypeText && type != kTypeDirectory)
    return Verdict::kFormatNotRead;
  if (Flags(h) & kGarbled) return Verdict::kEncrypted;
  if (Flags(h) & (kVolume | kExtFile)) return Verdict::kMultiVolume;
  if (h.Next + PackedSize(h) > in.Size) return Verdict::kTruncated;
  if (type == kTypeDirectory || MarkedDirectory(h)) {
    TakeDirectory(listing, OriginalSize(h), PackedSize(h), FileCrc(h));
    return Verdict::kIntact;
  }
  if (Method(h) > kMaxMethod) return Verdict::kFormatNotRead;
  CheckSizes(listing, OriginalSize(h), PackedSize(h), Method(h) == kMethodStored);
  BeginEntry(listing);
  AddPathBytes(listing, h.Bytes + First(h), h.NameLength);
  // The packed data follows the header chain at h.Next.
  EntryData data{Method(h) == kMethodStored ? archive::Method::kStored : archive::Method::kArj, Method(h),
                 h.Next, PackedSize(h), OriginalSize(h), FileCrc(h), CheckKind::kCrc32, View("")};
  NoteEntryData(listing, in, data);
  EndEntry(listing, OriginalSize(h), FileCrc(h), CheckKind::kCrc32);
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
    at = h.Next + PackedSize(h);  // past at, since every header takes bytes
  }
}

}  // namespace

bool ReadArj(Input& in, Listing& listing) {
  uint8_t id[2];
  if (!ReadAt(in, 0, id, 2) || id[0] != 0x60 || id[1] != 0xEA) return false;
  Header h;
  Verdict v = ReadChain(in, listing, h);
  if (v != Verdict::kIntact) Refuse(listing, v);
  return true;
}

}  // namespace kelvora::archive
