// What every decoder of packed entry data shares: where its packed bytes come from,
// where its decoded bytes go, the memory it works in, and how it ends. The decoders
// themselves (one file per family: inflate.cpp, lzma.cpp, lzh_decode.cpp, ...) only
// turn packed bytes into decoded ones; checking the decoded bytes against an entry's
// CRC and digest is the sink's business, not theirs.
//
// Leaves out: any heap. A decoder works only in the Workspace its caller hands it,
// of the size its own ...WorkspaceBytes() asked for; the caller takes that memory
// from the platform, so the decoders stay freestanding core code.
// Assumes: packed bytes are hostile. A decoder never reads outside [At, End) of its
// source, never writes outside its workspace, makes progress on every step, and
// stops at the sink's Limit: one byte more is kTooLong, however the data goes on.
#pragma once
#include <stdint.h>

#include "archive.h"

namespace kelvora::archive {

// How a decoding ended. Only kDone means the data decoded to exactly Limit bytes.
enum class DecodeStatus : uint8_t {
  kDone,             // exactly Limit bytes, and the stream ended where its format says
  kDamaged,          // a code or field the format does not allow
  kTooLong,          // the data would go on past Limit
  kTooShort,         // the data ends (its end code, or the packed bytes run out) before Limit
  kWindowTooLarge,   // the parameters ask for more memory than a check may take
  kNotDecoded,       // a method, or a form of one, that no decoder here reads
  kUnreadable,       // the file could not be read
};

// ---- packed bytes: a range of the member, read through Input in pieces ----

inline constexpr uint32_t kPackedPiece = 16384;
struct PackedSource {
  Input* In;
  uint64_t At;    // offset of the next piece to load
  uint64_t End;   // one past the last packed byte
  const uint8_t* Next;   // into Piece: the next byte to hand out
  const uint8_t* Limit;  // one past the last loaded byte
  bool PastEnd;   // a decoder asked for a byte at End or beyond: sticky
  bool Failed;    // a read failed: sticky
  uint8_t Piece[kPackedPiece];
};

// Starts src on [at, at + length) of in; a range past the file's end is read up to
// the end, and then the decoder meets PastEnd (the entry is truncated).
void StartPacked(PackedSource& src, Input& in, uint64_t at, uint64_t length);
// Loads the next piece; false at the end of the range (PastEnd set) or on a failed
// read (Failed set). Called only when Next == Limit.
bool RefillPacked(PackedSource& src);
// The next packed byte; past the end, or after a failed read, 0 with PastEnd or
// Failed set, so that a decoder's loop needs one test after it, not one per byte.
inline uint8_t TakePacked(PackedSource& src) {
  if (src.Next == src.Limit && !RefillPacked(src)) return 0;
  return *src.Next++;
}
// True once the source can give no more bytes.
inline bool IsPackedSpent(const PackedSource& src) { return src.PastEnd || src.Failed; }
// Packed bytes not yet handed out.
inline uint64_t PackedLeft(const PackedSource& src) {
  return (src.End - src.At) + static_cast<uint64_t>(src.Limit - src.Next);
}

// ---- decoded bytes: handed on in runs, in order ----

struct DecodedSink {
  // Takes count decoded bytes; the decoder never hands more than Limit in all.
  void (*Take)(DecodedSink& sink, const uint8_t* bytes, uint32_t count);
  void* Context;      // the sink's own state
  uint64_t Limit;     // the declared size: a decoder stops here
  uint64_t Written;   // bytes handed over so far
};

// Hands count bytes to sink up to its Limit; false when they would pass it (then
// only the bytes up to Limit go; the decoder ends with kTooLong).
inline bool Emit(DecodedSink& sink, const uint8_t* bytes, uint32_t count) {
  uint64_t room = sink.Limit - sink.Written;
  bool fits = count <= room;
  uint32_t n = fits ? count : static_cast<uint32_t>(room);
  if (n > 0) {
    sink.Take(sink, bytes, n);
    sink.Written += n;
  }
  return fits;
}

// ---- memory ----

// The memory a decoder works in: its window and tables, handed over by the caller.
struct Workspace {
  uint8_t* Bytes;
  uint32_t Length;
};
// No check takes more than this for one entry; a method asking more is kWindowTooLarge.
inline constexpr uint32_t kMaxWorkspace = 64u << 20;

}  // namespace kelvora::archive

// ---- LZH (lzh_decode.cpp) and ARJ (arj_decode.cpp) ----
// No method of either format has an end code, so the declared size is the end:
// kDone at exactly Limit bytes with no packed byte left past the last one the data
// needs (writers pad their bits to a byte, no further); symbols a block still
// counts at Limit, or packed bytes beyond, are data going on, kTooLong; packed
// bytes that run out before Limit are kTooShort (a failed read is kUnreadable); a
// code or distance no writer makes is kDamaged.
namespace kelvora::archive {

enum class LzhMethod : uint8_t { kUnknown, kLh0, kLz4, kLh1, kLh4, kLh5, kLh6, kLh7, kLzs, kLz5 };
// The method the five bytes of an LZH header name ("-lh5-"); kUnknown for one not decoded.
LzhMethod LzhMethodOf(const uint8_t* name);
// The workspace each method works in (0: none needed, or a method not decoded).
uint32_t LzhWorkspaceBytes(LzhMethod method);
DecodeStatus DecodeLzh(LzhMethod method, PackedSource& src, DecodedSink& sink, const Workspace& ws);
// ARJ methods 0 to 4, by the header's method byte.
uint32_t ArjWorkspaceBytes(uint8_t method);
DecodeStatus DecodeArj(uint8_t method, PackedSource& src, DecodedSink& sink, const Workspace& ws);

}  // namespace kelvora::archive
