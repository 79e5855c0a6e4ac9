// Decoding an entry to prove its contents: the sink that checks the decoded bytes,
// and the choice of decoder by method. Every decoder sees only the packed range the
// reader named and writes only into the workspace taken here.
#include "content.h"

#include "common/services.h"
#include "siphash.h"

namespace kelvora::archive {

namespace {

void TakeDecoded(DecodedSink& sink, const uint8_t* bytes, uint32_t count) {
  ContentSink& c = *static_cast<ContentSink*>(sink.Context);
  if (c.Kind == CheckKind::kCrc32) c.Crc32 = Crc32(c.Crc32, bytes, count);
  if (c.Kind == CheckKind::kCrc16) c.Crc16 = Crc16(c.Crc16, bytes, count);
  // The digest takes whole words; the tail waits for the next piece.
  uint32_t i = 0;
  while ((c.Length & 7) != 0 && i < count) {
    c.Tail |= static_cast<uint64_t>(bytes[i++]) << (8 * (c.Length & 7));
    if ((++c.Length & 7) == 0) {
      sip::MixWord(c.Hash, c.Tail);
      c.Tail = 0;
    }
  }
  uint32_t words = (count - i) / 8;
  for (uint32_t k = 0; k < words; ++k, i += 8) sip::MixWord(c.Hash, LoadLe64(bytes + i));
  c.Length += static_cast<uint64_t>(words) * 8;
  for (; i < count; ++i) {
    c.Tail |= static_cast<uint64_t>(bytes[i]) << (8 * (c.Length & 7));
    ++c.Length;
  }
}

}  // namespace

void StartContent(ContentSink& c, const DigestKey& key, CheckKind kind, uint64_t size) {
  c = ContentSink{};
  c.Sink.Take = TakeDecoded;
  c.Sink.Context = &c;
  c.Sink.Limit = size;
  c.Kind = kind;
  sip::Start(c.Hash, key.Words);
}

uint32_t ContentCheck(const ContentSink& c) {
  return c.Kind == CheckKind::kCrc16 ? c.Crc16 : c.Crc32;
}

void FinishContent(ContentSink& c, uint64_t digest[2]) { sip::Finish(c.Hash, c.Tail, c.Length, digest); }

namespace {

// Stored data needs no workspace: it is its own decoding.
DecodeStatus CopyStored(PackedSource& src, DecodedSink& out, uint64_t packed) {
  while (!IsPackedSpent(src) && out.Written < out.Limit) {
    if (src.Next == src.Limit && !RefillPacked(src)) break;
    uint32_t n = static_cast<uint32_t>(src.Limit - src.Next);
    uint64_t room = out.Limit - out.Written;
    if (n > room) n = static_cast<uint32_t>(room);
    Emit(out, src.Next, n);
    src.Next += n;
  }
  if (src.Failed) return DecodeStatus::kUnreadable;
  if (packed > out.Limit) return DecodeStatus::kTooLong;
  return out.Written < out.Limit ? DecodeStatus::kTooShort : DecodeStatus::kDone;
}

Verdict VerdictOf(DecodeStatus s) {
  switch (s) {
    case DecodeStatus::kDone: return Verdict::kIntact;
    case DecodeStatus::kDamaged: return Verdict::kFailsCheck;
    case DecodeStatus::kTooLong: return Verdict::kLongerThanSays;
    case DecodeStatus::kTooShort: return Verdict::kShorterThanSays;
    case DecodeStatus::kWindowTooLarge: return Verdict::kWindowTooLarge;
    case DecodeStatus::kNotDecoded: return Verdict::kMethodNotDecoded;
    case DecodeStatus::kUnreadable: return Verdict::kUnreadable;
  }
  return Verdict::kFailsCheck;
}

constinit PackedSource Source = {};

// The memory a method needs for an entry of its size; 0 where it needs none, and
// kNoWorkspace where it would need more than a check may take.
constexpr uint32_t kNoWorkspace = 0xFFFFFFFFu;

// ZIP's LZMA data carries its properties in front: they are read here, from the
// source the decoder then goes on with. A header that breaks its rules leaves
// status set.
uint32_t WorkspaceFor(const EntryData& e, LzmaProperties& lzma, DecodeStatus& status) {
  switch (e.How) {
    case Method::kDeflate: return InflateWorkspaceBytes(false);
    case Method::kDeflate64: return InflateWorkspaceBytes(true);
    case Method::kShrink: return UnshrinkWorkspaceBytes();
    case Method::kImplode: return ExplodeWorkspaceBytes();
    case Method::kLzh: return LzhWorkspaceBytes(static_cast<LzhMethod>(e.Param));
    case Method::kArj: return ArjWorkspaceBytes(e.Param);
    case Method::kZipLzma: {
      status = ReadZipLzmaHeader(Source, lzma);
      if (status != DecodeStatus::kDone) return 0;
      uint32_t need = LzmaWorkspaceBytes(lzma, e.Size);
      return need == 0 ? kNoWorkspace : need;
    }
    default: return 0;
  }
}

DecodeStatus Decode(const EntryData& e, DecodedSink& sink, const Workspace& ws, LzmaProperties& lzma) {
  switch (e.How) {
    case Method::kStored: return CopyStored(Source, sink, e.Packed);
    case Method::kDeflate: return Inflate(Source, sink, ws, false);
    case Method::kDeflate64: return Inflate(Source, sink, ws, true);
    case Method::kShrink: return Unshrink(Source, sink, ws);
    case Method::kImplode: return Explode(Source, sink, ws, e.Param);
    case Method::kLzh: return DecodeLzh(static_cast<LzhMethod>(e.Param), Source, sink, ws);
    case Method::kArj: return DecodeArj(e.Param, Source, sink, ws);
    case Method::kZipLzma: return DecodeLzma(Source, sink, ws, lzma);
    default: return DecodeStatus::kNotDecoded;
  }
}

}  // namespace

Verdict CheckEntryData(Input& in, const EntryData& e, const DigestKey& key, uint64_t digest[2]) {
  ContentSink content;
  StartContent(content, key, e.Kind, e.Size);
  StartPacked(Source, in, e.At, e.Packed);
  LzmaProperties lzma{};
  DecodeStatus header = DecodeStatus::kDone;
  uint32_t need = WorkspaceFor(e, lzma, header);
  if (header != DecodeStatus::kDone) return VerdictOf(Source.Failed ? DecodeStatus::kUnreadable : header);
  // Each decoder bounds its own window by kMaxWorkspace; its tables come on top.
  if (need == kNoWorkspace) return Verdict::kWindowTooLarge;
  Workspace ws{nullptr, 0};
  if (need > 0) {
    // A system that cannot give the window cannot have the entry checked.
    if (TakeWorkspace(need, ws.Bytes) != kOk) return Verdict::kWindowTooLarge;
    ws.Length = need;
  }
  DecodeStatus s = Decode(e, content.Sink, ws, lzma);
  if (Source.Failed) s = DecodeStatus::kUnreadable;
  Verdict v = VerdictOf(s);
  if (v != Verdict::kIntact) return v;
  if (e.Kind != CheckKind::kNone && ContentCheck(content) != e.Check) return Verdict::kFailsCheck;
  FinishContent(content, digest);
  return Verdict::kIntact;
}

void NoteEntryData(Listing& l, Input& in, const EntryData& e) {
  // A listing already refused needs no more proof: nothing will be erased for it.
  if (!l.ProvesContents || !IsIntact(l)) return;
  Verdict v = CheckEntryData(in, e, l.Key, l.EntryData);
  if (v == Verdict::kIntact) {
    l.EntryDecoded = true;
    return;
  }
  if (v == Verdict::kMethodNotDecoded) {
    uint16_t n = e.Name.Length < sizeof l.Method ? e.Name.Length : sizeof l.Method;
    for (uint16_t i = 0; i < n; ++i) l.Method[i] = e.Name.Chars[i];
    l.MethodLength = static_cast<uint8_t>(n);
  }
  Refuse(l, v);
}

}  // namespace kelvora::archive
