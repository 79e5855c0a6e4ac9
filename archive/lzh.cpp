// LZH/LHA, header levels 0, 1 and 2: a chain of headers from offset 0, each
// followed by its packed data, ended by one 0x00 byte at the very end of the file.
// The format has no signature, so a file is taken for LZH only when its first
// header names a method of the format at bytes 2 to 6 and a level at byte 20.
//
// Level 0 and 1 headers carry an 8-bit sum of their base header; level 1's
// extended headers have no check that readers agree on and stay unchecked. Level 2
// carries a CRC-16 of the whole header in extended header 0x00. Each entry's check is
// a CRC-16.
//
// The documents followed: the LHa header-level notes (levels 0, 1 and 2 and their
// extended headers).
#include "archive.h"
#include "content.h"

namespace kelvora::archive {

namespace {

constexpr uint8_t kFixedPart = 21;       // up to and with the level byte
constexpr uint8_t kLevel2Fixed = 26;     // a level 2 header before its extended headers
constexpr uint8_t kExtHeaderCrc = 0x00;
constexpr uint8_t kExtName = 0x01;
constexpr uint8_t kExtDirectory = 0x02;
constexpr uint8_t kExtLargeSizes = 0x42;  // 64-bit sizes that stand for the header's own
constexpr uint8_t kSeparator = 0xFF;     // the directory separator in LZH paths
// The MS-DOS attribute, in every level's fixed part; writers mark directories by
// their method, -lhd-, and some by this attribute alone.
constexpr uint8_t kDosDirectory = 0x10;

bool IsMethod(const uint8_t* m) {
  if (m[0] != '-' || m[1] != 'l' || m[4] != '-') return false;
  if (m[2] == 'h') return (m[3] >= '0' && m[3] <= '7') || m[3] == 'd';
  if (m[2] == 'z') return m[3] == 's' || m[3] == '4' || m[3] == '5';
  return false;
}

bool IsDirectory(const uint8_t* m) { return m[3] == 'd'; }
// -lh0- and LArc's -lz4- hold the file as it is.
bool IsStored(const uint8_t* m) { return (m[2] == 'h' && m[3] == '0') || (m[2] == 'z' && m[3] == '4'); }

// Where in the member a piece of the path lies.
struct Span {
  uint64_t At;
  uint16_t Length;
  bool Found;
};

// One header as read: the fixed part's fields, named where they are read, and
// what the level's own part adds.
struct Entry {
  uint8_t Method[5];
  uint32_t Packed32;  // as the fixed part gives it: level 1 counts its extended headers in it
  uint32_t Original;
  uint8_t Attribute;  // MS-DOS
  uint8_t Level;
  uint64_t DataAt;
  uint64_t Packed;  // of the data alone
  uint16_t Crc;
  Span Name;
  Span Directory;
  Span HeaderCrc;   // the stored CRC-16 of a level 2 header
};

// Walks extended headers from at, the first size bytes long, none past limit;
// notes the ones that name the entry; after is the byte after the last.
Verdict WalkExtensions(Input& in, uint64_t at, uint16_t size, uint64_t limit, Entry& e,
                       uint64_t& after) {
  while (size != 0) {
    // type(1), data, the next one's size(2)
    if (size < 3) return Verdict::kDamaged;
    if (!Within(at, size, limit)) return Within(at, size, in.Size) ? Verdict::kDamaged : Verdict::kTruncated;
    Cursor x = CursorAt(in, at, at + size, Verdict::kDamaged);
    uint8_t type = Take8(x);
    Skip(x, size - 3u);
    uint16_t next = Take16(x);
    if (!Ok(x)) return x.Failure;
    // The sizes the listing holds would not be the ones extractors take.
    if (type == kExtLargeSizes) return Verdict::kFormatNotRead;
    Span here{at + 1, static_cast<uint16_t>(size - 3), true};
    Span* noted = type == kExtName        ? &e.Name
                  : type == kExtDirectory ? &e.Directory
                  : type == kExtHeaderCrc ? &e.HeaderCrc
                                          : nullptr;
    if (noted) {
      if (noted != &e.Name && noted->Found) return Verdict::kDamaged;
      *noted = here;
    }
    at += size;
    size = next;
  }
  after = at;
  return Verdict::kIntact;
}

// Levels 0 and 1: size(1) sum(1), the fixed part, name-length(1), name, CRC-16,
// and for level 1 the OS id and the first extended header's size at the end.
Verdict ReadLowLevel(Input& in, uint64_t at, uint8_t size, uint8_t sum, Entry& e) {
  if (!Within(at, 2u + size, in.Size)) return Verdict::kTruncated;
  uint64_t headerEnd = at + 2 + size;
  Cursor summed = CursorAt(in, at + 2, headerEnd, Verdict::kDamaged);
  uint8_t total = 0;
  for (uint16_t i = 0; i < size; ++i) total = static_cast<uint8_t>(total + Take8(summed));
  if (!Ok(summed)) return summed.Failure;
  if (size < 22 || total != sum) return Verdict::kDamaged;
  Cursor h = CursorAt(in, at + kFixedPart, headerEnd, Verdict::kDamaged);
  uint8_t nameLength = Take8(h);
  uint16_t least = static_cast<uint16_t>((e.Level == 0 ? 22 : 25) + nameLength);
  if (size < least) return Verdict::kDamaged;
  e.Name = Span{h.At, nameLength, true};
  Skip(h, nameLength);
  e.Crc = Take16(h);
  if (e.Level == 0) {
    e.DataAt = headerEnd;
    e.Packed = e.Packed32;
    return h.Failure;
  }
  Skip(h, 1);  // the OS id
  Cursor tail = CursorAt(in, headerEnd - 2, headerEnd, Verdict::kDamaged);
  uint16_t first = Take16(tail);  // the first extended header's size ends the base header
  if (!Ok(h)) return h.Failure;
  if (!Ok(tail)) return tail.Failure;
  // Level 1 counts its extended headers in the packed size.
  uint64_t dataEnd = headerEnd + e.Packed32;
  Span base1Name = e.Name;
  e.Name.Found = false;
  Verdict v = WalkExtensions(in, headerEnd, first, dataEnd, e, e.DataAt);
  if (v != Verdict::kIntact) return v;
  if (!e.Name.Found) e.Name = base1Name;
  e.Packed = dataEnd - e.DataAt;
  return Verdict::kIntact;
}

// Level 2: total size(2), the fixed part, CRC-16 @21, OS id, the first extended
// header's size @24, then the extended headers, the whole covered by the CRC-16 in
// extended header 0x00 with that field taken as 0.
Verdict ReadLevel2(Input& in, uint64_t at, uint16_t total, Entry& e) {
  if (total < kLevel2Fixed) return Verdict::kDamaged;
  if (!Within(at, total, in.Size)) return Verdict::kTruncated;
  uint64_t end = at + total;
  Cursor h = CursorAt(in, at + kFixedPart, end, Verdict::kDamaged);
  e.Crc = Take16(h);
  Skip(h, 1);  // the OS id
  uint16_t first = Take16(h);
  if (!Ok(h)) return h.Failure;
  e.Name.Found = false;
  uint64_t after = 0;
  Verdict v = WalkExtensions(in, h.At, first, end, e, after);
  if (v != Verdict::kIntact) return v;
  // Writers add one byte where the size's low byte would be 0, since that reads as
  // the archive's end.
  if (after != end && !(after + 1 == end && ((after - at) & 0xFF) == 0)) return Verdict::kDamaged;
  if (!e.HeaderCrc.Found || e.HeaderCrc.Length < 2) return Verdict::kDamaged;
  uint64_t field = e.HeaderCrc.At;
  Cursor f = CursorAt(in, field, end, Verdict::kDamaged);
  uint16_t stored = Take16(f);
  uint8_t zero[2] = {0, 0};
  uint16_t crc = 0;
  if (!Ok(f) || !Crc16At(in, at, field - at, crc)) return Verdict::kTruncated;
  crc = Crc16(crc, zero, 2);
  if (!Crc16At(in, field + 2, end - field - 2, crc)) return Verdict::kTruncated;
  if (crc != stored) return Verdict::kDamaged;
  if (!e.Name.Found) e.Name = Span{0, 0, true};
  e.DataAt = end;
  e.Packed = e.Packed32;
  return Verdict::kIntact;
}

// A piece of the path as it lies in the member, 0xFF as "/"; the last byte
// handed over in last.
void AddPathAt(Input& in, Listing& listing, const Span& s, uint8_t& last) {
  Cursor c = CursorAt(in, s.At, s.At + s.Length, Verdict::kDamaged);  // in the file already
  FeedPath(c, s.Length, listing, kSeparator, last);
}

// The fixed part every level shares: two bytes the level reads, the method, the
// packed and original sizes, a time, the MS-DOS attribute and the level.
Verdict ReadFixed(Cursor& c, uint8_t* lead, Entry& e) {
  TakeBytes(c, lead, 2);
  TakeBytes(c, e.Method, sizeof e.Method);
  e.Packed32 = Take32(c);
  e.Original = Take32(c);
  Skip(c, 4);  // a time, DOS or Unix as the level says
  e.Attribute = Take8(c);
  e.Level = Take8(c);
  return c.Failure;
}

Verdict ReadEntry(Input& in, Listing& listing, uint64_t at, uint64_t& next) {
  Entry e{};
  Cursor c = CursorAt(in, at, in.Size, Verdict::kTruncated);
  uint8_t lead[2];
  Verdict v = ReadFixed(c, lead, e);
  if (v != Verdict::kIntact) return v;
  if (!IsMethod(e.Method)) return Verdict::kDamaged;
  v = e.Level <= 1   ? ReadLowLevel(in, at, lead[0], lead[1], e)
      : e.Level == 2 ? ReadLevel2(in, at, Le16(lead), e)
                     : Verdict::kFormatNotRead;
  if (v != Verdict::kIntact) return v;
  if (!Within(e.DataAt, e.Packed, in.Size)) return Verdict::kTruncated;
  next = e.DataAt + e.Packed;
  if (IsDirectory(e.Method) || (e.Attribute & kDosDirectory)) {
    TakeDirectory(listing, e.Original, e.Packed, e.Crc);
    return Verdict::kIntact;
  }
  CheckSizes(listing, e.Original, e.Packed, IsStored(e.Method));
  BeginEntry(listing);
  uint8_t last = 0;
  if (e.Directory.Found) AddPathAt(in, listing, e.Directory, last);
  // Writers end the directory with its separator; where one does not, the name
  // still goes inside it, as extractors take it, not onto the directory's name.
  if (e.Directory.Found && e.Directory.Length > 0 && last != '/' && last != '\\') {
    const uint8_t separator = '/';
    AddPathBytes(listing, &separator, 1);
  }
  AddPathAt(in, listing, e.Name, last);
  LzhMethod method = LzhMethodOf(e.Method);
  EntryData data{method == LzhMethod::kUnknown ? Method::kNotDecoded : Method::kLzh,
                 static_cast<uint8_t>(method), e.DataAt, e.Packed, e.Original, e.Crc, CheckKind::kCrc16,
                 TextView{reinterpret_cast<const char*>(e.Method), 5}};
  NoteEntryData(listing, in, data);
  EndEntry(listing, e.Original, e.Crc, CheckKind::kCrc16);
  return Verdict::kIntact;
}

Verdict ReadChain(Input& in, Listing& listing) {
  uint64_t at = 0;
  for (;;) {
    Cursor c = CursorAt(in, at, in.Size, Verdict::kTruncated);
    uint8_t first = Take8(c);
    if (!Ok(c)) return c.Failure;
    if (first == 0) return at + 1 == in.Size ? Verdict::kIntact : Verdict::kTrailingData;
    uint64_t next = 0;
    Verdict v = ReadEntry(in, listing, at, next);
    if (v != Verdict::kIntact) return v;
    at = next;  // past at: every header takes bytes
  }
}

}  // namespace

bool ReadLzh(Input& in, Listing& listing) {
  Cursor c = CursorAt(in, 0, in.Size, Verdict::kTruncated);
  uint8_t lead[2];
  Entry e{};
  if (ReadFixed(c, lead, e) != Verdict::kIntact || !IsMethod(e.Method) || e.Level > 2) return false;
  Refuse(listing, ReadChain(in, listing));
  return true;
}

}  // namespace kelvora::archive
