// The packed bytes of one entry, read a piece at a time straight from the member:
// decoding reads every byte once, in order, so Input's small block would only add
// a copy. Nothing outside [At, End) and the file is ever read.
#include "decode.h"
#include "common/services.h"

namespace kelvora::archive {

constinit ProgressHook PackedProgress = nullptr;

void StartPacked(PackedSource& src, Input& in, uint64_t at, uint64_t length) {
  src.In = &in;
  // A range that runs past the file is read to the file's end: the decoder then
  // meets the end of its bytes early, which is what a truncated entry is.
  uint64_t fileEnd = in.Size;
  if (at > fileEnd) at = fileEnd;
  uint64_t end = length > fileEnd - at ? fileEnd : at + length;
  src.At = at;
  src.End = end;
  src.Next = src.Piece;
  src.Limit = src.Piece;
  src.PastEnd = false;
  src.Failed = in.Failed;
}

bool RefillPacked(PackedSource& src) {
  if (src.Failed || src.PastEnd) return false;
  uint64_t left = src.End - src.At;
  if (left == 0) {
    src.PastEnd = true;
    return false;
  }
  uint32_t want = left < kPackedPiece ? static_cast<uint32_t>(left) : kPackedPiece;
  uint32_t got = 0;
  src.In->BytesRead += want;
  if (ReadArchiveBytes(src.At, src.Piece, want, got) != kOk || got != want) {
    src.Failed = true;
    src.In->Failed = true;
    return false;
  }
  src.At += want;
  if (PackedProgress) PackedProgress(want);
  src.Next = src.Piece;
  src.Limit = src.Piece + want;
  return true;
}

}  // namespace kelvora::archive
