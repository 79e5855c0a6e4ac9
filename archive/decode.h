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

// Eight bytes at p as a little-endian word, in one load where the machine allows.
inline uint64_t LoadLe64(const uint8_t* p) {
  uint64_t v;
  __builtin_memcpy(&v, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;
}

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

// Called with the count of each piece of packed bytes read, where set: how a long
// check shows its progress. Set by whoever runs the checks; null otherwise.
using ProgressHook = void (*)(uint32_t bytes);
extern ProgressHook PackedProgress;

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

// ---- LZMA and LZMA2 (lzma.cpp) ----

// LZMA's properties: literal context bits, literal position bits, position bits,
// and the dictionary size.
struct LzmaProperties {
  uint8_t Lc, Lp, Pb;
  uint32_t Dictionary;
};
// The five property bytes of a 7z coder or ZIP method 14: (pb * 5 + lp) * 9 + lc,
// then the dictionary size; false when the first byte is out of range.
bool ParseLzmaProperties(const uint8_t bytes[5], LzmaProperties& props);
// The workspace DecodeLzma needs for a stream declared to be limit bytes: its
// models and a window of the dictionary, capped by limit; 0 when that window is
// over kMaxWorkspace (kWindowTooLarge) or a field is out of range (kDamaged). The
// models add at most 6 MiB on top.
uint32_t LzmaWorkspaceBytes(const LzmaProperties& props, uint64_t limit);
// Decodes to exactly sink.Limit bytes; the end marker may follow them or not. A
// marker before Limit is kTooShort; a symbol after it, or packed bytes left after
// the stream's end, kTooLong.
DecodeStatus DecodeLzma(PackedSource& src, DecodedSink& sink, Workspace ws,
                        const LzmaProperties& props);
// ZIP method 14's data opens with two version bytes, the length of the properties
// (always 5) and the properties: reads them from src, before DecodeLzma.
DecodeStatus ReadZipLzmaHeader(PackedSource& src, LzmaProperties& props);

// LZMA2's one property byte, its dictionary size; false over 40.
bool ParseLzma2Dictionary(uint8_t byte, uint32_t& dictionary);
// As LzmaWorkspaceBytes, for LZMA2 with that dictionary.
uint32_t Lzma2WorkspaceBytes(uint32_t dictionary, uint64_t limit);
// Decodes a chain of LZMA2 chunks up to its end byte, to exactly sink.Limit bytes;
// a chunk that would pass Limit is kTooLong, one whose packed size is not what it
// decodes from kDamaged.
DecodeStatus DecodeLzma2(PackedSource& src, DecodedSink& sink, Workspace ws, uint32_t dictionary);

// ---- filters after a decoder (filters.cpp) ----
// Each is a sink: a decoder writes into its Face, and it hands the bytes on to the
// next sink, transformed, in runs of up to kFilterRun.

inline constexpr uint32_t kFilterRun = 4096;

// x86 branch conversion (7z's BCJ). Up to four bytes wait for the ones after them:
// FinishBcjX86 hands them on once the decoder is done.
struct BcjX86Filter {
  DecodedSink Face;
  DecodedSink* Next;
  uint32_t Position;    // stream offset of Buffer[0]
  uint32_t LastOpcode;  // stream offset of the last E8/E9 looked at
  uint32_t Mask;
  uint32_t Held;        // bytes in Buffer
  uint8_t Buffer[kFilterRun];
};
void StartBcjX86(BcjX86Filter& filter, DecodedSink& next);
void FinishBcjX86(BcjX86Filter& filter);

// Delta by distance 1 to 256 (7z's property byte is the distance less one); false
// for any other distance.
struct DeltaFilter {
  DecodedSink Face;
  DecodedSink* Next;
  uint32_t Distance;
  uint8_t At;             // where the next byte goes in History
  uint8_t History[256];   // the last 256 bytes handed on
  uint8_t Out[kFilterRun];
};
bool StartDelta(DeltaFilter& filter, DecodedSink& next, uint32_t distance);

// ---- one 7z folder (sevenzip_folder.cpp) ----
// The 7z reader describes a folder as its header gives it; the folder is decoded
// once for all its entries, its output cut into them in order.

// More coders than this in one folder are kNotDecoded (7-Zip writes at most a
// decoder and a filter or two).
inline constexpr uint32_t kFolderCoders = 4;
struct FolderCoder {
  uint8_t Id[15];
  uint8_t IdLength;
  uint8_t Inputs, Outputs;   // streams in and out; only 1 and 1 are decoded
  uint8_t Properties[5];
  uint8_t PropertiesLength;  // as the header says; more than 5: set 6, not decoded
  uint64_t UnpackSize;       // of its out stream
};
// A bind pair: out stream Out feeds in stream In (with one stream each, coder i
// has in stream i and out stream i).
struct FolderBind {
  uint32_t In, Out;
};
struct SevenZipFolder {
  uint32_t Coders;      // 1 to kFolderCoders; 0 when the header had more, or more
                        // than one packed stream (kNotDecoded)
  FolderCoder Coder[kFolderCoders];
  uint32_t Binds;       // Coders - 1
  FolderBind Bind[kFolderCoders - 1];
  uint64_t PackedAt;    // its one packed stream, as offsets in the member
  uint64_t PackedLength;
};
// The entries' sinks, handed over one at a time in the folder's order, each with
// Limit its size and Written 0; Next gives null when there are no more.
struct FolderEntries {
  DecodedSink* (*Next)(FolderEntries& entries);
  void* Context;
};
// The workspace DecodeSevenZipFolder needs; 0 with status saying why the folder
// cannot be decoded (kNotDecoded, kDamaged, kWindowTooLarge).
uint32_t SevenZipFolderWorkspaceBytes(const SevenZipFolder& folder, DecodeStatus& status);
// Decodes the folder from in; kDone when every entry got exactly its size and the
// folder's output ended there. Bytes beyond the last entry are kTooLong, an entry
// left short kTooShort.
DecodeStatus DecodeSevenZipFolder(Input& in, const SevenZipFolder& folder, FolderEntries& entries,
                                  Workspace ws);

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

// ---- ZIP's methods: deflate and Deflate64 (inflate.cpp), shrink (shrink.cpp),
// implode (implode.cpp) ----
namespace kelvora::archive {

// Truncation, one rule for every decoder: packed bytes that run out before the
// stream's end (its end code, or Limit where the format has none) make kTooShort,
// as the data ends early; a failed read makes kUnreadable. A decoder told of the
// end only by the zero bytes TakePacked gives past it asks this, and asks it before
// judging a code those zeros may have made.
inline DecodeStatus StatusOfSpentSource(const PackedSource& src) {
  return src.Failed ? DecodeStatus::kUnreadable : DecodeStatus::kTooShort;
}

// Bits of packed bytes taken lowest first, a few at a time, for the decoders whose
// speed is not in their bit reading (shrink, implode). Phantom counts the zero
// bytes TakePacked gave past the end.
struct LowBits {
  uint32_t Buffer;
  uint32_t Count;
  uint32_t Phantom;
};
inline uint32_t TakeLowBits(PackedSource& src, LowBits& b, uint32_t n) {
  while (b.Count < n) {
    uint8_t v = TakePacked(src);
    if (IsPackedSpent(src)) ++b.Phantom;
    b.Buffer |= static_cast<uint32_t>(v) << b.Count;
    b.Count += 8;
  }
  uint32_t value = b.Buffer & ((1u << n) - 1);
  b.Buffer >>= n;
  b.Count -= n;
  return value;
}
// True once a bit still to come is one of those zero bytes.
inline bool TookPhantom(const LowBits& b) { return b.Phantom * 8 > b.Count; }

// Methods 8 and 9: a 32 KB window, or 64 KB for Deflate64.
uint32_t InflateWorkspaceBytes(bool deflate64);
DecodeStatus Inflate(PackedSource& src, DecodedSink& sink, Workspace work, bool deflate64);

// Method 1: LZW of 9 to 13 bits with partial clearing.
uint32_t UnshrinkWorkspaceBytes();
DecodeStatus Unshrink(PackedSource& src, DecodedSink& sink, Workspace work);

// Method 6: flags is the entry's general purpose word; bit 1 asks for the 8 KB
// window, bit 2 for three trees (a literal tree) instead of two.
uint32_t ExplodeWorkspaceBytes();
DecodeStatus Explode(PackedSource& src, DecodedSink& sink, Workspace work, uint16_t flags);

}  // namespace kelvora::archive
