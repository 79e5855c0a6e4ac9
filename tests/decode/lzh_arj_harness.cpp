#include "lzh_arj_harness.h"

#include <string.h>

#include <algorithm>
#include <memory>

#include "archive/archive.h"
#include "tests/archive/memory_archive.h"

namespace kelvora::testing {

namespace {

void TakeInto(archive::DecodedSink& sink, const uint8_t* bytes, uint32_t count) {
  auto* out = static_cast<Bytes*>(sink.Context);
  // The decoder is held to the contract here too: never past Limit.
  if (sink.Written + count > sink.Limit) __builtin_trap();
  out->insert(out->end(), bytes, bytes + count);
}

}  // namespace

DecodeResult RunDecoder(const Bytes& file, uint64_t at, uint64_t packed, uint64_t limit,
                        uint32_t workspaceBytes, const DecodeCall& call, uint64_t failAt) {
  SetMemoryArchive(file, failAt);
  static archive::Input in;
  archive::StartInput(in, file.size());
  static archive::PackedSource src;
  archive::StartPacked(src, in, at, packed);
  DecodeResult result;
  archive::DecodedSink sink{TakeInto, &result.Out, limit, 0};
  // Exactly what was asked for, on the heap, so that a write past it is seen.
  std::unique_ptr<uint8_t[]> room(workspaceBytes ? new uint8_t[workspaceBytes] : nullptr);
  archive::Workspace ws{room.get(), workspaceBytes};
  result.Status = call(src, sink, ws);
  if (sink.Written != result.Out.size()) __builtin_trap();
  return result;
}

PackedEntry FirstLzhEntry(const Bytes& b) {
  PackedEntry e;
  if (b.size() < 27) return e;
  e.Method.assign(b.begin() + 2, b.begin() + 7);
  e.Packed = archive::Le32(&b[7]);
  e.Original = archive::Le32(&b[11]);
  switch (b[20]) {
    case 0: e.At = b[0] + 2u; break;
    case 1: {
      // The extended headers follow the base header and count in the packed size.
      uint64_t at = b[0] + 2u;
      uint32_t next = archive::Le16(&b[b[0]]);
      while (next != 0) {
        if (at + next > b.size()) return e;
        e.Packed -= next;
        at += next;
        next = archive::Le16(&b[at - 2]);
      }
      e.At = at;
      break;
    }
    case 2: e.At = archive::Le16(&b[0]); break;
    default: return e;
  }
  e.Found = e.At + e.Packed <= b.size();
  return e;
}

PackedEntry FirstArjEntry(const Bytes& b) {
  PackedEntry e;
  uint64_t at = 0;
  for (int header = 0; header < 2; ++header) {
    if (at + 4 > b.size() || b[at] != 0x60 || b[at + 1] != 0xEA) return e;
    uint32_t size = archive::Le16(&b[at + 2]);
    uint64_t basic = at + 4;
    at = basic + size + 4;
    while (true) {
      if (at + 2 > b.size()) return e;
      uint32_t ext = archive::Le16(&b[at]);
      at += 2;
      if (ext == 0) break;
      at += ext + 4;
    }
    if (header == 1) {
      e.Method = std::string(1, static_cast<char>('0' + b[basic + 5]));
      e.Packed = archive::Le32(&b[basic + 12]);
      e.Original = archive::Le32(&b[basic + 16]);
      e.At = at;
    }
  }
  e.Found = e.At + e.Packed <= b.size();
  return e;
}

Bytes MixedContent(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"the ", "archive ", "of ", "games ", "and ", "tools ", "for ",
                                       "DOS ", "kept ", "smallest ", "copy ", "\n", "    ", "data "};
  Bytes out;
  uint32_t x = seed * 2654435761u + 1;
  auto next = [&x] { return x = x * 1664525u + 1013904223u; };
  while (out.size() < size) {
    uint32_t kind = next() >> 30;
    uint32_t length = 200 + (next() >> 20) % 6000;
    if (kind == 0) {
      for (uint32_t i = 0; i < length; ++i) out.push_back(static_cast<uint8_t>(next() >> 24));
    } else if (kind == 1) {
      uint8_t v = static_cast<uint8_t>(next() >> 24);
      out.insert(out.end(), length % 700, v);
    } else {
      for (size_t start = out.size(); out.size() - start < length;) {
        const char* w = kWords[(next() >> 16) % (sizeof kWords / sizeof kWords[0])];
        out.insert(out.end(), w, w + strlen(w));
      }
    }
  }
  out.resize(size);
  return out;
}

std::string AsString(const Bytes& b) { return std::string(b.begin(), b.end()); }

void BitWriter::Put(uint32_t value, uint32_t bits) {
  for (uint32_t i = bits; i-- > 0;) {
    Held = Held << 1 | ((value >> i) & 1);
    if (++Count == 8) {
      Out.push_back(static_cast<uint8_t>(Held));
      Held = 0;
      Count = 0;
    }
  }
}

Bytes BitWriter::Finish() {
  if (Count) Put(0, 8 - Count);
  return Out;
}

