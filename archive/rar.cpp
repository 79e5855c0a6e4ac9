// RAR 1.5 to 4.x and RAR 5: a signature at offset 0, then a chain of blocks, each
// with a header CRC and followed by its data, up to the end block at the very end
// of the file. Self-extractors, whose archive starts later, are not looked for.
//
// RAR 4 blocks: HEAD_CRC(2) HEAD_TYPE(1) HEAD_FLAGS(2) HEAD_SIZE(2) [ADD_SIZE(4)];
// HEAD_CRC is the low half of the CRC-32 of the header from HEAD_TYPE on.
// RAR 5 headers: CRC32(4) size(vint) type(vint) flags(vint) ... ; the CRC-32
// covers the header from its size field through its extra area.
//
// The documents followed: "RAR version 3.93 - Technical information" (technote.txt)
// for RAR 1.5 to 4.x, and rarlab's "RAR 5.0 archive format".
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
  Cursor c = CursorAt(in, at, in.Size, Verdict::kTruncated);
  uint16_t headCrc = Take16(c);
  b.At = at;
  b.Type = Take8(c);
  b.Flags = Take16(c);
  b.Size = Take16(c);
  b.Data = 0;
  if (!Ok(c)) return c.Failure;
  if (b.Size < kBlockBase) return Verdict::kDamaged;
  uint32_t crc = 0;
  if (!Crc32At(in, at + 2, b.Size - 2u, crc)) return Verdict::kTruncated;
  if ((crc & 0xFFFF) != headCrc) return Verdict::kDamaged;
  if (b.Flags & kLongBlock) {
    Cursor add = CursorAt(in, c.At, at + b.Size, Verdict::kDamaged);
    b.Data = Take32(add);  // ADD_SIZE
    if (!Ok(add)) return Verdict::kDamaged;
  }
  return Verdict::kIntact;
}

