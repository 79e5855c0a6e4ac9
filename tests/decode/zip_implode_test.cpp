// Explode against an implode writer of the test's own: no archiver here writes
// method 6, so the writer's archives are first held against unzip -t (which
// explodes), then decoded here and compared byte for byte, in all four forms
// (4 KB or 8 KB window, two or three trees).
#include <gtest/gtest.h>

#include <algorithm>
#include <queue>

#include "tests/decode/zip_decoding.h"

namespace kelvora::testing {
namespace {

using archive::DecodeStatus;

constexpr uint16_t kBigWindow = 2;
constexpr uint16_t kLiteralTree = 4;

struct Token {
  bool Literal;
  uint32_t Value;      // the byte
  uint32_t Distance;   // 1 .. window
  uint32_t Length;
};

std::vector<Token> Tokenize(const Bytes& in, uint16_t flags) {
  uint32_t window = flags & kBigWindow ? 8192 : 4096;
  uint32_t shortest = flags & kLiteralTree ? 3 : 2;
  uint32_t longest = shortest + 63 + 255;
  std::vector<Token> out;
  std::vector<int64_t> head(65536, -1), prev(in.size(), -1);
  auto hash = [&](size_t i) { return (in[i] * 251u + in[i + 1]) & 0xFFFF; };
  size_t i = 0;
  auto insert = [&](size_t at) {
    if (at + 1 < in.size()) {
      prev[at] = head[hash(at)];
      head[hash(at)] = static_cast<int64_t>(at);
    }
  };
  while (i < in.size()) {
    uint32_t bestLen = 0, bestDist = 0;
    if (i + 1 < in.size()) {
      int64_t c = head[hash(i)];
      for (int tries = 0; c >= 0 && tries < 64; ++tries, c = prev[c]) {
        size_t d = i - static_cast<size_t>(c);
        if (d > window) break;
        uint32_t n = 0;
        while (n < longest && i + n < in.size() && in[c + n] == in[i + n]) ++n;
        if (n > bestLen) {
          bestLen = n;
          bestDist = static_cast<uint32_t>(d);
        }
      }
    }
    if (bestLen >= shortest) {
      out.push_back({false, 0, bestDist, bestLen});
      for (uint32_t k = 0; k < bestLen; ++k) insert(i + k);
      i += bestLen;
    } else {
      out.push_back({true, in[i], 0, 0});
      insert(i);
      ++i;
    }
  }
  return out;
}

// Code lengths of 1 to 16 for every value, from counts (each at least 1).
std::vector<uint32_t> LengthsFor(std::vector<uint64_t> counts) {
  for (;;) {
    size_t n = counts.size();
    using Node = std::pair<uint64_t, int>;
    std::priority_queue<Node, std::vector<Node>, std::greater<Node>> q;
    std::vector<int> up(2 * n, -1);
    for (size_t v = 0; v < n; ++v) q.push({counts[v] + 1, static_cast<int>(v)});
    int next = static_cast<int>(n);
    while (q.size() > 1) {
      Node a = q.top();
      q.pop();
      Node b = q.top();
      q.pop();
      up[a.second] = next;
      up[b.second] = next;
      q.push({a.first + b.first, next++});
    }
    std::vector<uint32_t> lengths(n);
    uint32_t most = 0;
    for (size_t v = 0; v < n; ++v) {
      uint32_t len = 0;
      for (int at = static_cast<int>(v); up[at] >= 0; at = up[at]) ++len;
      lengths[v] = len;
      most = std::max(most, len);
    }
    if (most <= 16) return lengths;
    for (auto& c : counts) c /= 2;
  }
}

struct BitWriter {
  Bytes Out;
  uint32_t Used = 0;
  void Put(uint32_t value, uint32_t bits) {
    for (uint32_t i = 0; i < bits; ++i) {
      if (Used % 8 == 0) Out.push_back(0);
      if (value >> i & 1) Out.back() |= static_cast<uint8_t>(1u << (Used % 8));
      ++Used;
    }
  }
};

// A tree: its stored form, and each value's code as the note builds it.
struct Tree {
  std::vector<uint32_t> Lengths;
  std::vector<uint32_t> Codes;   // 16 bits, the code in the top Lengths[v]
  void Make() {
    size_t n = Lengths.size();
    std::vector<uint32_t> order(n);
    for (size_t v = 0; v < n; ++v) order[v] = static_cast<uint32_t>(v);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return Lengths[a] < Lengths[b]; });
    Codes.assign(n, 0);
    uint32_t code = 0, step = 0, lastLength = 0;
    for (size_t i = n; i-- > 0;) {
      code += step;
      if (Lengths[order[i]] != lastLength) {
        lastLength = Lengths[order[i]];
        step = 1u << (16 - lastLength);
      }
      Codes[order[i]] = code;
    }
  }
  void Store(BitWriter& w) const {
    Bytes runs;
    for (size_t v = 0; v < Lengths.size();) {
      size_t run = 1;
      while (v + run < Lengths.size() && run < 16 && Lengths[v + run] == Lengths[v]) ++run;
      runs.push_back(static_cast<uint8_t>((run - 1) << 4 | (Lengths[v] - 1)));
      v += run;
    }
    w.Put(static_cast<uint32_t>(runs.size() - 1), 8);
    for (uint8_t r : runs) w.Put(r, 8);
  }
  void Write(BitWriter& w, uint32_t v) const {
    for (uint32_t b = 0; b < Lengths[v]; ++b) w.Put(Codes[v] >> (15 - b) & 1, 1);
  }
};

