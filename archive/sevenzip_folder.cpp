// One 7z folder decoded: its coders joined as their bind pairs say, from the packed
// stream through the decoder (copy, LZMA or LZMA2) and any filters after it (BCJ
// x86, delta, copy), and the folder's output cut into its entries, in order, each
// handed to the sink the caller gives for it.
//
// Leaves out: reading the header (the 7z reader fills a SevenZipFolder); coders
// with more than one stream in or out (BCJ2), more than one packed stream, and
// every other method, all kNotDecoded. Assumes: the folder is hostile. It holds no
// more than kFolderCoders coders whatever the file claims, every bind pair and
// size is checked before a byte is decoded, and the filters, the packed source and
// the decoder's window all lie in the one workspace the caller takes.
#include "decode.h"

namespace kelvora::archive {

namespace {

enum class Method : uint8_t { kOther, kCopy, kLzma, kLzma2, kBcjX86, kDelta };

bool IdIs(const FolderCoder& c, const uint8_t* id, uint8_t length) {
  if (c.IdLength != length) return false;
  for (uint8_t i = 0; i < length; ++i)
    if (c.Id[i] != id[i]) return false;
  return true;
}

Method MethodOf(const FolderCoder& c) {
  static constexpr uint8_t kCopyId[] = {0x00};
  static constexpr uint8_t kLzmaId[] = {0x03, 0x01, 0x01};
  static constexpr uint8_t kLzma2Id[] = {0x21};
  static constexpr uint8_t kBcjId[] = {0x03, 0x03, 0x01, 0x03};
  static constexpr uint8_t kDeltaId[] = {0x03};
  if (IdIs(c, kCopyId, 1)) return c.PropertiesLength == 0 ? Method::kCopy : Method::kOther;
  if (IdIs(c, kLzmaId, 3)) return c.PropertiesLength == 5 ? Method::kLzma : Method::kOther;
  if (IdIs(c, kLzma2Id, 1)) return c.PropertiesLength == 1 ? Method::kLzma2 : Method::kOther;
  if (IdIs(c, kBcjId, 4)) return c.PropertiesLength == 0 ? Method::kBcjX86 : Method::kOther;
  if (IdIs(c, kDeltaId, 1)) return c.PropertiesLength == 1 ? Method::kDelta : Method::kOther;
  return Method::kOther;
}

bool IsFilter(Method m) { return m == Method::kBcjX86 || m == Method::kDelta || m == Method::kCopy; }

// The coders in the order the bytes pass them: Order[0] reads the packed stream,
// the last gives the folder's output. Coder i has in stream i and out stream i,
// since each has one of each; a bind pair feeds out stream Out into in stream In.
struct Chain {
  uint32_t Order[kFolderCoders];
  Method Methods[kFolderCoders];
  uint32_t Length;
};

DecodeStatus PlanChain(const SevenZipFolder& f, Chain& chain) {
  if (f.Coders == 0 || f.Coders > kFolderCoders) return DecodeStatus::kNotDecoded;
  for (uint32_t i = 0; i < f.Coders; ++i)
    if (f.Coder[i].Inputs != 1 || f.Coder[i].Outputs != 1) return DecodeStatus::kNotDecoded;
  if (f.Binds != f.Coders - 1) return DecodeStatus::kDamaged;
  bool fedIn[kFolderCoders] = {}, takenOut[kFolderCoders] = {};
  for (uint32_t b = 0; b < f.Binds; ++b) {
    uint32_t in = f.Bind[b].In, out = f.Bind[b].Out;
    if (in >= f.Coders || out >= f.Coders || fedIn[in] || takenOut[out] || in == out)
      return DecodeStatus::kDamaged;
    fedIn[in] = true;
    takenOut[out] = true;
  }
  uint32_t first = 0;
  while (first < f.Coders && fedIn[first]) ++first;  // Coders - 1 distinct pairs leave one
  chain.Length = 0;
  for (uint32_t at = first;;) {
    chain.Order[chain.Length++] = at;
    uint32_t b = 0;
    while (b < f.Binds && f.Bind[b].Out != at) ++b;
    if (b == f.Binds) break;
    at = f.Bind[b].In;
    if (chain.Length == f.Coders) return DecodeStatus::kDamaged;  // a loop
  }
  if (chain.Length != f.Coders) return DecodeStatus::kDamaged;
  for (uint32_t i = 0; i < chain.Length; ++i) {
    Method m = MethodOf(f.Coder[chain.Order[i]]);
    if (m == Method::kOther || (i > 0 && !IsFilter(m))) return DecodeStatus::kNotDecoded;
    if (i == 0 && (m == Method::kBcjX86 || m == Method::kDelta)) return DecodeStatus::kNotDecoded;
    chain.Methods[i] = m;
    // The filters give as many bytes as they take.
    if (i > 0 && f.Coder[chain.Order[i]].UnpackSize != f.Coder[chain.Order[0]].UnpackSize)
      return DecodeStatus::kDamaged;
  }
  return DecodeStatus::kDone;
}

// What the decoder at the head of the chain needs; status says why it cannot be.
uint32_t DecoderBytes(const FolderCoder& c, Method m, DecodeStatus& status) {
  status = DecodeStatus::kDone;
  if (m == Method::kCopy) return 0;
  uint32_t bytes;
  if (m == Method::kLzma) {
    LzmaProperties props;
    if (!ParseLzmaProperties(c.Properties, props)) {
      status = DecodeStatus::kDamaged;
      return 0;
    }
    bytes = LzmaWorkspaceBytes(props, c.UnpackSize);
  } else {
    uint32_t dictionary;
    if (!ParseLzma2Dictionary(c.Properties[0], dictionary)) {
      status = DecodeStatus::kDamaged;
      return 0;
    }
    bytes = Lzma2WorkspaceBytes(dictionary, c.UnpackSize);
  }
  if (bytes == 0) status = DecodeStatus::kWindowTooLarge;
  return bytes;
}

constexpr uint32_t Rounded(uint32_t n) { return (n + 15) & ~15u; }
constexpr uint32_t kSourceBytes = Rounded(sizeof(PackedSource));
constexpr uint32_t kFilterBytes = Rounded(sizeof(BcjX86Filter) > sizeof(DeltaFilter) ? sizeof(BcjX86Filter)
                                                                                      : sizeof(DeltaFilter));
// The packed source, a place for each filter, then the decoder's own.
constexpr uint32_t kFixedBytes = 16 + kSourceBytes + (kFolderCoders - 1) * kFilterBytes;

// The folder's output, cut into the entries the caller hands over one by one.
struct Splitter {
  DecodedSink Face;
  FolderEntries* Entries;
  DecodedSink* Current;   // null before the first and after the last
  bool Ended;             // the caller has no more entries
  bool Extra;             // bytes came that no entry takes
};

// The next entry that takes bytes; entries of no bytes are passed over.
bool NextEntry(Splitter& s) {
  while (!s.Ended) {
    s.Current = s.Entries->Next(*s.Entries);
    if (s.Current == nullptr) {
      s.Ended = true;
      break;
    }
    if (s.Current->Written < s.Current->Limit) return true;
  }
  s.Current = nullptr;
  return false;
}

void TakeSplit(DecodedSink& sink, const uint8_t* bytes, uint32_t count) {
  Splitter& s = *static_cast<Splitter*>(sink.Context);
  while (count > 0) {
    if ((s.Current == nullptr || s.Current->Written == s.Current->Limit) && !NextEntry(s)) {
      s.Extra = true;
      return;
    }
    uint64_t room = s.Current->Limit - s.Current->Written;
    uint32_t n = room < count ? static_cast<uint32_t>(room) : count;
    Emit(*s.Current, bytes, n);
    bytes += n;
    count -= n;
  }
}

DecodeStatus Copy(PackedSource& src, DecodedSink& sink) {
  while (sink.Written < sink.Limit) {
    if (src.Next == src.Limit && !RefillPacked(src))
      return src.Failed ? DecodeStatus::kUnreadable : DecodeStatus::kTooShort;
    uint32_t n = static_cast<uint32_t>(src.Limit - src.Next);
    uint64_t room = sink.Limit - sink.Written;
    if (n > room) n = static_cast<uint32_t>(room);
    Emit(sink, src.Next, n);
    src.Next += n;
  }
  return PackedLeft(src) == 0 ? DecodeStatus::kDone : DecodeStatus::kTooLong;
}

uint8_t* Aligned(uint8_t* p) {
  uintptr_t at = reinterpret_cast<uintptr_t>(p);
  return p + ((16 - (at & 15)) & 15);
}

// The chain and the workspace it needs, or why there is none.
DecodeStatus Plan(const SevenZipFolder& folder, Chain& chain, uint32_t& need) {
  need = 0;
  DecodeStatus status = PlanChain(folder, chain);
  if (status != DecodeStatus::kDone) return status;
  uint32_t decoder = DecoderBytes(folder.Coder[chain.Order[0]], chain.Methods[0], status);
  if (status == DecodeStatus::kDone) need = kFixedBytes + decoder;
  return status;
}

}  // namespace

uint32_t SevenZipFolderWorkspaceBytes(const SevenZipFolder& folder, DecodeStatus& status) {
  Chain chain;
  uint32_t need;
  status = Plan(folder, chain, need);
  return need;
}

DecodeStatus DecodeSevenZipFolder(Input& in, const SevenZipFolder& folder, FolderEntries& entries,
                                  Workspace ws) {
  Chain chain;
  uint32_t need;
  DecodeStatus status = Plan(folder, chain, need);
  if (status != DecodeStatus::kDone) return status;
  if (ws.Bytes == nullptr || ws.Length < need) return DecodeStatus::kWindowTooLarge;
  const FolderCoder& head = folder.Coder[chain.Order[0]];

  uint8_t* place = Aligned(ws.Bytes);
  PackedSource& src = *reinterpret_cast<PackedSource*>(place);
  place += kSourceBytes;
  uint8_t* filters = place;
  place += (kFolderCoders - 1) * kFilterBytes;
  Workspace decoderSpace{place, static_cast<uint32_t>(ws.Bytes + ws.Length - place)};

  Splitter split;
  split.Face.Take = TakeSplit;
  split.Face.Context = &split;
  split.Face.Limit = head.UnpackSize;
  split.Face.Written = 0;
  split.Entries = &entries;
  split.Current = nullptr;
  split.Ended = false;
  split.Extra = false;

  // The sinks from the folder's output back to the decoder: each filter writes into
  // the one after it in the chain.
  DecodedSink* into = &split.Face;
  BcjX86Filter* bcj[kFolderCoders] = {};
  for (uint32_t i = chain.Length; i-- > 1;) {
    uint8_t* room = filters + (i - 1) * kFilterBytes;
    const FolderCoder& c = folder.Coder[chain.Order[i]];
    if (chain.Methods[i] == Method::kBcjX86) {
      bcj[i] = reinterpret_cast<BcjX86Filter*>(room);
      StartBcjX86(*bcj[i], *into);
      into = &bcj[i]->Face;
    } else if (chain.Methods[i] == Method::kDelta) {
      DeltaFilter& d = *reinterpret_cast<DeltaFilter*>(room);
      StartDelta(d, *into, c.Properties[0] + 1u);
      into = &d.Face;
    }
  }

  // A packed stream that runs past the file is read to its end, and then is short.
  StartPacked(src, in, folder.PackedAt, folder.PackedLength);
  switch (chain.Methods[0]) {
    case Method::kCopy: status = Copy(src, *into); break;
    case Method::kLzma: {
      LzmaProperties props;
      ParseLzmaProperties(head.Properties, props);
      status = DecodeLzma(src, *into, decoderSpace, props);
      break;
    }
    default: {
      uint32_t dictionary;
      ParseLzma2Dictionary(head.Properties[0], dictionary);
      status = DecodeLzma2(src, *into, decoderSpace, dictionary);
      break;
    }
  }
  // The bytes the branch filters held back, nearest the decoder first.
  for (uint32_t i = 1; i < chain.Length; ++i)
    if (bcj[i] != nullptr) FinishBcjX86(*bcj[i]);
  if (status != DecodeStatus::kDone) return status;
  if (split.Extra) return DecodeStatus::kTooLong;
  // Every entry must have had all its bytes.
  if ((split.Current != nullptr && split.Current->Written < split.Current->Limit) || NextEntry(split))
    return DecodeStatus::kTooShort;
  return DecodeStatus::kDone;
}

}  // namespace kelvora::archive
