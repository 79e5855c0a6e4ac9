// RAR 1.5 to 4.x and RAR 5: a signature at offset 0, then a chain of blocks, each
// with a header CRC and followed by its data, up to the end block at the very end
// of the file. Self-extractors, whose archive starts later, are not looked for.
//
// RAR 4 blocks: HEAD_CRC(2) HEAD_TYPE(1) HEAD_FLAGS(2) HEAD_SIZE(2) [ADD_SIZE(4)];
// HEAD_CRC is the low half of the CRC-32 of the header from HEAD_TYPE on.
// RAR 5 headers: CRC32(4) size(vint) type(vint) flags(vint) ... ; the CRC-32
// covers the header from its size field through its extra area.
#include "archive.h"
#include "content.h"

namespace kelvora::archive {

namespace {

// ---- RAR 1.5 to 4.x ----

constexpr uint8_t kRar4Signature[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
constexpr uint8_t kBlockMain = 0x73;
constexpr uint8_t kBlockFile = 0x74;
constexpr uint8_t kBlockNewSub = 0x7A;
constexpr uint8_t kBlockEnd = 0x7B;
constexpr uint16_t kBlockBase = 7;
constexpr uint16_t kFileFixed = 32;

constexpr uint16_t kLongBlock = 0x8000;    // ADD_SIZE follows the base
constexpr uint16_t kMainVolume = 0x0001;
constexpr uint16_t kMainComment = 0x0002;
constexpr uint16_t kMainEncrypted = 0x0080;  // every header after the main one
constexpr uint16_t kFileSplit = 0x0003;    // continued from or in another volume
constexpr uint16_t kFileEncrypted = 0x0004;
constexpr uint16_t kFileDirectoryMask = 0x00E0;
constexpr uint16_t kFileLarge = 0x0100;    // HIGH_PACK_SIZE and HIGH_UNP_SIZE follow
constexpr uint16_t kFileUnicode = 0x0200;
constexpr uint16_t kEndNextVolume = 0x0001;
constexpr uint8_t kRar4Stored = 0x30;

struct Block {
  uint64_t At;
  uint8_t Type;
  uint16_t Flags;
  uint16_t Size;
  uint64_t Data;  // bytes after the header
};

// Reads and checks the block header at at.
Verdict ReadBlock(Input& in, uint64_t at, Block& b) {
  uint8_t base[kBlockBase + 4];
  if (!ReadAt(in, at, base, kBlockBase)) return Verdict::kTruncated;
  b.At = at;
  b.Type = base[2];
  b.Flags = Le16(base + 3);
  b.Size = Le16(base + 5);
  b.Data = 0;
  if (b.Size < kBlockBase) return Verdict::kDamaged;
  uint32_t crc = 0;
  if (!Crc32At(in, at + 2, b.Size - 2u, crc)) return Verdict::kTruncated;
  if ((crc & 0xFFFF) != Le16(base)) return Verdict::kDamaged;
  if (b.Flags & kLongBlock) {
    if (b.Size < kBlockBase + 4 || !ReadAt(in, at + kBlockBase, base + kBlockBase, 4))
      return Verdict::kDamaged;
    b.Data = Le32(base + kBlockBase);
  }
  return Verdict::kIntact;
}

// Hands count bytes of the member from at to the entry's path, in pieces.
void AddPathAt(Input& in, Listing& listing, uint64_t at, uint64_t count) {
  uint8_t piece[256];
  while (count > 0) {
    uint32_t n = count < sizeof piece ? static_cast<uint32_t>(count) : sizeof piece;
    if (!ReadAt(in, at, piece, n)) return;  // checked in the file already
    AddPathBytes(listing, piece, n);
    at += n;
    count -= n;
  }
}

void AddUtf8(Listing& listing, uint16_t c) {
  uint8_t out[3];
  uint32_t n;
  if (c < 0x80) {
    out[0] = static_cast<uint8_t>(c);
    n = 1;
  } else if (c < 0x800) {
    out[0] = static_cast<uint8_t>(0xC0 | (c >> 6));
    out[1] = static_cast<uint8_t>(0x80 | (c & 0x3F));
    n = 2;
  } else {
    // Each UTF-16 unit alone, a surrogate too: such a name matches no UTF-8 name
    // of another archive, and a copy is kept.
    out[0] = static_cast<uint8_t>(0xE0 | (c >> 12));
    out[1] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | (c & 0x3F));
    n = 3;
  }
  AddPathBytes(listing, out, n);
}

// A Unicode name: the OEM name, a NUL, then the name coded against the OEM one.
// Every two bits of a flag byte say how the next characters come: 0 one byte, 1 one
// byte under the high byte, 2 two bytes, 3 a run taken from the OEM name at the
// same place, with or without a correction. Decoded as it is read, so it takes no
// room; the output cannot outgrow 129 characters per coded byte.
Verdict AddUnicodeName(Input& in, Listing& listing, uint64_t oem, uint64_t oemLength,
                       uint64_t coded, uint64_t codedLength) {
  uint64_t pos = 0;  // characters out, the place in the OEM name
  uint64_t end = coded + codedLength;
  auto next = [&](uint8_t& b) { return coded < end && ReadAt(in, coded++, &b, 1); };
  uint8_t high;
  if (!next(high)) return Verdict::kDamaged;
  uint8_t flags = 0;
  int flagBits = 0;
  while (coded < end) {
    if (flagBits == 0) {
      if (!next(flags)) return Verdict::kDamaged;
      flagBits = 8;
      if (coded == end) break;  // a flag byte with nothing after it ends the name
    }
    uint8_t a, b;
    uint16_t c;
    switch (flags >> 6) {
      case 0:
        if (!next(a)) return Verdict::kDamaged;
        c = a;
        break;
      case 1:
        if (!next(a)) return Verdict::kDamaged;
        c = static_cast<uint16_t>(a | (high << 8));
        break;
      case 2:
        if (!next(a) || !next(b)) return Verdict::kDamaged;
        c = static_cast<uint16_t>(a | (b << 8));
        break;
      default: {
        uint8_t length, correction = 0;
        if (!next(length)) return Verdict::kDamaged;
        if ((length & 0x80) && !next(correction)) return Verdict::kDamaged;
        int count = (length & 0x7F) + 2;
        for (int i = 0; i < count; ++i, ++pos) {
          uint8_t o;
          if (pos >= oemLength || !ReadAt(in, oem + pos, &o, 1)) return Verdict::kDamaged;
          uint16_t r = (length & 0x80) ? static_cast<uint16_t>(((o + correction) & 0xFF) | (high << 8)) : o;
          if (r == 0) return Verdict::kDamaged;
          AddUtf8(listing, r);
        }
        flags = static_cast<uint8_t>(flags << 2);
        flagBits -= 2;
        continue;
      }
    }
    if (c == 0) return Verdict::kDamaged;
    AddUtf8(listing, c);
    ++pos;
    flags = static_cast<uint8_t>(flags << 2);
    flagBits -= 2;
  }
  return Verdict::kIntact;
}

// A directory as the host marks it in ATTR: the MS-DOS directory attribute on
// MS-DOS, OS/2 and Win32, a mode of S_IFDIR on Unix.
bool Rar4MarkedDirectory(uint8_t host, uint32_t attributes) {
  if (host <= 2) return (attributes & 0x10) != 0;
  if (host == 3) return (attributes & 0170000) == 0040000;
  return false;
}

// Only stored data is decoded here; RAR's own methods are named, so that such an
// archive is never erased nor kept for another on the strength of its headers.
EntryData RarEntryData(bool stored, uint64_t at, uint64_t packed, uint64_t size, uint32_t crc) {
  return EntryData{stored ? Method::kStored : Method::kNotDecoded, 0, at, packed, size, crc,
                   CheckKind::kCrc32, View("RAR")};
}

// A file block: listed unless it is a directory.
Verdict TakeRar4File(Input& in, Listing& listing, Block& b) {
  if (!(b.Flags & kLongBlock) || b.Size < kFileFixed) return Verdict::kDamaged;
  uint8_t f[kFileFixed + 8];
  uint16_t fixed = (b.Flags & kFileLarge) ? kFileFixed + 8 : kFileFixed;
  if (b.Size < fixed || !ReadAt(in, b.At, f, fixed)) return Verdict::kDamaged;
  uint64_t unpacked = Le32(f + 11);
  if (b.Flags & kFileLarge) {
    b.Data |= static_cast<uint64_t>(Le32(f + 32)) << 32;
    unpacked |= static_cast<uint64_t>(Le32(f + 36)) << 32;
  }
  uint16_t nameLength = Le16(f + 26);
  if (fixed + nameLength > b.Size) return Verdict::kDamaged;
  if (b.Type != kBlockFile) return Verdict::kIntact;  // a service block's data is skipped
  if (b.Flags & kFileEncrypted) return Verdict::kEncrypted;
  if (b.Flags & kFileSplit) return Verdict::kMultiVolume;
  uint32_t crc = Le32(f + 16);
  if ((b.Flags & kFileDirectoryMask) == kFileDirectoryMask || Rar4MarkedDirectory(f[15], Le32(f + 28))) {
    TakeDirectory(listing, unpacked, b.Data, crc);
    return Verdict::kIntact;
  }
  CheckSizes(listing, unpacked, b.Data, f[25] == kRar4Stored);
  uint64_t name = b.At + fixed;
  uint64_t oemLength = nameLength;
  if (b.Flags & kFileUnicode) {
    for (uint64_t i = 0; i < nameLength; ++i) {
      uint8_t c;
      if (!ReadAt(in, name + i, &c, 1)) return Verdict::kTruncated;
      if (c == 0) {
        oemLength = i;
        break;
      }
    }
  }
  BeginEntry(listing);
  if (oemLength < nameLength) {
    Verdict v = AddUnicodeName(in, listing, name, oemLength, name + oemLength + 1,
                               nameLength - oemLength - 1);
    if (v != Verdict::kIntact) return v;
  } else {
    // Without a NUL the flagged name is UTF-8 already.
    AddPathAt(in, listing, name, nameLength);
  }
  // The data follows the block's header.
  NoteEntryData(listing, in, RarEntryData(f[25] == kRar4Stored, b.At + b.Size, b.Data, unpacked, crc));
  EndEntry(listing, unpacked, crc, CheckKind::kCrc32);
  return Verdict::kIntact;
}

Verdict ReadRar4(Input& in, Listing& listing) {
  Block b;
  Verdict v = ReadBlock(in, sizeof kRar4Signature, b);
  // RAR 2 kept the archive comment inside the main header, outside its CRC: that
  // form is not read.
  if (v == Verdict::kDamaged && b.Type == kBlockMain && (b.Flags & kMainComment) && b.Size > 13)
    return Verdict::kFormatNotRead;
  if (v != Verdict::kIntact) return v;
  if (b.Type != kBlockMain || b.Size < 13) return Verdict::kDamaged;
  if (b.Flags & kMainEncrypted) return Verdict::kEncrypted;
  if (b.Flags & kMainVolume) return Verdict::kMultiVolume;
  uint64_t at = b.At + b.Size + b.Data;
  for (;;) {
    v = ReadBlock(in, at, b);
    if (v != Verdict::kIntact) return v;
    switch (b.Type) {
      case kBlockFile:
      case kBlockNewSub:
        v = TakeRar4File(in, listing, b);
        break;
      case kBlockEnd:
        if (b.Flags & kEndNextVolume) return Verdict::kMultiVolume;
        if (b.At + b.Size + b.Data > in.Size) return Verdict::kTruncated;
        return b.At + b.Size + b.Data == in.Size ? Verdict::kIntact : Verdict::kTrailingData;
      case 0x75:  // an old comment, sub-block, recovery record or authenticity data
      case 0x77:
      case 0x78:
      case 0x79:
        break;
      default:
        v = Verdict::kFormatNotRead;
    }
    if (v != Verdict::kIntact) return v;
    // The header lies in the file; its data, whose size has 64 bits with
    // HIGH_PACK_SIZE, must too, held against what is left so that no sum wraps
    // round to a block already read.
    if (b.Data > in.Size - (b.At + b.Size)) return Verdict::kTruncated;
    at = b.At + b.Size + b.Data;  // past at: a header takes 7 bytes at least
  }
}

// ---- RAR 5 ----

constexpr uint8_t kRar5Signature[8] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00};
// Writers give the header size at most three bytes: no header is larger, whatever
// its size field claims.
constexpr uint64_t kMaxHeader = 2 * 1024 * 1024;

constexpr uint64_t kTypeMain = 1;
constexpr uint64_t kTypeFile = 2;
constexpr uint64_t kTypeService = 3;
constexpr uint64_t kTypeEncryption = 4;
constexpr uint64_t kTypeEnd = 5;

constexpr uint64_t kHasExtra = 0x01;
constexpr uint64_t kHasData = 0x02;
constexpr uint64_t kSkipIfUnknown = 0x04;
constexpr uint64_t kSplit = 0x08 | 0x10;
constexpr uint64_t kArchiveVolume = 0x01;
constexpr uint64_t kFileDirectory = 0x01;
constexpr uint64_t kFileMtime = 0x02;
constexpr uint64_t kFileCrc = 0x04;
constexpr uint64_t kFileUnknownSize = 0x08;
constexpr uint64_t kRecordEncryption = 0x01;
constexpr uint64_t kEndNotLast = 0x01;
constexpr uint64_t kRar5Stored = 0;  // the method, bits 7 to 9 of the compression information

// Reads the fields of one header, never past End.
struct Cursor {
  Input* In;
  uint64_t At;
  uint64_t End;
};

enum class Got : uint8_t { kOk, kShort, kBad };

Got Byte(Cursor& c, uint8_t& b) {
  if (c.At >= c.End || !ReadAt(*c.In, c.At, &b, 1)) return Got::kShort;
  ++c.At;
  return Got::kOk;
}

// At most ten bytes of seven bits; the tenth may add only the top bit.
Got Vint(Cursor& c, uint64_t& value) {
  value = 0;
  for (int i = 0; i < 10; ++i) {
    uint8_t b;
    if (Byte(c, b) != Got::kOk) return Got::kShort;
    if (i == 9 && (b & 0x7E)) return Got::kBad;
    value |= static_cast<uint64_t>(b & 0x7F) << (7 * i);
    if (!(b & 0x80)) return Got::kOk;
  }
  return Got::kBad;
}

bool Field(Cursor& c, uint64_t& value) { return Vint(c, value) == Got::kOk; }

bool Word(Cursor& c, uint32_t& value) {
  uint8_t b[4];
  if (c.At > c.End || c.End - c.At < 4 || !ReadAt(*c.In, c.At, b, 4)) return false;
  c.At += 4;
  value = Le32(b);
  return true;
}

struct Header {
  uint64_t Type;
  uint64_t Flags;
  Cursor Fields;     // from the type-specific fields to the extra area
  uint64_t ExtraAt;
  uint64_t End;      // of the header
  uint64_t DataEnd;  // of the data area after it
};

Verdict ReadHeader(Input& in, uint64_t at, Header& h) {
  uint8_t stored[4];
  if (!ReadAt(in, at, stored, 4)) return Verdict::kTruncated;
  Cursor c{&in, at + 4, in.Size};
  uint64_t size;
  Got g = Vint(c, size);
  if (g != Got::kOk) return g == Got::kShort ? Verdict::kTruncated : Verdict::kDamaged;
  if (size == 0 || size > kMaxHeader) return Verdict::kDamaged;
  if (size > in.Size - c.At) return Verdict::kTruncated;
  h.End = c.At + size;
  uint32_t crc = 0;
  if (!Crc32At(in, at + 4, h.End - (at + 4), crc)) return Verdict::kTruncated;
  if (crc != Le32(stored)) return Verdict::kDamaged;
  c.End = h.End;
  uint64_t extra = 0, data = 0;
  if (!Field(c, h.Type) || !Field(c, h.Flags)) return Verdict::kDamaged;
  if ((h.Flags & kHasExtra) && !Field(c, extra)) return Verdict::kDamaged;
  if ((h.Flags & kHasData) && !Field(c, data)) return Verdict::kDamaged;
  if (extra > h.End - c.At) return Verdict::kDamaged;
  h.ExtraAt = h.End - extra;
  h.Fields = Cursor{&in, c.At, h.ExtraAt};
  if (data > in.Size - h.End) return Verdict::kTruncated;
  h.DataEnd = h.End + data;
  return Verdict::kIntact;
}

// Whether the extra area holds an encryption record.
Verdict CheckFileExtra(Input& in, const Header& h) {
  Cursor c{&in, h.ExtraAt, h.End};
  while (c.At < h.End) {
    uint64_t size, type;
    if (!Field(c, size) || size == 0 || size > h.End - c.At) return Verdict::kDamaged;
    uint64_t next = c.At + size;
    Cursor record{&in, c.At, next};
    if (!Field(record, type)) return Verdict::kDamaged;
    if (type == kRecordEncryption) return Verdict::kEncrypted;
    c.At = next;
  }
  return Verdict::kIntact;
}

// A directory as the host marks it in the attributes: FILE_ATTRIBUTE_DIRECTORY on
// Windows, a mode of S_IFDIR on Unix.
bool Rar5MarkedDirectory(uint64_t host, uint64_t attributes) {
  if (host == 0) return (attributes & 0x10) != 0;
  if (host == 1) return (attributes & 0170000) == 0040000;
  return false;
}

Verdict TakeRar5File(Input& in, Listing& listing, Header& h) {
  Cursor& c = h.Fields;
  uint64_t flags, unpacked, attributes, compression, host, nameLength;
  uint32_t mtime = 0, crc = 0;
  if (!Field(c, flags) || !Field(c, unpacked) || !Field(c, attributes)) return Verdict::kDamaged;
  if ((flags & kFileMtime) && !Word(c, mtime)) return Verdict::kDamaged;
  if ((flags & kFileCrc) && !Word(c, crc)) return Verdict::kDamaged;
  if (!Field(c, compression) || !Field(c, host) || !Field(c, nameLength)) return Verdict::kDamaged;
  if (nameLength > c.End - c.At) return Verdict::kDamaged;
  Verdict v = CheckFileExtra(in, h);
  if (v != Verdict::kIntact) return v;
  if (h.Flags & kSplit) return Verdict::kMultiVolume;
  uint64_t packed = h.DataEnd - h.End;
  if ((flags & kFileDirectory) || Rar5MarkedDirectory(host, attributes)) {
    TakeDirectory(listing, unpacked, packed, crc);
    return Verdict::kIntact;
  }
  if (flags & kFileUnknownSize) return Verdict::kFormatNotRead;
  if (!(flags & kFileCrc)) return Verdict::kNoCheck;
  CheckSizes(listing, unpacked, packed, ((compression >> 7) & 7) == kRar5Stored);
  BeginEntry(listing);
  AddPathAt(in, listing, c.At, nameLength);
  NoteEntryData(listing, in,
                RarEntryData(((compression >> 7) & 7) == kRar5Stored, h.End, packed, unpacked, crc));
  EndEntry(listing, unpacked, crc, CheckKind::kCrc32);
  return Verdict::kIntact;
}

Verdict ReadRar5(Input& in, Listing& listing) {
  Header h;
  Verdict v = ReadHeader(in, sizeof kRar5Signature, h);
  if (v != Verdict::kIntact) return v;
  if (h.Type == kTypeEncryption) return Verdict::kEncrypted;
  uint64_t archiveFlags;
  if (h.Type != kTypeMain || !Field(h.Fields, archiveFlags)) return Verdict::kDamaged;
  if (archiveFlags & kArchiveVolume) return Verdict::kMultiVolume;
  for (;;) {
    uint64_t at = h.DataEnd;  // past the last header: each takes five bytes at least
    v = ReadHeader(in, at, h);
    if (v != Verdict::kIntact) return v;
    if (h.Flags & kSplit) return Verdict::kMultiVolume;
    switch (h.Type) {
      case kTypeFile:
        v = TakeRar5File(in, listing, h);
        break;
      case kTypeService:
        break;
      case kTypeEncryption:
        return Verdict::kEncrypted;
      case kTypeEnd: {
        uint64_t endFlags;
        if (!Field(h.Fields, endFlags)) return Verdict::kDamaged;
        if (endFlags & kEndNotLast) return Verdict::kMultiVolume;
        return h.DataEnd == in.Size ? Verdict::kIntact : Verdict::kTrailingData;
      }
      default:
        if (!(h.Flags & kSkipIfUnknown)) v = Verdict::kFormatNotRead;
    }
    if (v != Verdict::kIntact) return v;
  }
}

bool Starts(Input& in, const uint8_t* signature, uint32_t length) {
  uint8_t b[8];
  if (!ReadAt(in, 0, b, length)) return false;
  for (uint32_t i = 0; i < length; ++i)
    if (b[i] != signature[i]) return false;
  return true;
}

}  // namespace

bool ReadRar(Input& in, Listing& listing) {
  Verdict v;
  if (Starts(in, kRar5Signature, sizeof kRar5Signature)) {
    v = ReadRar5(in, listing);
  } else if (Starts(in, kRar4Signature, sizeof kRar4Signature)) {
    v = ReadRar4(in, listing);
  } else {
    return false;
  }
  if (v != Verdict::kIntact) Refuse(listing, v);
  return true;
}

}  // namespace kelvora::archive