Bytes Implode(const std::vector<Token>& tokens, uint16_t flags) {
  uint32_t shortest = flags & kLiteralTree ? 3 : 2;
  uint32_t lowBits = flags & kBigWindow ? 7 : 6;
  std::vector<uint64_t> lit(256), len(64), dist(64);
  for (const Token& t : tokens) {
    if (t.Literal) {
      ++lit[t.Value];
    } else {
      ++len[std::min(t.Length - shortest, 63u)];
      ++dist[(t.Distance - 1) >> lowBits];
    }
  }
  Tree literals{LengthsFor(lit), {}}, lengths{LengthsFor(len), {}}, distances{LengthsFor(dist), {}};
  literals.Make();
  lengths.Make();
  distances.Make();
  BitWriter w;
  if (flags & kLiteralTree) literals.Store(w);
  lengths.Store(w);
  distances.Store(w);
  for (const Token& t : tokens) {
    if (t.Literal) {
      w.Put(1, 1);
      if (flags & kLiteralTree) literals.Write(w, t.Value);
      else w.Put(t.Value, 8);
      continue;
    }
    w.Put(0, 1);
    uint32_t d = t.Distance - 1;
    w.Put(d & ((1u << lowBits) - 1), lowBits);
    distances.Write(w, d >> lowBits);
    uint32_t l = t.Length - shortest;
    lengths.Write(w, std::min(l, 63u));
    if (l >= 63) w.Put(l - 63, 8);
  }
  return w.Out;
}

Bytes Implode(const Bytes& in, uint16_t flags) { return Implode(Tokenize(in, flags), flags); }

struct Sample {
  const char* Name;
  Bytes Content;
};

std::vector<Sample> Samples() {
  return {{"one", AsBytes("x")},
          {"text", TextBytes(200000)},
          {"random", RandomBytes(40000)},
          {"runs", RunBytes(100000)},
          {"mixed", MixedBytes(200000)}};
}

TEST(Explode, DecodesWhatUnzipAcceptsInEveryForm) {
  KELVORA_NEED_TOOLS("unzip");
  for (uint16_t flags : {0, 2, 4, 6}) {
    for (const Sample& s : Samples()) {
      std::string name = std::string(s.Name) + "_" + std::to_string(flags);
      Bytes packed = Implode(s.Content, flags);
      std::string zip = "implode_" + name + ".zip";
      WriteFixtureFile(zip, AsString(MakeZip(name, {6, flags, CrcOf(s.Content), s.Content.size(), packed})));
      EXPECT_EQ(RunIn("unzip -tq " + zip), 0) << zip << " fails unzip -t";
      DecodeResult r = Decode(ZipMethod::kImplode, packed, s.Content.size(), flags);
      EXPECT_EQ(r.Status, DecodeStatus::kDone) << name;
      EXPECT_TRUE(r.Out == s.Content) << name;
      EXPECT_EQ(Decode(ZipMethod::kImplode, packed, s.Content.size() + 1, flags).Status, DecodeStatus::kTooShort)
          << name;
      DecodeResult shorter = Decode(ZipMethod::kImplode, packed, s.Content.size() - 1, flags);
      EXPECT_TRUE(shorter.Status == DecodeStatus::kTooLong || shorter.Status == DecodeStatus::kDone) << name;
      EXPECT_TRUE(shorter.Out == Bytes(s.Content.begin(), s.Content.end() - 1)) << name;
    }
  }
}