std::vector<Token> FindTokens(const Bytes& prefill, const Bytes& data, uint32_t maxDistance,
                              uint32_t minMatch, uint32_t maxMatch) {
  Bytes all(prefill);
  all.insert(all.end(), data.begin(), data.end());
  constexpr uint32_t kHashSize = 1 << 15;
  std::vector<int64_t> head(kHashSize, -1), chain(all.size(), -1);
  auto hash = [&all](size_t i) {
    return ((all[i] << 10) ^ (all[i + 1] << 5) ^ all[i + 2]) & (kHashSize - 1);
  };
  auto insert = [&](size_t i) {
    if (i + 3 > all.size()) return;
    uint32_t h = hash(i);
    chain[i] = head[h];
    head[h] = static_cast<int64_t>(i);
  };
  for (size_t i = 0; i < prefill.size(); ++i) insert(i);
  std::vector<Token> tokens;
  size_t cur = prefill.size();
  while (cur < all.size()) {
    uint32_t bestLength = 0;
    size_t bestFrom = 0;
    size_t room = std::min<size_t>(maxMatch, all.size() - cur);
    if (cur + 3 <= all.size()) {
      int steps = 48;
      for (int64_t c = head[hash(cur)]; c >= 0 && steps-- > 0; c = chain[c]) {
        if (cur - c > maxDistance) break;
        uint32_t n = 0;
        while (n < room && all[c + n] == all[cur + n]) ++n;
        if (n > bestLength) {
          bestLength = n;
          bestFrom = static_cast<size_t>(c);
        }
      }
    }
    if (bestLength >= minMatch) {
      tokens.push_back({true, 0, bestFrom, bestLength});
      for (uint32_t k = 0; k < bestLength; ++k) insert(cur + k);
      cur += bestLength;
    } else {
      tokens.push_back({false, all[cur], 0, 0});
      insert(cur);
      ++cur;
    }
  }
  return tokens;
}

namespace {

// Canonical codes of the lengths: shorter first, then in symbol order.
std::vector<uint32_t> CanonicalCodes(const std::vector<uint8_t>& lengths) {
  std::vector<uint32_t> codes(lengths.size());
  uint32_t code = 0;
  for (uint32_t l = 1; l <= 16; ++l) {
    for (size_t s = 0; s < lengths.size(); ++s)
      if (lengths[s] == l) codes[s] = code++;
    code <<= 1;
  }
  return codes;
}

}  // namespace

Bytes WriteBlocks(const std::vector<TestBlock>& blocks, uint32_t positionCountBits) {
  BitWriter w;
  for (const TestBlock& b : blocks) {
    w.Put(b.Count, 16);
    // The code of the code lengths: its count, then each length in three bits (7
    // and up as 7 and ones), two bits of zeros after the third.
    w.Put(static_cast<uint32_t>(b.LengthCode.size()), 5);
    for (size_t i = 0; i < b.LengthCode.size(); ++i) {
      uint32_t l = b.LengthCode[i];
      if (l < 7) {
        w.Put(l, 3);
      } else {
        w.Put(7, 3);
        for (uint32_t k = 7; k < l; ++k) w.Put(1, 1);
        w.Put(0, 1);
      }
      if (i == 2) w.Put(0, 2);
    }
    std::vector<uint8_t> lengthCode(b.LengthCode);
    lengthCode.resize(19);
    std::vector<uint32_t> lengthCodes = CanonicalCodes(lengthCode);
    auto putLength = [&](uint32_t symbol) { w.Put(lengthCodes[symbol], lengthCode[symbol]); };
    // The literal/length code's lengths through it, zeros in runs.
    int n = 0;
    for (const auto& [symbol, length] : b.Literal) n = std::max(n, symbol + 1);
    std::vector<uint8_t> literal(510);
    for (const auto& [symbol, length] : b.Literal) literal[symbol] = static_cast<uint8_t>(length);
    w.Put(static_cast<uint32_t>(n), 9);
    for (int i = 0; i < n;) {
      if (literal[i] != 0) {
        putLength(literal[i] + 2u);
        ++i;
        continue;
      }
      int run = 0;
      while (i + run < n && literal[i + run] == 0) ++run;
      int take = run >= 20 ? std::min(run, 531) : run >= 3 ? std::min(run, 18) : 1;
      if (take >= 20) {
        putLength(2);
        w.Put(take - 20, 9);
      } else if (take >= 3) {
        putLength(1);
        w.Put(take - 3, 4);
      } else {
        putLength(0);
      }
      i += take;
    }
    // The position code: one symbol, no bits.
    w.Put(0, positionCountBits);
    w.Put(b.Position, positionCountBits);
    std::vector<uint32_t> literalCodes = CanonicalCodes(literal);
    for (const auto& [symbol, extra] : b.Items) {
      w.Put(literalCodes[symbol], literal[symbol]);
      if (symbol >= 256 && b.Position > 1) w.Put(extra, b.Position - 1);
    }
  }
  return w.Finish();
}

Bytes LzhArchiveOf(const std::string& method, const std::string& name, const Bytes& packed,
                   const Bytes& original) {
  Bytes b;
  b.push_back(static_cast<uint8_t>(22 + name.size()));
  b.push_back(0);  // the sum, below
  b.insert(b.end(), method.begin(), method.end());
  Put32(b, static_cast<uint32_t>(packed.size()));
  Put32(b, static_cast<uint32_t>(original.size()));
  Put32(b, 0x5A210000);  // a DOS time in 2025
  b.push_back(0x20);
  b.push_back(0);  // level 0
  b.push_back(static_cast<uint8_t>(name.size()));
  b.insert(b.end(), name.begin(), name.end());
  Put16(b, archive::Crc16(0, original.data(), static_cast<uint32_t>(original.size())));
  uint8_t sum = 0;
  for (size_t i = 2; i < b.size(); ++i) sum = static_cast<uint8_t>(sum + b[i]);
  b[1] = sum;
  b.insert(b.end(), packed.begin(), packed.end());
  b.push_back(0);
  return b;
}

}  // namespace kelvora::testing
