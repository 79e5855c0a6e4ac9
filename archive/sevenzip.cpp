// 7z: the signature header, the next header's place and CRC, then the header
// itself, stored plainly (kHeader) or packed (kEncodedHeader, as 7-Zip writes it by
// default). A packed header is decoded whole into memory of its own, at most
// kMaxPackedHeader, and read from there as a plain one is read from the file.
//
// The header keeps one vector per property (names, sizes, CRCs, bits), each as long
// as a count the file claims, and pairs them by position. Nothing of them is stored:
// a first walk checks the header's syntax and notes where each vector begins, with
// every count held against the bytes left; a second walk reads the vectors side by
// side through cursors of their own.
//
// Where contents are proven, each folder is decoded once and its output cut into
// its streams in order; the folder decoder asks for each stream's sink in turn, and
// that request ends the file at hand and walks on to the next one that has a
// stream, so that nothing is held per stream. Leaves out: additional streams kept
// outside the header, external vectors, and the coders sevenzip_folder.cpp does not
// decode (named in the reason); AES is "encrypted".
#include "archive.h"
#include "content.h"
#include "decode.h"
#include "common/services.h"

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

// As 7-Zip bounds a folder: more coders or streams than this it does not write.
constexpr uint32_t kMaxStreams = 64;

bool Matches(const uint8_t* a, const uint8_t* b, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// Reads a stretch of the header through a small buffer of its own, so that several
// vectors can be read side by side without reloading the input's block for each.
struct Cursor {
  uint64_t At;   // the next byte to load
  uint64_t End;  // the stretch ends here
  uint16_t Have;
  uint16_t Next;
  uint8_t Buffer[256];
};

void Open(Cursor& c, uint64_t at, uint64_t end) {
  c.At = at;
  c.End = end;
  c.Have = 0;
  c.Next = 0;
}

uint64_t Position(const Cursor& c) { return c.At - c.Have + c.Next; }
uint64_t Left(const Cursor& c) { return c.End - Position(c); }

bool Byte(Input& in, Cursor& c, uint8_t& b) {
  if (c.Next == c.Have) {
    if (c.At == c.End) return false;
    uint64_t left = c.End - c.At;
    uint16_t n = left < sizeof c.Buffer ? static_cast<uint16_t>(left) : sizeof c.Buffer;
    if (!ReadAt(in, c.At, c.Buffer, n)) return false;
    c.At += n;
    c.Have = n;
    c.Next = 0;
  }
  b = c.Buffer[c.Next++];
  return true;
}

bool Skip(Cursor& c, uint64_t n) {
  if (n > Left(c)) return false;
  uint64_t inBuffer = c.Have - c.Next;
  if (n <= inBuffer) {
    c.Next = static_cast<uint16_t>(c.Next + n);
    return true;
  }
  c.At += n - inBuffer;
  c.Have = 0;
  c.Next = 0;
  return true;
}

// 7z's number: the first byte's leading ones say how many bytes follow.
bool Number(Input& in, Cursor& c, uint64_t& value) {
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

bool Word32(Input& in, Cursor& c, uint32_t& value) {
  uint8_t b[4];
  for (uint8_t& x : b)
    if (!Byte(in, c, x)) return false;
  value = Le32(b);
  return true;
}

// A vector of bits, the first in the high bit of its first byte; "all defined" has
// no bytes at all.
struct Bits {
  Cursor C;
  bool All;
  uint8_t Current;
  uint8_t Mask;
};

void OpenBits(Bits& b, uint64_t at, uint64_t end, bool all) {
  Open(b.C, at, end);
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
bool SkipBits(Input& in, Cursor& c, uint64_t count, uint64_t& ones) {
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

bool SkipDigests(Input& in, Cursor& c, uint64_t count, Digests& d) {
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
  Cursor Values;
};

void OpenDigests(DigestReader& r, const Digests& d, uint64_t end) {
  r.Present = d.Present;
  if (!d.Present) return;
  OpenBits(r.Defined, d.BitsAt, end, d.All);
  Open(r.Values, d.ValuesAt, end);
}

bool NextDigest(Input& in, DigestReader& r, bool& defined, uint32_t& crc) {
  defined = false;
  if (!r.Present) return true;
  if (!NextBit(in, r.Defined, defined)) return false;
  return !defined || Word32(in, r.Values, crc);
}

// What the first walk learns: where each vector begins and how long it is.
struct Layout {
  uint64_t HeaderAt, HeaderEnd;  // in the input the header is read from
  uint64_t PackedEnd;            // in the file: the packed streams end by here
  bool Encoded;                  // the header read is the packed header's streams
  uint64_t PackStreams;
  uint64_t PackAt;               // in the file: the first packed stream
  uint64_t PackSizesAt;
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

// What both walks read from and report to: the header's bytes (the file's, or
// those the packed header decoded to) and the file the packed streams lie in.
struct Walk {
  Input& In;
  Listing& L;
  Input& File;
};

bool Fail(Walk& w, Verdict why) {
  if (w.In.Failed || w.File.Failed) why = Verdict::kUnreadable;
  Refuse(w.L, why);
  return false;
}

bool Expect(Walk& w, Cursor& c, uint8_t id) {
  uint8_t b;
  if (!Byte(w.In, c, b)) return Fail(w, Verdict::kDamaged);
  return b == id || Fail(w, Verdict::kDamaged);
}

// One folder's coders: how many output streams it has and which of them is the
// folder's output (the one no bind pair takes). Where f is given, the coders as
// the folder decoder takes them: a folder of more coders than it holds has none.
bool ReadFolder(Walk& w, Cursor& c, uint32_t& outputs, uint32_t& main, uint32_t& packed,
                SevenZipFolder* f = nullptr) {
  uint64_t coders;
  if (!Number(w.In, c, coders)) return Fail(w, Verdict::kDamaged);
  if (coders == 0 || coders > kMaxStreams) return Fail(w, Verdict::kFormatNotRead);
  if (f) {
    *f = SevenZipFolder{};
    f->Coders = coders <= kFolderCoders ? static_cast<uint32_t>(coders) : 0;
  }
  uint64_t inputs = 0, outs = 0;
  for (uint64_t i = 0; i < coders; ++i) {
    uint8_t flags;
    if (!Byte(w.In, c, flags)) return Fail(w, Verdict::kDamaged);
    if (flags & 0xC0) return Fail(w, Verdict::kFormatNotRead);  // alternative methods, reserved
    uint8_t id[15];
    uint32_t idLength = flags & 0x0F;
    for (uint32_t k = 0; k < idLength; ++k)
      if (!Byte(w.In, c, id[k])) return Fail(w, Verdict::kDamaged);
    if (idLength == sizeof kAes && Matches(id, kAes, sizeof kAes)) return Fail(w, Verdict::kEncrypted);
    uint64_t in = 1, out = 1;
    if ((flags & 0x10) && (!Number(w.In, c, in) || !Number(w.In, c, out)))
      return Fail(w, Verdict::kDamaged);
    if (in > kMaxStreams || out > kMaxStreams) return Fail(w, Verdict::kFormatNotRead);
    inputs += in;
    outs += out;
    FolderCoder* coder = f && f->Coders != 0 ? &f->Coder[i] : nullptr;
    if (coder) {
      for (uint32_t k = 0; k < idLength; ++k) coder->Id[k] = id[k];
      coder->IdLength = static_cast<uint8_t>(idLength);
      coder->Inputs = static_cast<uint8_t>(in);
      coder->Outputs = static_cast<uint8_t>(out);
    }
    uint64_t properties = 0;
    if ((flags & 0x20) && (!Number(w.In, c, properties) || properties > Left(c)))
      return Fail(w, Verdict::kDamaged);
    uint64_t kept = 0;
    if (coder) {
      // Past five bytes no coder decoded here has its properties: marked as such.
      kept = properties < sizeof coder->Properties ? properties : sizeof coder->Properties;
      coder->PropertiesLength = static_cast<uint8_t>(properties > kept ? kept + 1 : kept);
      for (uint64_t k = 0; k < kept; ++k)
        if (!Byte(w.In, c, coder->Properties[k])) return Fail(w, Verdict::kDamaged);
    }
    if (!Skip(c, properties - kept)) return Fail(w, Verdict::kDamaged);
  }
  if (inputs > kMaxStreams || outs > kMaxStreams) return Fail(w, Verdict::kFormatNotRead);
  if (outs == 0 || inputs < outs) return Fail(w, Verdict::kDamaged);
  bool bound[kMaxStreams] = {};
  for (uint64_t i = 0; i + 1 < outs; ++i) {
    uint64_t in, out;
    if (!Number(w.In, c, in) || !Number(w.In, c, out)) return Fail(w, Verdict::kDamaged);
    if (in >= inputs || out >= outs || bound[out]) return Fail(w, Verdict::kDamaged);
    bound[out] = true;
    if (f && f->Coders != 0 && i < kFolderCoders - 1) {
      f->Bind[i] = FolderBind{static_cast<uint32_t>(in), static_cast<uint32_t>(out)};
      f->Binds = static_cast<uint32_t>(i + 1);
    }
  }
  packed = static_cast<uint32_t>(inputs - (outs - 1));
  if (packed > 1) {
    for (uint32_t i = 0; i < packed; ++i) {
      uint64_t index;
      if (!Number(w.In, c, index)) return Fail(w, Verdict::kDamaged);
      if (index >= inputs) return Fail(w, Verdict::kDamaged);
    }
  }
  outputs = static_cast<uint32_t>(outs);
  main = 0;
  while (bound[main]) ++main;  // outs - 1 distinct pairs leave exactly one free
  return true;
}

bool ReadPackInfo(Walk& w, Cursor& c, Layout& g) {
  uint64_t position, sum = 0;
  if (!Number(w.In, c, position) || !Number(w.In, c, g.PackStreams)) return Fail(w, Verdict::kDamaged);
  if (g.PackStreams > Left(c)) return Fail(w, Verdict::kDamaged);
  if (!Expect(w, c, kSize)) return false;
  g.PackSizesAt = Position(c);
  for (uint64_t i = 0; i < g.PackStreams; ++i) {
    uint64_t size;
    if (!Number(w.In, c, size)) return Fail(w, Verdict::kDamaged);
    if (size > UINT64_MAX - sum) return Fail(w, Verdict::kTruncated);
    sum += size;
  }
  uint8_t id;
  if (!Byte(w.In, c, id)) return Fail(w, Verdict::kDamaged);
  if (id == kCrc) {
    Digests ignored{};
    if (!SkipDigests(w.In, c, g.PackStreams, ignored)) return Fail(w, Verdict::kDamaged);
    if (!Byte(w.In, c, id)) return Fail(w, Verdict::kDamaged);
  }
  if (id != kEnd) return Fail(w, Verdict::kDamaged);
  // The packed streams lie between the signature header and the next header.
  uint64_t room = g.PackedEnd - kSignatureHeaderBytes;
  if (position > room || sum > room - position) return Fail(w, Verdict::kTruncated);
  g.PackAt = kSignatureHeaderBytes + position;
  return true;
}

bool ReadUnpackInfo(Walk& w, Cursor& c, Layout& g) {
  if (!Expect(w, c, kFolder)) return false;
  uint8_t external;
  if (!Number(w.In, c, g.Folders) || !Byte(w.In, c, external)) return Fail(w, Verdict::kDamaged);
  if (external != 0) return Fail(w, Verdict::kFormatNotRead);
  if (g.Folders > Left(c)) return Fail(w, Verdict::kDamaged);
  g.FoldersAt = Position(c);
  uint64_t outputs = 0, packed = 0;
  for (uint64_t i = 0; i < g.Folders; ++i) {
    uint32_t outs, main, packs;
    if (!ReadFolder(w, c, outs, main, packs)) return false;
    outputs += outs;
    packed += packs;
  }
  if (packed != g.PackStreams) return Fail(w, Verdict::kDamaged);
  if (!Expect(w, c, kCodersUnpackSize)) return false;
  g.UnpackSizesAt = Position(c);
  for (uint64_t i = 0; i < outputs; ++i) {
    uint64_t size;
    if (!Number(w.In, c, size)) return Fail(w, Verdict::kDamaged);
  }
  uint8_t id;
  if (!Byte(w.In, c, id)) return Fail(w, Verdict::kDamaged);
  if (id == kCrc) {
    if (!SkipDigests(w.In, c, g.Folders, g.FolderDigests)) return Fail(w, Verdict::kDamaged);
    if (!Byte(w.In, c, id)) return Fail(w, Verdict::kDamaged);
  }
  return id == kEnd || Fail(w, Verdict::kDamaged);
}

bool ReadSubStreamsInfo(Walk& w, Cursor& c, Layout& g) {
  uint8_t id;
  if (!Byte(w.In, c, id)) return Fail(w, Verdict::kDamaged);
  uint64_t extraSizes = 0;  // sizes written: all but the last of each folder
  g.Streams = 0;
  if (id == kNumUnpackStream) {
    g.HaveStreamCounts = true;
    g.StreamCountsAt = Position(c);
    for (uint64_t i = 0; i < g.Folders; ++i) {
      uint64_t n;
      if (!Number(w.In, c, n)) return Fail(w, Verdict::kDamaged);
      // Each stream past a folder's first takes a size of at least a byte.
      if (n > Left(c) + 1 || n > UINT64_MAX - g.Streams) return Fail(w, Verdict::kDamaged);
      g.Streams += n;
      if (n > 0) extraSizes += n - 1;
    }
    if (!Byte(w.In, c, id)) return Fail(w, Verdict::kDamaged);
  } else {
    g.Streams = g.Folders;
  }
  if (id == kSize) {
    g.HaveStreamSizes = true;
    g.StreamSizesAt = Position(c);
    if (extraSizes > Left(c)) return Fail(w, Verdict::kDamaged);
    for (uint64_t i = 0; i < extraSizes; ++i) {
      uint64_t size;
      if (!Number(w.In, c, size)) return Fail(w, Verdict::kDamaged);
    }
    if (!Byte(w.In, c, id)) return Fail(w, Verdict::kDamaged);
  } else if (extraSizes > 0) {
    return Fail(w, Verdict::kDamaged);
  }
  if (id == kCrc) {
    // The streams whose CRC is not their folder's: every stream of a folder that
    // holds other than one, or whose folder has no CRC.
    Cursor counts;
    Open(counts, g.StreamCountsAt, g.HeaderEnd);
    DigestReader folders;
    OpenDigests(folders, g.FolderDigests, g.HeaderEnd);
    uint64_t unknown = 0;
    for (uint64_t i = 0; i < g.Folders; ++i) {
      uint64_t n = 1;
      bool defined;
      uint32_t crc;
      if ((g.HaveStreamCounts && !Number(w.In, counts, n)) || !NextDigest(w.In, folders, defined, crc))
        return Fail(w, Verdict::kDamaged);
      if (n != 1 || !defined) unknown += n;
    }
    if (!SkipDigests(w.In, c, unknown, g.StreamDigests)) return Fail(w, Verdict::kDamaged);
    if (!Byte(w.In, c, id)) return Fail(w, Verdict::kDamaged);
  }
  return id == kEnd || Fail(w, Verdict::kDamaged);
}

bool ReadStreamsInfo(Walk& w, Cursor& c, Layout& g) {
  uint8_t id;
  if (!Byte(w.In, c, id)) return Fail(w, Verdict::kDamaged);
  if (id == kPackInfo) {
    if (!ReadPackInfo(w, c, g)) return false;
    if (!Byte(w.In, c, id)) return Fail(w, Verdict::kDamaged);
  }
  if (id == kUnpackInfo) {
    if (!ReadUnpackInfo(w, c, g)) return false;
    if (!Byte(w.In, c, id)) return Fail(w, Verdict::kDamaged);
  } else if (g.PackStreams != 0) {
    return Fail(w, Verdict::kDamaged);
  }
  g.Streams = g.Folders;
  if (id == kSubStreamsInfo) {
    if (!ReadSubStreamsInfo(w, c, g)) return false;
    if (!Byte(w.In, c, id)) return Fail(w, Verdict::kDamaged);
  }
  return id == kEnd || Fail(w, Verdict::kDamaged);
}

// A property of a value for each file where its defined bits say so (times,
// attributes); where given, at notes where its bits and values lie, which for
// values of 4 bytes is the form of a vector of digests.
bool SkipValues(Walk& w, Cursor& p, uint64_t files, uint32_t bytesEach, Digests* at = nullptr) {
  uint8_t all, external;
  uint64_t defined = files;
  if (!Byte(w.In, p, all)) return Fail(w, Verdict::kDamaged);
  uint64_t bitsAt = Position(p);
  if ((!all && !SkipBits(w.In, p, files, defined)) || !Byte(w.In, p, external))
    return Fail(w, Verdict::kDamaged);
  if (external != 0) return Fail(w, Verdict::kFormatNotRead);
  if (at) *at = Digests{true, all != 0, bitsAt, Position(p)};
  if (defined > Left(p) / bytesEach || !Skip(p, defined * bytesEach)) return Fail(w, Verdict::kDamaged);
  return true;
}

// Padding: zeros, and nothing else.
bool SkipPadding(Walk& w, Cursor& p) {
  uint8_t b;
  while (Left(p) != 0)
    if (!Byte(w.In, p, b) || b != 0) return Fail(w, Verdict::kDamaged);
  return true;
}

bool ReadFilesInfo(Walk& w, Cursor& c, Layout& g) {
  if (!Number(w.In, c, g.Files)) return Fail(w, Verdict::kDamaged);
  for (;;) {
    uint64_t type, size;
    if (!Number(w.In, c, type)) return Fail(w, Verdict::kDamaged);
    if (type == kEnd) break;
    if (!Number(w.In, c, size) || size > Left(c)) return Fail(w, Verdict::kDamaged);
    uint64_t at = Position(c), end = at + size;
    Cursor p;
    Open(p, at, end);
    uint64_t ones = 0;
    switch (type) {
      case kEmptyStream:
        if (g.HaveEmptyStreams || !SkipBits(w.In, p, g.Files, ones)) return Fail(w, Verdict::kDamaged);
        g.HaveEmptyStreams = true;
        g.EmptyStreamsAt = at;
        g.EmptyStreams = ones;
        break;
      case kEmptyFile:
        if (!g.HaveEmptyStreams || g.HaveEmptyFiles || !SkipBits(w.In, p, g.EmptyStreams, ones))
          return Fail(w, Verdict::kDamaged);
        g.HaveEmptyFiles = true;
        g.EmptyFilesAt = at;
        break;
      case kAnti:
        // An item that deletes a file on update is no file the archive holds.
        if (!g.HaveEmptyStreams || !SkipBits(w.In, p, g.EmptyStreams, ones)) return Fail(w, Verdict::kDamaged);
        if (ones != 0) return Fail(w, Verdict::kFormatNotRead);
        break;
      case kNames: {
        uint8_t external;
        if (g.NamesAt != 0 || !Byte(w.In, p, external)) return Fail(w, Verdict::kDamaged);
        if (external != 0) return Fail(w, Verdict::kFormatNotRead);
        g.NamesAt = at + 1;
        g.NamesEnd = end;
        break;
      }
      case kCTime:
      case kATime:
      case kMTime:
        if (!SkipValues(w, p, g.Files, 8)) return false;
        break;  // nothing the listing holds
      case kWinAttributes:
        if (g.Attributes.Present) return Fail(w, Verdict::kDamaged);
        if (!SkipValues(w, p, g.Files, 4, &g.Attributes)) return false;
        break;
      case kDummy:
        if (!SkipPadding(w, p)) return false;
        break;
      default:
        return Fail(w, Verdict::kFormatNotRead);
    }
    // Each property holds exactly what it says, as 7-Zip requires: one that holds
    // more is an archive 7-Zip cannot open. The names are held to theirs as they
    // are listed.
    if (type != kNames && Left(p) != 0) return Fail(w, Verdict::kDamaged);
    if (!Skip(c, size)) return Fail(w, Verdict::kDamaged);
  }
  // Every file has a name of one character and its end at least.
  if (g.Files > 0 && (g.NamesAt == 0 || g.Files > (g.NamesEnd - g.NamesAt) / 4))
    return Fail(w, Verdict::kDamaged);
  if (g.Files - g.EmptyStreams != g.Streams) return Fail(w, Verdict::kDamaged);
  return true;
}

// The header's first walk; a packed header (where packed is allowed) gives the
// streams it is packed in, g.Encoded set. With a key among their coders, the
// header is encrypted.
bool ReadLayout(Walk& w, Layout& g, bool packed) {
  Cursor c;
  Open(c, g.HeaderAt, g.HeaderEnd);
  uint8_t id;
  if (!Byte(w.In, c, id)) return Fail(w, Verdict::kDamaged);
  if (id == kEncodedHeader) {
    // 7-Zip packs a header once: one packed inside another is a form not read.
    if (!packed) return Fail(w, Verdict::kFormatNotRead);
    if (!ReadStreamsInfo(w, c, g)) return false;
    if (Left(c) != 0) return Fail(w, Verdict::kDamaged);
    g.Encoded = true;
    return true;
  }
  if (id != kHeader) return Fail(w, Verdict::kDamaged);
  if (!Byte(w.In, c, id)) return Fail(w, Verdict::kDamaged);
  if (id == kArchiveProperties) {
    for (;;) {
      uint64_t type, size;
      if (!Number(w.In, c, type)) return Fail(w, Verdict::kDamaged);
      if (type == 0) break;
      if (!Number(w.In, c, size) || !Skip(c, size)) return Fail(w, Verdict::kDamaged);
    }
    if (!Byte(w.In, c, id)) return Fail(w, Verdict::kDamaged);
  }
  if (id == kAdditionalStreamsInfo) return Fail(w, Verdict::kFormatNotRead);
  if (id == kMainStreamsInfo) {
    if (!ReadStreamsInfo(w, c, g)) return false;
    if (!Byte(w.In, c, id)) return Fail(w, Verdict::kDamaged);
  }
  if (id == kFilesInfo) {
    if (!ReadFilesInfo(w, c, g)) return false;
    if (!Byte(w.In, c, id)) return Fail(w, Verdict::kDamaged);
  } else if (g.Streams != 0) {
    return Fail(w, Verdict::kDamaged);
  }
  if (id != kEnd || Left(c) != 0) return Fail(w, Verdict::kDamaged);
  return true;
}

// The unpacked streams in order, each with its size and CRC, read from the
// folders' vectors side by side.
struct Streams {
  Cursor Folders, UnpackSizes, Counts, Sizes, PackSizes;
  uint64_t PackAt;           // in the file: the next folder's packed stream
  SevenZipFolder Folder;     // the folder at hand, as its decoder takes it
  DigestReader FolderDigests, StreamDigests;
  bool HaveCounts;
  uint64_t FoldersLeft;
  uint64_t InFolder, Taken;  // streams in the folder at hand, and taken of them
  uint64_t Remaining;        // of the folder's size
  bool FolderDefined;
  uint32_t FolderCrc;
};

void OpenStreams(Streams& s, const Layout& g) {
  Open(s.Folders, g.FoldersAt, g.HeaderEnd);
  Open(s.UnpackSizes, g.UnpackSizesAt, g.HeaderEnd);
  Open(s.Counts, g.StreamCountsAt, g.HeaderEnd);
  Open(s.Sizes, g.StreamSizesAt, g.HeaderEnd);
  Open(s.PackSizes, g.PackSizesAt, g.HeaderEnd);
  s.PackAt = g.PackAt;
  OpenDigests(s.FolderDigests, g.FolderDigests, g.HeaderEnd);
  OpenDigests(s.StreamDigests, g.StreamDigests, g.HeaderEnd);
  s.HaveCounts = g.HaveStreamCounts;
  s.FoldersLeft = g.Folders;
  s.InFolder = 0;
  s.Taken = 0;
}

bool NextFolder(Walk& w, Streams& s) {
  if (s.FoldersLeft == 0) return Fail(w, Verdict::kDamaged);
  --s.FoldersLeft;
  uint32_t outputs, main, packed;
  SevenZipFolder& f = s.Folder;
  if (!ReadFolder(w, s.Folders, outputs, main, packed, &f)) return false;
  // Each coder's first out stream gives its size; the folder's output is main's.
  uint32_t coder = 0, firstOut = 0;
  for (uint32_t i = 0; i < outputs; ++i) {
    uint64_t size;
    if (!Number(w.In, s.UnpackSizes, size)) return Fail(w, Verdict::kDamaged);
    if (i == main) s.Remaining = size;
    if (coder < f.Coders) {
      if (i == firstOut) f.Coder[coder].UnpackSize = size;
      if (i + 1 == firstOut + f.Coder[coder].Outputs) {
        firstOut = i + 1;
        ++coder;
      }
    }
  }
  // The folder's packed streams follow each other, the first at PackAt.
  f.PackedAt = s.PackAt;
  uint64_t packedBytes = 0;
  for (uint32_t i = 0; i < packed; ++i) {
    uint64_t size;
    if (!Number(w.In, s.PackSizes, size)) return Fail(w, Verdict::kDamaged);
    if (i == 0) f.PackedLength = size;
    s.PackAt += size;  // their sum was held to the file's room
    packedBytes += size;
  }
  // The copy coder's output is its packed stream, and no coder makes data of no
  // packed bytes: sizes that say otherwise contradict each other.
  bool copy = f.Coders == 1 && f.Coder[0].IdLength == 1 && f.Coder[0].Id[0] == 0x00;
  if ((copy && packed == 1 && f.PackedLength != s.Remaining) || (s.Remaining > 0 && packedBytes == 0))
    return Fail(w, Verdict::kDamaged);
  s.InFolder = 1;
  if (s.HaveCounts && !Number(w.In, s.Counts, s.InFolder)) return Fail(w, Verdict::kDamaged);
  s.Taken = 0;
  return NextDigest(w.In, s.FolderDigests, s.FolderDefined, s.FolderCrc) || Fail(w, Verdict::kDamaged);
}

bool NextStream(Walk& w, Streams& s, uint64_t& size, bool& defined, uint32_t& crc) {
  while (s.Taken == s.InFolder)
    if (!NextFolder(w, s)) return false;
  bool last = s.Taken + 1 == s.InFolder;
  size = s.Remaining;
  if (!last && !Number(w.In, s.Sizes, size)) return Fail(w, Verdict::kDamaged);
  if (size > s.Remaining) return Fail(w, Verdict::kDamaged);
  s.Remaining -= size;
  if (s.InFolder == 1 && s.FolderDefined) {
    defined = true;
    crc = s.FolderCrc;
  } else if (!NextDigest(w.In, s.StreamDigests, defined, crc)) {
    return Fail(w, Verdict::kDamaged);
  }
  ++s.Taken;
  return true;
}

// One name, UTF-16LE up to its terminating 0, handed to the listing as UTF-8 in
// pieces. A lone surrogate has no UTF-8 form: such a name is not read.
bool ReadName(Walk& w, Cursor& c, uint8_t& lastByte) {
  uint8_t out[64];
  uint32_t n = 0;
  uint64_t units = 0;
  for (;;) {
    uint8_t lo, hi;
    if (!Byte(w.In, c, lo) || !Byte(w.In, c, hi)) return Fail(w, Verdict::kDamaged);
    uint32_t u = lo | (hi << 8);
    if (u == 0) break;
    ++units;
    if (u >= 0xDC00 && u <= 0xDFFF) return Fail(w, Verdict::kDamaged);
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (!Byte(w.In, c, lo) || !Byte(w.In, c, hi)) return Fail(w, Verdict::kDamaged);
      uint32_t low = lo | (hi << 8);
      if (low < 0xDC00 || low > 0xDFFF) return Fail(w, Verdict::kDamaged);
      u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
    }
    if (n + 4 > sizeof out) {
      AddPathBytes(w.L, out, n);
      n = 0;
    }
    if (u < 0x80) {
      out[n++] = static_cast<uint8_t>(u);
    } else if (u < 0x800) {
      out[n++] = static_cast<uint8_t>(0xC0 | (u >> 6));
      out[n++] = static_cast<uint8_t>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
      out[n++] = static_cast<uint8_t>(0xE0 | (u >> 12));
      out[n++] = static_cast<uint8_t>(0x80 | ((u >> 6) & 0x3F));
      out[n++] = static_cast<uint8_t>(0x80 | (u & 0x3F));
    } else {
      out[n++] = static_cast<uint8_t>(0xF0 | (u >> 18));
      out[n++] = static_cast<uint8_t>(0x80 | ((u >> 12) & 0x3F));
      out[n++] = static_cast<uint8_t>(0x80 | ((u >> 6) & 0x3F));
      out[n++] = static_cast<uint8_t>(0x80 | (u & 0x3F));
    }
    lastByte = out[n - 1];
  }
  if (units == 0) return Fail(w, Verdict::kDamaged);
  AddPathBytes(w.L, out, n);
  return true;
}

// FILE_ATTRIBUTE_DIRECTORY, or with 7-Zip's Unix extension (0x8000) a mode of
// S_IFDIR in the high half.
bool MarkedDirectory(uint32_t attributes) {
  if (attributes & 0x10) return true;
  return (attributes & 0x8000) && ((attributes >> 16) & 0170000) == 0040000;
}

// The second walk: each file with its name and, unless its stream is empty, the
// next stream's size and CRC. Directories are no entries. The walk stops at each
// file that has a stream, its entry begun, for the caller to end: in a listing
// that proves contents, once the folder decoder has handed over its bytes.
struct FileWalk {
  Bits EmptyStreams, EmptyFiles;
  Cursor Names;
  Streams S;
  DigestReader Attributes;
  bool HaveEmptyStreams, HaveEmptyFiles;
  uint64_t FilesLeft;
  // The file at hand, that has a stream.
  uint64_t Size;
  bool Defined;
  uint32_t Crc;
  bool Marked;
};

void OpenFiles(FileWalk& f, const Layout& g) {
  OpenBits(f.EmptyStreams, g.EmptyStreamsAt, g.HeaderEnd, false);
  OpenBits(f.EmptyFiles, g.EmptyFilesAt, g.HeaderEnd, false);
  Open(f.Names, g.NamesAt, g.NamesEnd);
  OpenStreams(f.S, g);
  OpenDigests(f.Attributes, g.Attributes, g.HeaderEnd);
  f.HaveEmptyStreams = g.HaveEmptyStreams;
  f.HaveEmptyFiles = g.HaveEmptyFiles;
  f.FilesLeft = g.Files;
}

// An empty file's data is no bytes; where contents are proven, its digest is theirs.
void EndEmptyFile(Walk& w) {
  if (w.L.ProvesContents) {
    ContentSink none;
    StartContent(none, w.L.Key, CheckKind::kNone, 0);
    FinishContent(none, w.L.EntryData);
    w.L.EntryDecoded = true;
  }
  EndEntry(w.L, 0, 0, CheckKind::kCrc32);
}

enum class Step : uint8_t { kStreamFile, kEnd, kFailed };

Step Failed(Walk& w, Verdict why) {
  Fail(w, why);
  return Step::kFailed;
}

// Lists the files without a stream up to the next file that has one, and begins it.
Step NextStreamFile(Walk& w, FileWalk& f) {
  while (f.FilesLeft > 0) {
    --f.FilesLeft;
    bool empty = false, emptyFile = false;
    if (f.HaveEmptyStreams && !NextBit(w.In, f.EmptyStreams, empty)) return Failed(w, Verdict::kDamaged);
    if (empty && f.HaveEmptyFiles && !NextBit(w.In, f.EmptyFiles, emptyFile))
      return Failed(w, Verdict::kDamaged);
    BeginEntry(w.L);
    uint8_t lastByte = 0;
    if (!ReadName(w, f.Names, lastByte)) return Step::kFailed;
    f.Size = 0;
    f.Defined = true;
    f.Crc = 0;
    if (!empty && !NextStream(w, f.S, f.Size, f.Defined, f.Crc)) return Step::kFailed;
    bool hasAttributes;
    uint32_t attributes = 0;
    if (!NextDigest(w.In, f.Attributes, hasAttributes, attributes)) return Failed(w, Verdict::kDamaged);
    f.Marked = hasAttributes && MarkedDirectory(attributes);
    if (!empty) return Step::kStreamFile;
    if (!emptyFile) continue;  // a directory
    // The format's own mark says file, the attributes directory: extractors differ.
    if (f.Marked) return Failed(w, Verdict::kDamaged);
    EndEmptyFile(w);
  }
  if (Left(f.Names) != 0) return Failed(w, Verdict::kDamaged);
  return Step::kEnd;
}

// Ends the file at hand, that has a stream.
void EndStreamFile(Walk& w, FileWalk& f) {
  if (f.Marked) {
    w.L.EntryDecoded = false;  // no entry takes the digest
    return TakeDirectory(w.L, f.Size, 0, f.Defined ? f.Crc : 0);
  }
  if (!f.Defined) return (void)Fail(w, Verdict::kNoCheck);
  EndEntry(w.L, f.Size, f.Crc, CheckKind::kCrc32);
}

// What a decoder's status makes of the listing.
Verdict VerdictOfStatus(DecodeStatus s) {
  switch (s) {
    case DecodeStatus::kDone: return Verdict::kIntact;
    case DecodeStatus::kTooLong: return Verdict::kLongerThanSays;
    case DecodeStatus::kTooShort: return Verdict::kShorterThanSays;
    case DecodeStatus::kWindowTooLarge: return Verdict::kWindowTooLarge;
    case DecodeStatus::kNotDecoded: return Verdict::kMethodNotDecoded;
    case DecodeStatus::kUnreadable: return Verdict::kUnreadable;
    default: return Verdict::kFailsCheck;
  }
}

// The methods of 7z that no decoder here reads, by their ids, for the reason.
struct MethodName {
  uint8_t Id[4];
  uint8_t IdLength;
  char Name[10];
};
constexpr MethodName kMethodNames[] = {
    {{0x03, 0x03, 0x01, 0x1B}, 4, "BCJ2"},  {{0x03, 0x04, 0x01}, 3, "PPMd"},
    {{0x04, 0x02, 0x02}, 3, "BZip2"},       {{0x04, 0x01, 0x08}, 3, "Deflate"},
    {{0x04, 0x01, 0x09}, 3, "Deflate64"},   {{0x03, 0x03, 0x02, 0x05}, 4, "PPC"},
    {{0x03, 0x03, 0x04, 0x01}, 4, "IA64"},  {{0x03, 0x03, 0x05, 0x01}, 4, "ARM"},
    {{0x03, 0x03, 0x07, 0x01}, 4, "ARMT"},  {{0x03, 0x03, 0x08, 0x05}, 4, "SPARC"},
    {{0x0A}, 1, "ARM64"},                   {{0x0B}, 1, "RISCV"},
    {{0x02, 0x03, 0x02}, 3, "Swap2"},       {{0x02, 0x03, 0x04}, 3, "Swap4"},
};

// Refuses the listing for a folder no decoder here reads, naming the first of its
// coders that 7-Zip names and no decoder takes; a coder 7-Zip does not name either
// is named by its id in hex.
void RefuseNotDecoded(Listing& l, const SevenZipFolder& f) {
  l.MethodLength = 0;
  for (uint32_t i = 0; i < f.Coders && l.MethodLength == 0; ++i) {
    const FolderCoder& c = f.Coder[i];
    for (const MethodName& m : kMethodNames) {
      if (c.IdLength != m.IdLength || !Matches(c.Id, m.Id, m.IdLength)) continue;
      for (const char* p = m.Name; *p; ++p) l.Method[l.MethodLength++] = *p;
      break;
    }
  }
  for (uint32_t i = 0; i < f.Coders && l.MethodLength == 0; ++i) {
    const FolderCoder& c = f.Coder[i];
    static constexpr uint8_t kDecoded[][4] = {{0x00}, {0x03, 0x01, 0x01}, {0x21}, {0x03, 0x03, 0x01, 0x03}, {0x03}};
    static constexpr uint8_t kDecodedLength[] = {1, 3, 1, 4, 1};
    bool decoded = c.IdLength == 0;
    for (uint32_t k = 0; k < 5; ++k)
      decoded = decoded || (c.IdLength == kDecodedLength[k] && Matches(c.Id, kDecoded[k], c.IdLength));
    if (decoded) continue;
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (uint32_t k = 0; k < c.IdLength && l.MethodLength + 2u <= sizeof l.Method; ++k) {
      l.Method[l.MethodLength++] = kHex[c.Id[k] >> 4];
      l.Method[l.MethodLength++] = kHex[c.Id[k] & 15];
    }
  }
  Refuse(l, Verdict::kMethodNotDecoded);
}

// Decodes folder from the file into the sinks entries hands over; false, the
// listing refused with the reason, unless every sink got exactly its bytes. A
// packed header that does not decode to what it says is a damaged header.
bool DecodeFolder(Walk& w, const SevenZipFolder& folder, FolderEntries& entries, bool header = false) {
  DecodeStatus status;
  uint32_t need = SevenZipFolderWorkspaceBytes(folder, status);
  Workspace ws{nullptr, 0};
  if (status == DecodeStatus::kDone) {
    // A system that cannot give the window cannot have the folder checked.
    if (TakeWorkspace(need, ws.Bytes, kDecoderSlot) != kOk) status = DecodeStatus::kWindowTooLarge;
    ws.Length = need;
  }
  if (status == DecodeStatus::kDone) status = DecodeSevenZipFolder(w.File, folder, entries, ws);
  if (w.File.Failed) status = DecodeStatus::kUnreadable;
  if (status == DecodeStatus::kNotDecoded) RefuseNotDecoded(w.L, folder);
  if (header && (status == DecodeStatus::kDamaged || status == DecodeStatus::kTooLong ||
                 status == DecodeStatus::kTooShort))
    Refuse(w.L, Verdict::kDamaged);
  if (status != DecodeStatus::kDone) Refuse(w.L, VerdictOfStatus(status));
  return status == DecodeStatus::kDone && IsIntact(w.L);
}

// The entries of one folder being decoded: each call of Next ends the entry at
// hand, its bytes all come, and begins the next file that has a stream, so that
// nothing is kept per stream whatever the header claims.
struct FolderProof {
  FolderEntries Entries;
  Walk* W;
  FileWalk* Files;
  uint64_t Left;  // streams of the folder not yet begun
  bool Open;      // an entry begun and not ended
  ContentSink Content;
};

DecodedSink* NextProvenEntry(FolderEntries& entries) {
  FolderProof& p = *static_cast<FolderProof*>(entries.Context);
  Walk& w = *p.W;
  if (p.Open) {
    p.Open = false;
    if (p.Files->Defined && ContentCheck(p.Content) != p.Files->Crc) {
      Refuse(w.L, Verdict::kFailsCheck);
      return nullptr;
    }
    FinishContent(p.Content, w.L.EntryData);
    w.L.EntryDecoded = true;
    EndStreamFile(w, *p.Files);
  }
  if (p.Left == 0 || !IsIntact(w.L)) return nullptr;
  --p.Left;
  if (NextStreamFile(w, *p.Files) != Step::kStreamFile) {
    Fail(w, Verdict::kDamaged);  // fewer files than streams: the header was checked for it
    return nullptr;
  }
  StartContent(p.Content, w.L.Key, CheckKind::kCrc32, p.Files->Size);
  p.Open = true;
  return &p.Content.Sink;
}

// Proves each folder's streams by decoding the folder once, then lists the files
// after the last stream.
void ProveFiles(Walk& w, FileWalk& f, const Layout& g) {
  static FolderProof p;
  p.Entries.Next = NextProvenEntry;
  p.Entries.Context = &p;
  p.W = &w;
  p.Files = &f;
  for (uint64_t i = 0; i < g.Folders; ++i) {
    if (!NextFolder(w, f.S)) return;
    if (f.S.InFolder == 0) continue;  // bytes that are no file's: nothing to prove
    p.Left = f.S.InFolder;
    p.Open = false;
    f.S.Taken = 0;
    if (!DecodeFolder(w, f.S.Folder, p.Entries)) return;
  }
  for (;;) {
    Step step = NextStreamFile(w, f);
    if (step != Step::kStreamFile) return;
    EndStreamFile(w, f);  // not reached: every stream was taken above
  }
}

void ListFiles(Walk& w, const Layout& g) {
  static FileWalk f;
  OpenFiles(f, g);
  if (w.L.ProvesContents) return ProveFiles(w, f, g);
  for (;;) {
    Step step = NextStreamFile(w, f);
    if (step != Step::kStreamFile) return;
    EndStreamFile(w, f);
  }
}

// A packed header is decoded whole into memory of its own and read from there. It
// holds the names, sizes, times and attributes of the files: 16 MiB lists some
// 100,000 files of long names, more than a listing has room for
// (kMaxCheckedEntries), so a larger one is refused as too large to check.
constexpr uint64_t kMaxPackedHeader = 16u << 20;

struct HeaderSink {
  DecodedSink Sink;
  uint8_t* At;
  uint32_t Crc;
  bool Given;
};

void TakeHeaderBytes(DecodedSink& sink, const uint8_t* bytes, uint32_t count) {
  HeaderSink& h = *static_cast<HeaderSink*>(sink.Context);
  for (uint32_t i = 0; i < count; ++i) h.At[sink.Written + i] = bytes[i];
  h.Crc = Crc32(h.Crc, bytes, count);
}

DecodedSink* NextHeaderSink(FolderEntries& entries) {
  HeaderSink& h = *static_cast<HeaderSink*>(entries.Context);
  if (h.Given) return nullptr;
  h.Given = true;
  return &h.Sink;
}

// Decodes the header the packed header's streams describe: one folder of one
// stream, with its CRC. bytes and size give it, in the header slot's memory.
bool UnpackHeader(Walk& w, const Layout& g, uint8_t*& bytes, uint64_t& size) {
  if (g.Folders != 1 || g.Streams != 1) return Fail(w, Verdict::kFormatNotRead);
  static Streams s;
  OpenStreams(s, g);
  bool defined;
  uint32_t crc;
  if (!NextStream(w, s, size, defined, crc)) return false;
  if (!defined) return Fail(w, Verdict::kNoCheck);
  if (size == 0) return Fail(w, Verdict::kDamaged);
  if (size > kMaxPackedHeader) return Fail(w, Verdict::kWindowTooLarge);
  if (TakeWorkspace(static_cast<uint32_t>(size), bytes, kHeaderSlot) != kOk)
    return Fail(w, Verdict::kWindowTooLarge);
  HeaderSink h{};
  h.Sink.Take = TakeHeaderBytes;
  h.Sink.Context = &h;
  h.Sink.Limit = size;
  h.At = bytes;
  FolderEntries entries{NextHeaderSink, &h};
  // The header's folder is no entry: a listing that proves nothing decodes it too.
  if (!DecodeFolder(w, s.Folder, entries, true)) return false;
  return h.Crc == crc || Fail(w, Verdict::kDamaged);
}

// The next header's CRC, over its bytes as they lie in the file.
bool HeaderCrc(Input& in, uint64_t at, uint64_t size, uint32_t& crc) {
  crc = 0;
  uint8_t chunk[512];
  while (size > 0) {
    uint32_t n = size < sizeof chunk ? static_cast<uint32_t>(size) : sizeof chunk;
    if (!ReadAt(in, at, chunk, n)) return false;
    crc = Crc32(crc, chunk, n);
    at += n;
    size -= n;
  }
  return true;
}

// After the signature: the start header's CRC, the next header's place, which
// must end the archive, and its CRC; then the header's two walks.
void ReadArchive(Walk& w, const uint8_t* h) {
  if (h[6] != 0) return (void)Fail(w, Verdict::kFormatNotRead);  // a major version not known
  if (Crc32(0, h + 12, 20) != Le32(h + 8)) return (void)Fail(w, Verdict::kDamaged);
  uint64_t offset = Le64(h + 12), size = Le64(h + 20);
  uint64_t room = w.In.Size - kSignatureHeaderBytes;
  if (offset > room || size > room - offset) return (void)Fail(w, Verdict::kTruncated);
  if (offset + size < room) return (void)Fail(w, Verdict::kTrailingData);
  if (size == 0) {
    // An empty archive has no header, and nothing before it.
    if (offset != 0) Fail(w, Verdict::kDamaged);
    return;
  }
  static Layout g;
  g = Layout{};
  g.HeaderAt = kSignatureHeaderBytes + offset;
  g.HeaderEnd = g.HeaderAt + size;
  g.PackedEnd = g.HeaderAt;
  uint32_t crc;
  if (!HeaderCrc(w.In, g.HeaderAt, size, crc)) return (void)Fail(w, Verdict::kUnreadable);
  if (crc != Le32(h + 28)) return (void)Fail(w, Verdict::kDamaged);
  if (!ReadLayout(w, g, true)) return;
  if (!g.Encoded) return ListFiles(w, g);
  uint8_t* bytes;
  uint64_t unpacked;
  if (!UnpackHeader(w, g, bytes, unpacked)) return;
  static Input header;
  StartMemoryInput(header, bytes, unpacked);
  Walk inner{header, w.L, w.File};
  static Layout u;
  u = Layout{};
  u.HeaderAt = 0;
  u.HeaderEnd = unpacked;
  u.PackedEnd = g.HeaderAt;  // the header's own packed stream lies in that room too
  if (ReadLayout(inner, u, false)) ListFiles(inner, u);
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
  Walk w{in, l, in};
  if (have < kSignatureHeaderBytes) {
    Fail(w, Verdict::kTruncated);
  } else {
    ReadArchive(w, h);
  }
  return true;
}

}  // namespace kelvora::archive