// A Unicode name: the OEM name, a NUL, then the name coded against the OEM one.
// Every two bits of a flag byte say how the next characters come: 0 one byte, 1 one
// byte under the high byte, 2 two bytes, 3 a run taken from the OEM name at the
// same place, with or without a correction. Decoded as it is read, so it takes no
// room; the output cannot outgrow 129 characters per coded byte.
Verdict AddUnicodeName(Input& in, Listing& listing, uint64_t oem, uint64_t oemLength,
                       uint64_t coded, uint64_t codedLength) {
  uint64_t pos = 0;  // characters out, the place in the OEM name
  Cursor c = CursorAt(in, coded, coded + codedLength, Verdict::kDamaged);
  uint8_t high = Take8(c);
  uint8_t flags = 0;
  int flagBits = 0;
  while (Ok(c) && Left(c) > 0) {
    if (flagBits == 0) {
      flags = Take8(c);
      flagBits = 8;
      if (Ok(c) && Left(c) == 0) break;  // a flag byte with nothing after it ends the name
    }
    uint16_t u;
    switch (flags >> 6) {
      case 0:
        u = Take8(c);
        break;
      case 1:
        u = static_cast<uint16_t>(Take8(c) | (high << 8));
        break;
      case 2: {
        uint8_t low = Take8(c);
        u = static_cast<uint16_t>(low | (Take8(c) << 8));
        break;
      }
      default: {
        uint8_t length = Take8(c);
        uint8_t correction = (length & 0x80) ? Take8(c) : 0;
        if (!Ok(c)) return c.Failure;
        if (pos > oemLength) return Verdict::kDamaged;
        Cursor run = CursorAt(in, oem + pos, oem + oemLength, Verdict::kDamaged);
        int count = (length & 0x7F) + 2;
        for (int i = 0; i < count; ++i, ++pos) {
          uint8_t o = Take8(run);
          if (!Ok(run)) return run.Failure;
          uint16_t r = (length & 0x80) ? static_cast<uint16_t>(((o + correction) & 0xFF) | (high << 8)) : o;
          if (r == 0) return Verdict::kDamaged;
          FeedCodePoint(listing, r);
        }
        flags = static_cast<uint8_t>(flags << 2);
        flagBits -= 2;
        continue;
      }
    }
    if (!Ok(c)) return c.Failure;
    if (u == 0) return Verdict::kDamaged;
    FeedCodePoint(listing, u);
    ++pos;
    flags = static_cast<uint8_t>(flags << 2);
    flagBits -= 2;
  }
  return c.Failure;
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
  Cursor f = CursorAt(in, b.At + kBlockBase + 4, b.At + b.Size, Verdict::kDamaged);  // after PACK_SIZE
  uint64_t unpacked = Take32(f);  // UNP_SIZE
  uint8_t host = Take8(f);
  uint32_t crc = Take32(f);  // FILE_CRC
  Skip(f, 4 + 1);            // FTIME, UNP_VER
  uint8_t method = Take8(f);
  uint16_t nameLength = Take16(f);
  uint32_t attributes = Take32(f);
  if (b.Flags & kFileLarge) {
    b.Data |= static_cast<uint64_t>(Take32(f)) << 32;  // HIGH_PACK_SIZE
    unpacked |= static_cast<uint64_t>(Take32(f)) << 32;  // HIGH_UNP_SIZE
  }
  uint64_t name = f.At;
  Skip(f, nameLength);
  if (!Ok(f)) return f.Failure;
  if (b.Type != kBlockFile) return Verdict::kIntact;  // a service block's data is skipped
  if (b.Flags & kFileEncrypted) return Verdict::kEncrypted;
  if (b.Flags & kFileSplit) return Verdict::kMultiVolume;
  if ((b.Flags & kFileDirectoryMask) == kFileDirectoryMask || Rar4MarkedDirectory(host, attributes)) {
    TakeDirectory(listing, unpacked, b.Data, crc);
    return Verdict::kIntact;
  }
  CheckSizes(listing, unpacked, b.Data, method == kRar4Stored);
  uint64_t oemLength = nameLength;
  if (b.Flags & kFileUnicode) {
    Cursor n = CursorAt(in, name, name + nameLength, Verdict::kDamaged);
    for (uint64_t i = 0; i < nameLength; ++i) {
      uint8_t b = Take8(n);
      if (!Ok(n)) return n.Failure;
      if (b == 0) {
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
    Cursor n = CursorAt(in, name, name + nameLength, Verdict::kDamaged);
    uint8_t last;
    FeedPath(n, nameLength, listing, 0, last);
  }
  // The data follows the block's header.
  NoteEntryData(listing, in, RarEntryData(method == kRar4Stored, b.At + b.Size, b.Data, unpacked, crc));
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
        if (!Within(b.At + b.Size, b.Data, in.Size)) return Verdict::kTruncated;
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
    if (!Within(b.At + b.Size, b.Data, in.Size)) return Verdict::kTruncated;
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

struct Header {
  uint64_t Type;
  uint64_t Flags;
  Cursor Fields;     // from the type-specific fields to the extra area
  uint64_t ExtraAt;
  uint64_t End;      // of the header
  uint64_t DataEnd;  // of the data area after it
};

Verdict ReadHeader(Input& in, uint64_t at, Header& h) {
  Cursor c = CursorAt(in, at, in.Size, Verdict::kTruncated);
  uint32_t stored = Take32(c);
  uint64_t size = TakeVint(c);
  if (!Ok(c)) return c.Failure;
  if (size == 0 || size > kMaxHeader) return Verdict::kDamaged;
  if (!Within(c.At, size, in.Size)) return Verdict::kTruncated;
  h.End = c.At + size;
  uint32_t crc = 0;
  if (!Crc32At(in, at + 4, h.End - (at + 4), crc)) return Verdict::kTruncated;
  if (crc != stored) return Verdict::kDamaged;
  Cursor f = CursorAt(in, c.At, h.End, Verdict::kDamaged);
  h.Type = TakeVint(f);
  h.Flags = TakeVint(f);
  uint64_t extra = (h.Flags & kHasExtra) ? TakeVint(f) : 0;
  uint64_t data = (h.Flags & kHasData) ? TakeVint(f) : 0;
  if (!Ok(f)) return Verdict::kDamaged;
  if (extra > Left(f)) return Verdict::kDamaged;
  h.ExtraAt = h.End - extra;
  h.Fields = CursorAt(in, f.At, h.ExtraAt, Verdict::kDamaged);
  if (!Within(h.End, data, in.Size)) return Verdict::kTruncated;
  h.DataEnd = h.End + data;
  return Verdict::kIntact;
}

// Whether the extra area holds an encryption record.
Verdict CheckFileExtra(Input& in, const Header& h) {
  Cursor c = CursorAt(in, h.ExtraAt, h.End, Verdict::kDamaged);
  while (Left(c) > 0) {
    uint64_t size = TakeVint(c);
    if (!Ok(c) || size == 0 || size > Left(c)) return Verdict::kDamaged;
    Cursor record = CursorAt(in, c.At, c.At + size, Verdict::kDamaged);
    uint64_t type = TakeVint(record);
    if (!Ok(record)) return Verdict::kDamaged;
    if (type == kRecordEncryption) return Verdict::kEncrypted;
    Skip(c, size);
  }
  return c.Failure;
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
  uint64_t flags = TakeVint(c);
  uint64_t unpacked = TakeVint(c);
  uint64_t attributes = TakeVint(c);
  if (flags & kFileMtime) Skip(c, 4);
  uint32_t crc = (flags & kFileCrc) ? Take32(c) : 0;
  uint64_t compression = TakeVint(c);
  uint64_t host = TakeVint(c);
  uint64_t nameLength = TakeVint(c);
  if (!Ok(c) || nameLength > Left(c)) return Verdict::kDamaged;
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
  uint8_t last;
  FeedPath(c, nameLength, listing, 0, last);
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
  if (h.Type != kTypeMain) return Verdict::kDamaged;
  uint64_t archiveFlags = TakeVint(h.Fields);
  if (!Ok(h.Fields)) return Verdict::kDamaged;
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
        uint64_t endFlags = TakeVint(h.Fields);
        if (!Ok(h.Fields)) return Verdict::kDamaged;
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
  Cursor c = CursorAt(in, 0, in.Size, Verdict::kTruncated);
  if (!TakeBytes(c, b, length)) return false;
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
  Refuse(listing, v);
  return true;
}

}  // namespace kelvora::archive
