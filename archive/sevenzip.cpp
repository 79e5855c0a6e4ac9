// 7z where its header is stored plainly (kHeader): the signature header, the next
// header's place and CRC, then the header itself. A packed header (kEncodedHeader)
// would need LZMA: that form is not read.
//
// The document followed: 7zFormat.txt, its signature header and property IDs
// (kHeader 0x01 to kDummy 0x19, as listed below) and the 7z number's form.
//
// The header keeps one vector per property (names, sizes, CRCs, bits), each as long
// as a count the file claims, and pairs them by position. Nothing of them is stored:
// a first walk checks the header's syntax and notes where each vector begins, with
// every count held against the bytes left; a second walk reads the vectors side by
// side through cursors of their own.
#include "archive.h"

namespace kelvora::archive {

namespace {

constexpr uint8_t kSignature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
constexpr uint32_t kSignatureHeaderBytes = 32;

// Property IDs.
enum : uint8_t {
  kEnd = 0x00,
  kHeader = 0x01,
  kArchiveProperties = 0x02,
  kAdditionalStreamsInfo = 0x03,
  kMainStreamsInfo = 0x04,
  kFilesInfo = 0x05,
  kPackInfo = 0x06,
  kUnpackInfo = 0x07,
  kSubStreamsInfo = 0x08,
  kSize = 0x09,
  kCrc = 0x0A,
  kFolder = 0x0B,
  kCodersUnpackSize = 0x0C,
  kNumUnpackStream = 0x0D,
  kEmptyStream = 0x0E,
  kEmptyFile = 0x0F,
  kAnti = 0x10,
  kNames = 0x11,
  kCTime = 0x12,
  kATime = 0x13,
  kMTime = 0x14,
  kWinAttributes = 0x15,
  kEncodedHeader = 0x17,
  kDummy = 0x19,
};

// The coder that encrypts a folder: AES-256 with a key from a password.
constexpr uint8_t kAes[4] = {0x06, 0xF1, 0x07, 0x01};
constexpr uint8_t kCopy = 0x00;

// As 7-Zip bounds a folder: more coders or streams than this it does not write.
constexpr uint32_t kMaxStreams = 64;

bool Matches(const uint8_t* a, const uint8_t* b, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// A stretch of the header read through a small buffer of its own, filled by the
// shared cursor, so that several vectors can be read side by side without
// reloading the input's block for each.
struct Stretch {
  Cursor Source;  // the next byte to load, and the stretch's end
  uint16_t Have;
  uint16_t Next;
  uint8_t Buffer[256];
};

void Open(Stretch& c, Input& in, uint64_t at, uint64_t end) {
  c.Source = CursorAt(in, at, end, Verdict::kDamaged);
  c.Have = 0;
  c.Next = 0;
}

uint64_t Position(const Stretch& c) { return c.Source.At - c.Have + c.Next; }
uint64_t Left(const Stretch& c) { return c.Source.End - Position(c); }

bool Byte(Input&, Stretch& c, uint8_t& b) {
  if (c.Next == c.Have) {
    uint64_t left = Left(c.Source);
    if (left == 0) return false;
    uint16_t n = left < sizeof c.Buffer ? static_cast<uint16_t>(left) : sizeof c.Buffer;
    if (!TakeBytes(c.Source, c.Buffer, n)) return false;
    c.Have = n;
    c.Next = 0;
  }
  b = c.Buffer[c.Next++];
  return true;
}

bool Skip(Stretch& c, uint64_t n) {
  if (n > Left(c)) return false;
  uint64_t inBuffer = c.Have - c.Next;
  if (n <= inBuffer) {
    c.Next = static_cast<uint16_t>(c.Next + n);
    return true;
  }
  Skip(c.Source, n - inBuffer);
  c.Have = 0;
  c.Next = 0;
  return Ok(c.Source);
}

// 7z's number: the first byte's leading ones say how many bytes follow.
bool Number(Input& in, Stretch& c, uint64_t& value) {
  uint8_t first;
  if (!Byte(in, c, first)) return false;
  value = 0;
  uint8_t mask = 0x80;
  for (int i = 0; i < 8; ++i) {
    if ((first & mask) == 0) {
      value |= static_cast<uint64_t>(first & (mask - 1)) << (8 * i);
      return true;
    }
    uint8_t b;
    if (!Byte(in, c, b)) return false;
    value |= static_cast<uint64_t>(b) << (8 * i);
    mask >>= 1;
  }
  return true;
}

bool Word32(Input& in, Stretch& c, uint32_t& value) {
  uint8_t b[4];
  for (uint8_t& x : b)
    if (!Byte(in, c, x)) return false;
  value = Le32(b);
  return true;
}

// A vector of bits, the first in the high bit of its first byte; "all defined" has
// no bytes at all.
struct Bits {
  Stretch C;
  bool All;
  uint8_t Current;
  uint8_t Mask;
};

void OpenBits(Bits& b, Input& in, uint64_t at, uint64_t end, bool all) {
  Open(b.C, in, at, end);
  b.All = all;
  b.Mask = 0;
  b.Current = 0;
}

bool NextBit(Input& in, Bits& b, bool& bit) {
  if (b.All) {
    bit = true;
    return true;
  }
  if (b.Mask == 0) {
    if (!Byte(in, b.C, b.Current)) return false;
    b.Mask = 0x80;
  }
  bit = (b.Current & b.Mask) != 0;
  b.Mask >>= 1;
  return true;
}

// Reads a vector of count bits at c, checked against the bytes left; ones counts
// the bits set.
bool SkipBits(Input& in, Stretch& c, uint64_t count, uint64_t& ones) {
  uint64_t bytes = count / 8 + (count % 8 != 0);
  if (bytes > Left(c)) return false;
  ones = 0;
  for (uint64_t i = 0; i < bytes; ++i) {
    uint8_t b;
    if (!Byte(in, c, b)) return false;
    if (i == bytes - 1 && count % 8 != 0) b = static_cast<uint8_t>(b & (0xFF << (8 - count % 8)));
    for (; b; b = static_cast<uint8_t>(b & (b - 1))) ++ones;
  }
  return true;
}

// Where a vector of digests lies: its defined bits, then a CRC for each one set.
struct Digests {
  bool Present;
  bool All;
  uint64_t BitsAt;
  uint64_t ValuesAt;
};

bool SkipDigests(Input& in, Stretch& c, uint64_t count, Digests& d) {
  uint8_t all;
  if (!Byte(in, c, all)) return false;
  d.Present = true;
  d.All = all != 0;
  d.BitsAt = Position(c);
  uint64_t defined = count;
  if (!d.All && !SkipBits(in, c, count, defined)) return false;
  d.ValuesAt = Position(c);
  return defined <= Left(c) / 4 && Skip(c, defined * 4);
}

struct DigestReader {
  bool Present;
  Bits Defined;
  Stretch Values;
};

void OpenDigests(DigestReader& r, Input& in, const Digests& d, uint64_t end) {
  r.Present = d.Present;
  if (!d.Present) return;
  OpenBits(r.Defined, in, d.BitsAt, end, d.All);
  Open(r.Values, in, d.ValuesAt, end);
}

bool NextDigest(Input& in, DigestReader& r, bool& defined, uint32_t& crc) {
  defined = false;
  if (!r.Present) return true;
  if (!NextBit(in, r.Defined, defined)) return false;
  return !defined || Word32(in, r.Values, crc);
}

// What the first walk learns: where each vector begins and how long it is.
struct Layout {
  uint64_t HeaderAt, HeaderEnd;
  uint64_t PackStreams;
  uint64_t PackSizesAt;    // each packed stream's size
  uint64_t Folders;
  uint64_t FoldersAt;      // the folders' coders
  uint64_t UnpackSizesAt;  // each folder's output sizes
  Digests FolderDigests;
  bool HaveStreamCounts;
  uint64_t StreamCountsAt;  // streams per folder; one each where absent
  bool HaveStreamSizes;
  uint64_t StreamSizesAt;  // all but the last stream's size in each folder
  Digests StreamDigests;   // the streams a folder's digest does not cover
  uint64_t Streams;        // in all folders
  uint64_t Files;
  bool HaveEmptyStreams, HaveEmptyFiles;
  uint64_t EmptyStreamsAt, EmptyFilesAt;
  uint64_t EmptyStreams;
  uint64_t NamesAt, NamesEnd;  // 0 when the header names no files
  Digests Attributes;          // each file's attributes, where defined, as 4 bytes
};

// What both walks read from and report to.
struct Walk {
  Input& In;
  Listing& L;
};

Verdict Expect(Walk& w, Stretch& c, uint8_t id) {
  uint8_t b;
  if (!Byte(w.In, c, b)) return Verdict::kDamaged;
  return b == id ? Verdict::kIntact : Verdict::kDamaged;
}

// One folder's coders: how many output streams it has, which of them is the
// folder's output (the one no bind pair takes), how many packed streams it takes,
// and whether it is the copy coder alone, whose output is its packed stream.
Verdict ReadFolder(Walk& w, Stretch& c, uint32_t& outputs, uint32_t& main, uint32_t& packed, bool& copy) {
  uint64_t coders;
  if (!Number(w.In, c, coders)) return Verdict::kDamaged;
  if (coders == 0 || coders > kMaxStreams) return Verdict::kFormatNotRead;
  uint64_t inputs = 0, outs = 0;
  copy = false;
  for (uint64_t i = 0; i < coders; ++i) {
    uint8_t flags;
    if (!Byte(w.In, c, flags)) return Verdict::kDamaged;
    if (flags & 0xC0) return Verdict::kFormatNotRead;  // alternative methods, reserved
    uint8_t id[15];
    uint32_t idLength = flags & 0x0F;
    for (uint32_t k = 0; k < idLength; ++k)
      if (!Byte(w.In, c, id[k])) return Verdict::kDamaged;
    if (idLength == sizeof kAes && Matches(id, kAes, sizeof kAes)) return Verdict::kEncrypted;
    copy = coders == 1 && idLength == 1 && id[0] == kCopy;
    uint64_t in = 1, out = 1;
    if ((flags & 0x10) && (!Number(w.In, c, in) || !Number(w.In, c, out)))
      return Verdict::kDamaged;
    if (in > kMaxStreams || out > kMaxStreams) return Verdict::kFormatNotRead;
    inputs += in;
    outs += out;
    uint64_t properties;
    if ((flags & 0x20) && (!Number(w.In, c, properties) || !Skip(c, properties)))
      return Verdict::kDamaged;
  }
  if (inputs > kMaxStreams || outs > kMaxStreams) return Verdict::kFormatNotRead;
  if (outs == 0 || inputs < outs) return Verdict::kDamaged;
  bool bound[kMaxStreams] = {};
  for (uint64_t i = 0; i + 1 < outs; ++i) {
    uint64_t in, out;
    if (!Number(w.In, c, in) || !Number(w.In, c, out)) return Verdict::kDamaged;
    if (in >= inputs || out >= outs || bound[out]) return Verdict::kDamaged;
    bound[out] = true;
  }
  packed = static_cast<uint32_t>(inputs - (outs - 1));
  if (packed > 1) {
    for (uint32_t i = 0; i < packed; ++i) {
      uint64_t index;
      if (!Number(w.In, c, index)) return Verdict::kDamaged;
      if (index >= inputs) return Verdict::kDamaged;
    }
  }
  outputs = static_cast<uint32_t>(outs);
  main = 0;
  while (bound[main]) ++main;  // outs - 1 distinct pairs leave exactly one free
  return Verdict::kIntact;
}

Verdict ReadPackInfo(Walk& w, Stretch& c, Layout& g) {
  uint64_t position, sum = 0;
  if (!Number(w.In, c, position) || !Number(w.In, c, g.PackStreams)) return Verdict::kDamaged;
  if (g.PackStreams > Left(c)) return Verdict::kDamaged;
  if (Verdict why = Expect(w, c, kSize); why != Verdict::kIntact) return why;
  g.PackSizesAt = Position(c);
  for (uint64_t i = 0; i < g.PackStreams; ++i) {
    uint64_t size;
    if (!Number(w.In, c, size)) return Verdict::kDamaged;
    if (size > UINT64_MAX - sum) return Verdict::kTruncated;
    sum += size;
  }
  uint8_t id;
  if (!Byte(w.In, c, id)) return Verdict::kDamaged;
  if (id == kCrc) {
    Digests ignored{};
    if (!SkipDigests(w.In, c, g.PackStreams, ignored)) return Verdict::kDamaged;
    if (!Byte(w.In, c, id)) return Verdict::kDamaged;
  }
  if (id != kEnd) return Verdict::kDamaged;
  // The packed streams lie between the signature header and the next header.
  if (!Within(position, sum, g.HeaderAt - kSignatureHeaderBytes)) return Verdict::kTruncated;
  return Verdict::kIntact;
}

Verdict ReadUnpackInfo(Walk& w, Stretch& c, Layout& g) {
  if (Verdict why = Expect(w, c, kFolder); why != Verdict::kIntact) return why;
  uint8_t external;
  if (!Number(w.In, c, g.Folders) || !Byte(w.In, c, external)) return Verdict::kDamaged;
  if (external != 0) return Verdict::kFormatNotRead;
  if (g.Folders > Left(c)) return Verdict::kDamaged;
  g.FoldersAt = Position(c);
  uint64_t outputs = 0, packed = 0;
  for (uint64_t i = 0; i < g.Folders; ++i) {
    uint32_t outs, main, packs;
    bool copy;
    if (Verdict why = ReadFolder(w, c, outs, main, packs, copy); why != Verdict::kIntact) return why;
    outputs += outs;
    packed += packs;
  }
  if (packed != g.PackStreams) return Verdict::kDamaged;
  if (Verdict why = Expect(w, c, kCodersUnpackSize); why != Verdict::kIntact) return why;
  g.UnpackSizesAt = Position(c);
  for (uint64_t i = 0; i < outputs; ++i) {
    uint64_t size;
    if (!Number(w.In, c, size)) return Verdict::kDamaged;
  }
  uint8_t id;
  if (!Byte(w.In, c, id)) return Verdict::kDamaged;
  if (id == kCrc) {
    if (!SkipDigests(w.In, c, g.Folders, g.FolderDigests)) return Verdict::kDamaged;
    if (!Byte(w.In, c, id)) return Verdict::kDamaged;
  }
  return id == kEnd ? Verdict::kIntact : Verdict::kDamaged;
}

Verdict ReadSubStreamsInfo(Walk& w, Stretch& c, Layout& g) {
  uint8_t id;
  if (!Byte(w.In, c, id)) return Verdict::kDamaged;
  uint64_t extraSizes = 0;  // sizes written: all but the last of each folder
  g.Streams = 0;
  if (id == kNumUnpackStream) {
    g.HaveStreamCounts = true;
    g.StreamCountsAt = Position(c);
    for (uint64_t i = 0; i < g.Folders; ++i) {
      uint64_t n;
      if (!Number(w.In, c, n)) return Verdict::kDamaged;
      // Each stream past a folder's first takes a size of at least a byte.
      if (n > Left(c) + 1 || n > UINT64_MAX - g.Streams) return Verdict::kDamaged;
      g.Streams += n;
      if (n > 0) extraSizes += n - 1;
    }
    if (!Byte(w.In, c, id)) return Verdict::kDamaged;
  } else {
    g.Streams = g.Folders;
  }
  if (id == kSize) {
    g.HaveStreamSizes = true;
    g.StreamSizesAt = Position(c);
    if (extraSizes > Left(c)) return Verdict::kDamaged;
    for (uint64_t i = 0; i < extraSizes; ++i) {
      uint64_t size;
      if (!Number(w.In, c, size)) return Verdict::kDamaged;
    }
    if (!Byte(w.In, c, id)) return Verdict::kDamaged;
  } else if (extraSizes > 0) {
    return Verdict::kDamaged;
  }
  if (id == kCrc) {
    // The streams whose CRC is not their folder's: every stream of a folder that
    // holds other than one, or whose folder has no CRC.
    Stretch counts;
    Open(counts, w.In, g.StreamCountsAt, g.HeaderEnd);
    DigestReader folders;
    OpenDigests(folders, w.In, g.FolderDigests, g.HeaderEnd);
    uint64_t unknown = 0;
    for (uint64_t i = 0; i < g.Folders; ++i) {
      uint64_t n = 1;
      bool defined;
      uint32_t crc;
      if ((g.HaveStreamCounts && !Number(w.In, counts, n)) || !NextDigest(w.In, folders, defined, crc))
        return Verdict::kDamaged;
      if (n != 1 || !defined) unknown += n;
    }
    if (!SkipDigests(w.In, c, unknown, g.StreamDigests)) return Verdict::kDamaged;
    if (!Byte(w.In, c, id)) return Verdict::kDamaged;
  }
  return id == kEnd ? Verdict::kIntact : Verdict::kDamaged;
}

Verdict ReadStreamsInfo(Walk& w, Stretch& c, Layout& g) {
  uint8_t id;
  if (!Byte(w.In, c, id)) return Verdict::kDamaged;
  if (id == kPackInfo) {
    if (Verdict why = ReadPackInfo(w, c, g); why != Verdict::kIntact) return why;
    if (!Byte(w.In, c, id)) return Verdict::kDamaged;
  }
  if (id == kUnpackInfo) {
    if (Verdict why = ReadUnpackInfo(w, c, g); why != Verdict::kIntact) return why;
    if (!Byte(w.In, c, id)) return Verdict::kDamaged;
  } else if (g.PackStreams != 0) {
    return Verdict::kDamaged;
  }
  g.Streams = g.Folders;
  if (id == kSubStreamsInfo) {
    if (Verdict why = ReadSubStreamsInfo(w, c, g); why != Verdict::kIntact) return why;
    if (!Byte(w.In, c, id)) return Verdict::kDamaged;
  }
  return id == kEnd ? Verdict::kIntact : Verdict::kDamaged;
}

// A property of a value for each file where its defined bits say so (times,
// attributes); where given, at notes where its bits and values lie, which for
// values of 4 bytes is the form of a vector of digests.
Verdict SkipValues(Walk& w, Stretch& p, uint64_t files, uint32_t bytesEach, Digests* at = nullptr) {
  uint8_t all, external;
  uint64_t defined = files;
  if (!Byte(w.In, p, all)) return Verdict::kDamaged;
  uint64_t bitsAt = Position(p);
  if ((!all && !SkipBits(w.In, p, files, defined)) || !Byte(w.In, p, external))
    return Verdict::kDamaged;
  if (external != 0) return Verdict::kFormatNotRead;
  if (at) *at = Digests{true, all != 0, bitsAt, Position(p)};
  if (defined > Left(p) / bytesEach || !Skip(p, defined * bytesEach)) return Verdict::kDamaged;
  return Verdict::kIntact;
}

// Padding: zeros, and nothing else.
Verdict SkipPadding(Walk& w, Stretch& p) {
  uint8_t b;
  while (Left(p) != 0)
    if (!Byte(w.In, p, b) || b != 0) return Verdict::kDamaged;
  return Verdict::kIntact;
}

Verdict ReadFilesInfo(Walk& w, Stretch& c, Layout& g) {
  if (!Number(w.In, c, g.Files)) return Verdict::kDamaged;
  for (;;) {
    uint64_t type, size;
    if (!Number(w.In, c, type)) return Verdict::kDamaged;
    if (type == kEnd) break;
    if (!Number(w.In, c, size) || size > Left(c)) return Verdict::kDamaged;
    uint64_t at = Position(c), end = at + size;
    Stretch p;
    Open(p, w.In, at, end);
    uint64_t ones = 0;
    switch (type) {
      case kEmptyStream:
        if (g.HaveEmptyStreams || !SkipBits(w.In, p, g.Files, ones)) return Verdict::kDamaged;
        g.HaveEmptyStreams = true;
        g.EmptyStreamsAt = at;
        g.EmptyStreams = ones;
        break;
      case kEmptyFile:
        if (!g.HaveEmptyStreams || g.HaveEmptyFiles || !SkipBits(w.In, p, g.EmptyStreams, ones))
          return Verdict::kDamaged;
        g.HaveEmptyFiles = true;
        g.EmptyFilesAt = at;
        break;
      case kAnti:
        // An item that deletes a file on update is no file the archive holds.
        if (!g.HaveEmptyStreams || !SkipBits(w.In, p, g.EmptyStreams, ones)) return Verdict::kDamaged;
        if (ones != 0) return Verdict::kFormatNotRead;
        break;
      case kNames: {
        uint8_t external;
        if (g.NamesAt != 0 || !Byte(w.In, p, external)) return Verdict::kDamaged;
        if (external != 0) return Verdict::kFormatNotRead;
        g.NamesAt = at + 1;
        g.NamesEnd = end;
        break;
      }
      case kCTime:
      case kATime:
      case kMTime:
        if (Verdict why = SkipValues(w, p, g.Files, 8); why != Verdict::kIntact) return why;
        break;  // nothing the listing holds
      case kWinAttributes:
        if (g.Attributes.Present) return Verdict::kDamaged;
        if (Verdict why = SkipValues(w, p, g.Files, 4, &g.Attributes); why != Verdict::kIntact) return why;
        break;
      case kDummy:
        if (Verdict why = SkipPadding(w, p); why != Verdict::kIntact) return why;
        break;
      default:
        return Verdict::kFormatNotRead;
    }
    // Each property holds exactly what it says, as 7-Zip requires: one that holds
    // more is an archive 7-Zip cannot open. The names are held to theirs as they
    // are listed.
    if (type != kNames && Left(p) != 0) return Verdict::kDamaged;
    if (!Skip(c, size)) return Verdict::kDamaged;
  }
  // Every file has a name of one character and its end at least.
  if (g.Files > 0 && (g.NamesAt == 0 || g.Files > (g.NamesEnd - g.NamesAt) / 4))
    return Verdict::kDamaged;
  if (g.Files - g.EmptyStreams != g.Streams) return Verdict::kDamaged;
  return Verdict::kIntact;
}

Verdict ReadLayout(Walk& w, Layout& g) {
  Stretch c;
  Open(c, w.In, g.HeaderAt, g.HeaderEnd);
  uint8_t id;
  if (!Byte(w.In, c, id)) return Verdict::kDamaged;
  if (id == kEncodedHeader) {
    // Its streams say how the header is packed: with a key among the coders, the
    // header is encrypted; otherwise it is a form not read.
    Verdict why = ReadStreamsInfo(w, c, g);
    return why == Verdict::kIntact ? Verdict::kFormatNotRead : why;
  }
  if (id != kHeader) return Verdict::kDamaged;
  if (!Byte(w.In, c, id)) return Verdict::kDamaged;
  if (id == kArchiveProperties) {
    for (;;) {
      uint64_t type, size;
      if (!Number(w.In, c, type)) return Verdict::kDamaged;
      if (type == 0) break;
      if (!Number(w.In, c, size) || !Skip(c, size)) return Verdict::kDamaged;
    }
    if (!Byte(w.In, c, id)) return Verdict::kDamaged;
  }
  if (id == kAdditionalStreamsInfo) return Verdict::kFormatNotRead;
  if (id == kMainStreamsInfo) {
    if (Verdict why = ReadStreamsInfo(w, c, g); why != Verdict::kIntact) return why;
    if (!Byte(w.In, c, id)) return Verdict::kDamaged;
  }
  if (id == kFilesInfo) {
    if (Verdict why = ReadFilesInfo(w, c, g); why != Verdict::kIntact) return why;
    if (!Byte(w.In, c, id)) return Verdict::kDamaged;
  } else if (g.Streams != 0) {
    return Verdict::kDamaged;
  }
  if (id != kEnd || Left(c) != 0) return Verdict::kDamaged;
  return Verdict::kIntact;
}

// The unpacked streams in order, each with its size and CRC, read from the
// folders' vectors side by side.
struct Streams {
  Stretch Folders, UnpackSizes, Counts, Sizes, PackSizes;
  DigestReader FolderDigests, StreamDigests;
  bool HaveCounts;
  uint64_t FoldersLeft;
  uint64_t InFolder, Taken;  // streams in the folder at hand, and taken of them
  uint64_t Remaining;        // of the folder's size
  bool FolderDefined;
  uint32_t FolderCrc;
};

void OpenStreams(Streams& s, Input& in, const Layout& g) {
  Open(s.Folders, in, g.FoldersAt, g.HeaderEnd);
  Open(s.UnpackSizes, in, g.UnpackSizesAt, g.HeaderEnd);
  Open(s.Counts, in, g.StreamCountsAt, g.HeaderEnd);
  Open(s.Sizes, in, g.StreamSizesAt, g.HeaderEnd);
  Open(s.PackSizes, in, g.PackSizesAt, g.HeaderEnd);
  OpenDigests(s.FolderDigests, in, g.FolderDigests, g.HeaderEnd);
  OpenDigests(s.StreamDigests, in, g.StreamDigests, g.HeaderEnd);
  s.HaveCounts = g.HaveStreamCounts;
  s.FoldersLeft = g.Folders;
  s.InFolder = 0;
  s.Taken = 0;
}

Verdict NextFolder(Walk& w, Streams& s) {
  if (s.FoldersLeft == 0) return Verdict::kDamaged;
  --s.FoldersLeft;
  uint32_t outputs, main, packed;
  bool copy;
  if (Verdict why = ReadFolder(w, s.Folders, outputs, main, packed, copy); why != Verdict::kIntact) return why;
  for (uint32_t i = 0; i < outputs; ++i) {
    uint64_t size;
    if (!Number(w.In, s.UnpackSizes, size)) return Verdict::kDamaged;
    if (i == main) s.Remaining = size;
  }
  // The folders take the packed streams in order; their sizes were summed without
  // overflow in the first walk.
  uint64_t packedSize = 0;
  for (uint32_t i = 0; i < packed; ++i) {
    uint64_t size;
    if (!Number(w.In, s.PackSizes, size)) return Verdict::kDamaged;
    packedSize += size;
  }
  CheckSizes(w.L, s.Remaining, packedSize, copy);
  s.InFolder = 1;
  if (s.HaveCounts && !Number(w.In, s.Counts, s.InFolder)) return Verdict::kDamaged;
  s.Taken = 0;
  return NextDigest(w.In, s.FolderDigests, s.FolderDefined, s.FolderCrc) ? Verdict::kIntact : Verdict::kDamaged;
}

Verdict NextStream(Walk& w, Streams& s, uint64_t& size, bool& defined, uint32_t& crc) {
  while (s.Taken == s.InFolder)
    if (Verdict why = NextFolder(w, s); why != Verdict::kIntact) return why;
  bool last = s.Taken + 1 == s.InFolder;
  size = s.Remaining;
  if (!last && !Number(w.In, s.Sizes, size)) return Verdict::kDamaged;
  if (size > s.Remaining) return Verdict::kDamaged;
  s.Remaining -= size;
  if (s.InFolder == 1 && s.FolderDefined) {
    defined = true;
    crc = s.FolderCrc;
  } else if (!NextDigest(w.In, s.StreamDigests, defined, crc)) {
    return Verdict::kDamaged;
  }
  ++s.Taken;
  return Verdict::kIntact;
}

// One name, UTF-16LE up to its terminating 0, handed to the listing as UTF-8. A
// lone surrogate has no UTF-8 form: such a name is not read.
Verdict ReadName(Walk& w, Stretch& c) {
  uint64_t units = 0;
  for (;;) {
    uint8_t lo, hi;
    if (!Byte(w.In, c, lo) || !Byte(w.In, c, hi)) return Verdict::kDamaged;
    uint32_t u = lo | (hi << 8);
    if (u == 0) break;
    ++units;
    if (u >= 0xDC00 && u <= 0xDFFF) return Verdict::kDamaged;
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (!Byte(w.In, c, lo) || !Byte(w.In, c, hi)) return Verdict::kDamaged;
      uint32_t low = lo | (hi << 8);
      if (low < 0xDC00 || low > 0xDFFF) return Verdict::kDamaged;
      u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
    }
    FeedCodePoint(w.L, u);
  }
  return units != 0 ? Verdict::kIntact : Verdict::kDamaged;
}

// FILE_ATTRIBUTE_DIRECTORY, or with 7-Zip's Unix extension (0x8000) a mode of
// S_IFDIR in the high half.
bool MarkedDirectory(uint32_t attributes) {
  if (attributes & 0x10) return true;
  return (attributes & 0x8000) && ((attributes >> 16) & 0170000) == 0040000;
}

// The second walk: each file with its name and, unless its stream is empty, the
// next stream's size and CRC. Directories are no entries.
Verdict ListFiles(Walk& w, const Layout& g) {
  Bits emptyStreams, emptyFiles;
  OpenBits(emptyStreams, w.In, g.EmptyStreamsAt, g.HeaderEnd, false);
  OpenBits(emptyFiles, w.In, g.EmptyFilesAt, g.HeaderEnd, false);
  Stretch names;
  Open(names, w.In, g.NamesAt, g.NamesEnd);
  Streams streams;
  OpenStreams(streams, w.In, g);
  DigestReader attributeReader;
  OpenDigests(attributeReader, w.In, g.Attributes, g.HeaderEnd);
  for (uint64_t i = 0; i < g.Files; ++i) {
    bool empty = false, emptyFile = false;
    if (g.HaveEmptyStreams && !NextBit(w.In, emptyStreams, empty)) return Verdict::kDamaged;
    if (empty && g.HaveEmptyFiles && !NextBit(w.In, emptyFiles, emptyFile))
      return Verdict::kDamaged;
    BeginEntry(w.L);
    if (Verdict why = ReadName(w, names); why != Verdict::kIntact) return why;
    uint64_t size = 0;
    bool defined = true;
    uint32_t crc = 0;
    if (!empty) {
      Verdict why = NextStream(w, streams, size, defined, crc);
      if (why != Verdict::kIntact) return why;
    }
    bool hasAttributes;
    uint32_t attributes = 0;
    if (!NextDigest(w.In, attributeReader, hasAttributes, attributes)) return Verdict::kDamaged;
    bool marked = hasAttributes && MarkedDirectory(attributes);
    if (empty && !emptyFile) continue;  // a directory
    // The format's own mark says file, the attributes directory: extractors differ.
    if (empty && marked) return Verdict::kDamaged;
    if (marked) {
      TakeDirectory(w.L, size, 0, defined ? crc : 0);
      continue;
    }
    if (!defined) return Verdict::kNoCheck;
    EndEntry(w.L, size, crc, CheckKind::kCrc32);
  }
  return Left(names) != 0 ? Verdict::kDamaged : Verdict::kIntact;
}

// After the signature: the start header's CRC, the next header's place, which
// must end the archive, and its CRC; then the header's two walks.
Verdict ReadArchive(Walk& w, const uint8_t* h) {
  // The signature header, as it lies in h: signature(6), version(2),
  // StartHeaderCRC(4), then the 20 bytes it covers.
  const uint8_t major = h[6];
  const uint32_t startCrc = Le32(h + 8);
  const uint64_t offset = Le64(h + 12);    // NextHeaderOffset, from the end of this header
  const uint64_t size = Le64(h + 20);      // NextHeaderSize
  const uint32_t headerCrc = Le32(h + 28);  // NextHeaderCRC
  if (major != 0) return Verdict::kFormatNotRead;  // a major version not known
  if (Crc32(0, h + 12, 20) != startCrc) return Verdict::kDamaged;
  uint64_t room = w.In.Size - kSignatureHeaderBytes;
  if (!Within(offset, size, room)) return Verdict::kTruncated;
  if (offset + size < room) return Verdict::kTrailingData;
  if (size == 0) {
    // An empty archive has no header, and nothing before it.
    return offset != 0 ? Verdict::kDamaged : Verdict::kIntact;
  }
  Layout g{};
  g.HeaderAt = kSignatureHeaderBytes + offset;
  g.HeaderEnd = g.HeaderAt + size;
  uint32_t crc = 0;
  if (!Crc32At(w.In, g.HeaderAt, size, crc)) return Verdict::kTruncated;
  if (crc != headerCrc) return Verdict::kDamaged;
  Verdict why = ReadLayout(w, g);
  return why == Verdict::kIntact ? ListFiles(w, g) : why;
}

// The signature header through a window that ends with it, so that no packed
// data after it comes along in the input's block.
bool ReadSignatureHeader(Input& in, uint8_t* h, uint32_t count) {
  Input window;
  StartInput(window, count);
  bool read = ReadAt(window, 0, h, count);
  in.BytesRead += window.BytesRead;
  if (window.Failed) in.Failed = true;
  return read;
}

}  // namespace

bool ReadSevenZip(Input& in, Listing& l) {
  uint8_t h[kSignatureHeaderBytes];
  uint32_t have = in.Size < kSignatureHeaderBytes ? static_cast<uint32_t>(in.Size) : kSignatureHeaderBytes;
  if (have < sizeof kSignature || !ReadSignatureHeader(in, h, have) || !Matches(h, kSignature, sizeof kSignature))
    return false;
  Walk w{in, l};
  if (have < kSignatureHeaderBytes) {
    Refuse(l, Verdict::kTruncated);
  } else {
    Refuse(l, ReadArchive(w, h));
  }
  return true;
}

}  // namespace kelvora::archive
