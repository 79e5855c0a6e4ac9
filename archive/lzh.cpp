// LZH/LHA, header levels 0, 1 and 2: a chain of headers from offset 0, each
// followed by its packed data, ended by one 0x00 byte at the very end of the file.
// The format has no signature, so a file is taken for LZH only when its first
// header names a method of the format at bytes 2 to 6 and a level at byte 20.
//
// Level 0 and 1 headers carry an 8-bit sum of their base header; level 1's
// extended headers have no check that readers agree on and stay unchecked. Level 2
// carries a CRC-16 of the whole header in extended header 0x00. Each entry's check is
// a CRC-16.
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
// The MS-DOS attribute byte, in every level's fixed part; writers mark directories
// by their method, -lhd-, and some by this attribute alone.
constexpr uint8_t kAttribute = 19;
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

struct Entry {
  uint8_t Fixed[kFixedPart];
  uint64_t DataAt;
  uint64_t Packed;  // of the data alone
  uint32_t Original;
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
    if (at + size > limit) return at + size > in.Size ? Verdict::kTruncated : Verdict::kDamaged;
    uint8_t type;
    uint8_t next[2];
    if (!ReadAt(in, at, &type, 1) || !ReadAt(in, at + size - 2, next, 2)) return Verdict::kTruncated;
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
    size = Le16(next);
  }
  after = at;
  return Verdict::kIntact;
}

// Levels 0 and 1: size(1) sum(1), the fixed part, name-length(1), name, CRC-16,
// and for level 1 the OS id and the first extended header's size at the end.
Verdict ReadLowLevel(Input& in, uint64_t at, Entry& e) {
  uint8_t base[2 + 255];
  uint8_t size = e.Fixed[0];
  uint8_t level = e.Fixed[20];
  if (!ReadAt(in, at, base, 2u + size)) return Verdict::kTruncated;
  uint8_t sum = 0;
  for (uint16_t i = 2; i < 2u + size; ++i) sum = static_cast<uint8_t>(sum + base[i]);
  if (size < 22 || sum != base[1]) return Verdict::kDamaged;
  uint8_t nameLength = base[21];
  uint16_t least = static_cast<uint16_t>((level == 0 ? 22 : 25) + nameLength);
  if (size < least) return Verdict::kDamaged;
  e.Name = Span{at + 22, nameLength, true};
  e.Crc = Le16(base + 22 + nameLength);
  uint64_t packed = Le32(base + 7);
  uint64_t headerEnd = at + 2 + size;
  if (level == 0) {
    e.DataAt = headerEnd;
    e.Packed = packed;
    return Verdict::kIntact;
  }
  // Level 1 counts its extended headers in the packed size.
  uint64_t dataEnd = headerEnd + packed;
  Span base1Name = e.Name;
  e.Name.Found = false;
  Verdict v = WalkExtensions(in, headerEnd, Le16(base + size), dataEnd, e, e.DataAt);
  if (v != Verdict::kIntact) return v;
  if (!e.Name.Found) e.Name = base1Name;
  e.Packed = dataEnd - e.DataAt;
  return Verdict::kIntact;
}

// Level 2: total size(2), the fixed part, CRC-16 @21, OS id, the first extended
// header's size @24, then the extended headers, the whole covered by the CRC-16 in
// extended header 0x00 with that field taken as 0.
Verdict ReadLevel2(Input& in, uint64_t at, Entry& e) {
  uint8_t base[kLevel2Fixed];
  uint16_t total = Le16(e.Fixed);
  if (total < kLevel2Fixed) return Verdict::kDamaged;
  if (at + total > in.Size || !ReadAt(in, at, base, kLevel2Fixed)) return Verdict::kTruncated;
  e.Crc = Le16(base + 21);
  e.Name.Found = false;
  uint64_t end = at + total;
  uint64_t after = 0;
  Verdict v = WalkExtensions(in, at + kLevel2Fixed, Le16(base + 24), end, e, after);
  if (v != Verdict::kIntact) return v;
  // Writers add one byte where the size's low byte would be 0, since that reads as
  // the archive's end.
  if (after != end && !(after + 1 == end && ((after - at) & 0xFF) == 0)) return Verdict::kDamaged;
  if (!e.HeaderCrc.Found || e.HeaderCrc.Length < 2) return Verdict::kDamaged;
  uint8_t stored[2];
  uint8_t zero[2] = {0, 0};
  uint16_t crc = 0;
  uint64_t field = e.HeaderCrc.At;
  if (!ReadAt(in, field, stored, 2) || !Crc16At(in, at, field - at, crc)) return Verdict::kTruncated;
  crc = Crc16(crc, zero, 2);
  if (!Crc16At(in, field + 2, end - field - 2, crc)) return Verdict::kTruncated;
  if (crc != Le16(stored)) return Verdict::kDamaged;
  if (!e.Name.Found) e.Name = Span{0, 0, true};
  e.DataAt = end;
  e.Packed = Le32(base + 7);
  return Verdict::kIntact;
}