TEST(Explode, ADistanceBeforeTheStartReadsZeros) {
  KELVORA_NEED_TOOLS("unzip");
  std::vector<Token> tokens = {{true, 'a', 0, 0}, {false, 0, 100, 5}, {true, 'b', 0, 0}, {false, 0, 2, 4}};
  Bytes expected = {'a', 0, 0, 0, 0, 0, 'b', 0, 'b', 0, 'b'};
  for (uint16_t flags : {0, 6}) {
    Bytes packed = Implode(tokens, flags);
    std::string zip = "zeros_" + std::to_string(flags) + ".zip";
    WriteFixtureFile(zip, AsString(MakeZip("z", {6, flags, CrcOf(expected), expected.size(), packed})));
    EXPECT_EQ(RunIn("unzip -tq " + zip), 0) << zip;
    DecodeResult r = Decode(ZipMethod::kImplode, packed, expected.size(), flags);
    EXPECT_EQ(r.Status, DecodeStatus::kDone) << flags;
    EXPECT_EQ(r.Out, expected) << flags;
  }
}

TEST(Explode, ACutStreamIsTooShortWhereverItIsCut) {
  Bytes source = MixedBytes(4000, 6);
  for (uint16_t flags : {0, 6}) {
    Bytes packed = Implode(source, flags);
    for (size_t n = 0; n + 1 < packed.size(); ++n) {
      Bytes cut(packed.begin(), packed.begin() + static_cast<long>(n));
      ASSERT_EQ(Decode(ZipMethod::kImplode, cut, source.size(), flags).Status, DecodeStatus::kTooShort) << n;
    }
    EXPECT_EQ(Decode(ZipMethod::kImplode, packed, source.size(), flags, packed.size() / 2).Status,
              DecodeStatus::kUnreadable);
  }
}

TEST(Explode, RefusesTreesThatAreNone) {
  auto trees = [](std::vector<Bytes> stored, Bytes rest = {}) {
    Bytes b;
    for (const Bytes& t : stored) {
      b.push_back(static_cast<uint8_t>(t.size() - 1));
      b.insert(b.end(), t.begin(), t.end());
    }
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
  };
  Bytes six = {0xF5, 0xF5, 0xF5, 0xF5};   // 64 values of 6 bits: complete
  struct Case {
    const char* Name;
    Bytes Packed;
    DecodeStatus Expected;
  };
  std::vector<Case> cases = {
      {"two complete trees, then literals", trees({six, six}, {0xFF, 0xFF, 0xFF}), DecodeStatus::kDone},
      {"a tree of 63 values", trees({{0xF5, 0xF5, 0xF5, 0xE5}, six}), DecodeStatus::kDamaged},
      {"a tree of 65 values", trees({{0xF5, 0xF5, 0xF5, 0xF5, 0x05}, six}), DecodeStatus::kDamaged},
      // 64 values of one bit: the construction runs past 16 bits.
      {"an over-subscribed tree", trees({{0xF0, 0xF0, 0xF0, 0xF0}, six}), DecodeStatus::kDamaged},
      // One value of 3 bits, then 63 of 2 bits: the first 2-bit code would start
      // halfway along the 3-bit one.
      {"a code that begins another", trees({{0x02, 0xF1, 0xF1, 0xF1, 0xE1}, six}), DecodeStatus::kDamaged},
      {"no trees at all", Bytes{}, DecodeStatus::kTooShort},
  };
  for (const Case& c : cases) {
    // Three literals of 8 bits each behind a 1 bit: 0xFF bytes decode as 0xFF.
    DecodeResult r = Decode(ZipMethod::kImplode, c.Packed, 2, 0);
    EXPECT_EQ(r.Status, c.Expected) << c.Name;
  }
}

}  // namespace
}  // namespace kelvora::testing
