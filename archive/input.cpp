// Every byte a reader sees comes through ReadAt: one block held, no byte outside
// the file, and a count of what was asked of the system; or, for bytes already in
// memory, the same bound on a copy. The cursor the readers take their fields with,
// and their one path feeder, are built on it here.
#include "archive.h"
#include "common/services.h"

namespace kelvora::archive {

void StartInput(Input& in, uint64_t size) {
  in.Size = size;
  in.BytesRead = 0;
  in.Failed = false;
  in.BlockAt = 0;
  in.BlockLength = 0;
  in.AheadLeft = kReadAheadBudget;
  in.Memory = nullptr;
}

void StartMemoryInput(Input& in, const uint8_t* bytes, uint64_t size) {
  StartInput(in, size);
  in.Memory = bytes;
}

namespace {

// Fills the block from offset on with what the request still needs and, while the
// budget lasts, what follows it, at most a block and as much as the file holds:
// the headers of a small archive come in a call or two.
bool LoadBlock(Input& in, uint64_t offset, uint32_t needed) {
  uint64_t left = in.Size - offset;
  uint32_t want = needed > kBlockBytes ? kBlockBytes : needed;
  if (left < want) want = static_cast<uint32_t>(left);
  uint32_t ahead = kBlockBytes - want;
  if (ahead > in.AheadLeft) ahead = in.AheadLeft;
  if (ahead > left - want) ahead = static_cast<uint32_t>(left - want);
  want += ahead;
  in.AheadLeft -= ahead;
  uint32_t got = 0;
  in.BytesRead += want;
  if (ReadArchiveBytes(offset, in.Block, want, got) != kOk || got != want) {
    in.Failed = true;
    in.BlockLength = 0;
    return false;
  }
  in.BlockAt = offset;
  in.BlockLength = static_cast<uint16_t>(got);
  return true;
}

}  // namespace

bool ReadAt(Input& in, uint64_t offset, void* into, uint32_t count) {
  if (in.Failed) return false;
  if (!Within(offset, count, in.Size)) return false;
  uint8_t* out = static_cast<uint8_t*>(into);
  if (in.Memory) {
    for (uint32_t i = 0; i < count; ++i) out[i] = in.Memory[offset + i];
    return true;
  }
  while (count > 0) {
    if (offset < in.BlockAt || offset >= in.BlockAt + in.BlockLength) {
      if (!LoadBlock(in, offset, count)) return false;
    }
    uint32_t at = static_cast<uint32_t>(offset - in.BlockAt);
    uint32_t n = in.BlockLength - at;
    if (n > count) n = count;
    for (uint32_t i = 0; i < n; ++i) out[i] = in.Block[at + i];
    out += n;
    offset += n;
    count -= n;
  }
  return true;
}

void FailCursor(Cursor& c, Verdict why) {
  if (c.Failure == Verdict::kIntact) c.Failure = why;
}

bool TakeBytes(Cursor& c, void* into, uint32_t count) {
  if (!Ok(c)) return false;
  if (!Within(c.At, count, c.End)) {
    FailCursor(c, c.Overrun);
    return false;
  }
  if (!ReadAt(*c.In, c.At, into, count)) {
    FailCursor(c, Verdict::kTruncated);
    return false;
  }
  c.At += count;
  return true;
}

uint8_t Take8(Cursor& c) {
  uint8_t b[1] = {0};
  return TakeBytes(c, b, 1) ? b[0] : 0;
}

uint16_t Take16(Cursor& c) {
  uint8_t b[2];
  return TakeBytes(c, b, 2) ? Le16(b) : 0;
}

uint32_t Take32(Cursor& c) {
  uint8_t b[4];
  return TakeBytes(c, b, 4) ? Le32(b) : 0;
}

uint64_t Take64(Cursor& c) {
  uint8_t b[8];
  return TakeBytes(c, b, 8) ? Le64(b) : 0;
}

uint64_t TakeVint(Cursor& c) {
  uint64_t value = 0;
  for (int i = 0; i < 10; ++i) {
    uint8_t b = Take8(c);
    if (!Ok(c)) return 0;
    if (i == 9 && (b & 0x7E)) break;
    value |= static_cast<uint64_t>(b & 0x7F) << (7 * i);
    if (!(b & 0x80)) return value;
  }
  FailCursor(c, Verdict::kDamaged);
  return 0;
}

void Skip(Cursor& c, uint64_t count) {
  if (!Ok(c)) return;
  if (!Within(c.At, count, c.End)) return FailCursor(c, c.Overrun);
  c.At += count;
}

void FeedPath(Cursor& c, uint64_t count, Listing& listing, uint8_t separator, uint8_t& last) {
  uint8_t piece[256];
  last = 0;
  while (count > 0 && Ok(c)) {
    uint32_t n = count < sizeof piece ? static_cast<uint32_t>(count) : sizeof piece;
    if (!TakeBytes(c, piece, n)) return;
    for (uint32_t i = 0; separator != 0 && i < n; ++i)
      if (piece[i] == separator) piece[i] = '/';
    AddPathBytes(listing, piece, n);
    last = piece[n - 1];
    count -= n;
  }
}

void ReadListing(Input& in, Listing& listing) {
  // The formats with a signature at the start first; ZIP is found from its end.
  // LZH, found by its strict first header, goes before ZIP, whose search for an end
  // record would otherwise scan back over every LZH's last 64 KB.
  bool read = ReadRar(in, listing) || ReadArj(in, listing) || ReadSevenZip(in, listing) ||
              ReadLzh(in, listing) || ReadZip(in, listing);
  if (!read) Refuse(listing, Verdict::kFormatNotRead);
  if (in.Failed) {
    listing.State = Verdict::kUnreadable;
  }
}

}  // namespace kelvora::archive