// Hands a piece of the path over as it lies in the member, 0xFF as "/"; the last
// byte handed over in last.
void AddPathAt(Input& in, Listing& listing, const Span& s, uint8_t& last) {
  uint8_t piece[256];
  uint64_t at = s.At;
  uint32_t left = s.Length;
  last = 0;
  while (left > 0) {
    uint32_t n = left < sizeof piece ? left : sizeof piece;
    if (!ReadAt(in, at, piece, n)) return;  // checked in the file already
    for (uint32_t i = 0; i < n; ++i)
      if (piece[i] == kSeparator) piece[i] = '/';
    AddPathBytes(listing, piece, n);
    last = piece[n - 1];
    at += n;
    left -= n;
  }
}

Verdict ReadEntry(Input& in, Listing& listing, uint64_t at, uint64_t& next) {
  Entry e{};
  if (!ReadAt(in, at, e.Fixed, kFixedPart)) return Verdict::kTruncated;
  if (!IsMethod(e.Fixed + 2)) return Verdict::kDamaged;
  uint8_t level = e.Fixed[20];
  Verdict v = level <= 1 ? ReadLowLevel(in, at, e)
              : level == 2 ? ReadLevel2(in, at, e)
                           : Verdict::kFormatNotRead;
  if (v != Verdict::kIntact) return v;
  if (e.DataAt + e.Packed > in.Size) return Verdict::kTruncated;
  next = e.DataAt + e.Packed;
  uint32_t original = Le32(e.Fixed + 11);
  if (IsDirectory(e.Fixed + 2) || (e.Fixed[kAttribute] & kDosDirectory)) {
    TakeDirectory(listing, original, e.Packed, e.Crc);
    return Verdict::kIntact;
  }
  CheckSizes(listing, original, e.Packed, IsStored(e.Fixed + 2));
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
  LzhMethod method = LzhMethodOf(e.Fixed + 2);
  EntryData data{method == LzhMethod::kUnknown ? Method::kNotDecoded : Method::kLzh,
                 static_cast<uint8_t>(method), e.DataAt, e.Packed, original, e.Crc, CheckKind::kCrc16,
                 TextView{reinterpret_cast<const char*>(e.Fixed + 2), 5}};
  NoteEntryData(listing, in, data);
  EndEntry(listing, original, e.Crc, CheckKind::kCrc16);
  return Verdict::kIntact;
}

Verdict ReadChain(Input& in, Listing& listing) {
  uint64_t at = 0;
  for (;;) {
    uint8_t first;
    if (!ReadAt(in, at, &first, 1)) return Verdict::kTruncated;
    if (first == 0) return at + 1 == in.Size ? Verdict::kIntact : Verdict::kTrailingData;
    uint64_t next = 0;
    Verdict v = ReadEntry(in, listing, at, next);
    if (v != Verdict::kIntact) return v;
    at = next;  // past at: every header takes bytes
  }
}

}  // namespace

bool ReadLzh(Input& in, Listing& listing) {
  uint8_t fixed[kFixedPart];
  if (!ReadAt(in, 0, fixed, kFixedPart) || !IsMethod(fixed + 2) || fixed[20] > 2) return false;
  Verdict v = ReadChain(in, listing);
  if (v != Verdict::kIntact) Refuse(listing, v);
  return true;
}

}  // namespace kelvora::archive
