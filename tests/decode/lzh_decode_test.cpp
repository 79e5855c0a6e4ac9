// The LZH decoders: on archives lha makes (-lh5- to -lh7-, stored, every header
// level), on -lh1-, -lzs- and -lz5- data from the small encoders below (each also
// tested by lsar, so that the encoder is known right), and on hostile data.
#include <gtest/gtest.h>

#include "archive/huffman.h"
#include "lzh_arj_harness.h"

namespace kelvora::testing {
namespace {

using archive::DecodeStatus;
using archive::LzhMethod;

DecodeResult DecodeLzhAt(const Bytes& file, const std::string& method, uint64_t at, uint64_t packed,
                         uint64_t limit) {
  LzhMethod m = archive::LzhMethodOf(reinterpret_cast<const uint8_t*>(method.data()));
  return RunDecoder(file, at, packed, limit, archive::LzhWorkspaceBytes(m),
                    [m](archive::PackedSource& src, archive::DecodedSink& sink,
                        const archive::Workspace& ws) { return archive::DecodeLzh(m, src, sink, ws); });
}
DecodeResult DecodeLzhData(const std::string& method, const Bytes& packed, uint64_t limit) {
  return DecodeLzhAt(packed, method, 0, packed.size(), limit);
}

// ---- archives made by lha ----

struct Made {
  const char* Archive;
  const char* Command;  // run in src/
  const char* Source;
  const char* Method;
};
const Made kMade[] = {
    {"l0o5.lzh", "lha a0o5", "mixed.bin", "-lh5-"}, {"l1o5.lzh", "lha a1o5", "mixed.bin", "-lh5-"},
    {"l2o5.lzh", "lha a2o5", "mixed.bin", "-lh5-"}, {"l0o6.lzh", "lha a0o6", "mixed.bin", "-lh6-"},
    {"l1o6.lzh", "lha a1o6", "mixed.bin", "-lh6-"}, {"l2o6.lzh", "lha a2o6", "mixed.bin", "-lh6-"},
    {"l0o7.lzh", "lha a0o7", "mixed.bin", "-lh7-"}, {"l1o7.lzh", "lha a1o7", "mixed.bin", "-lh7-"},
    {"l2o7.lzh", "lha a2o7", "mixed.bin", "-lh7-"}, {"text7.lzh", "lha a2o7", "text.txt", "-lh7-"},
    {"stored.lzh", "lha a2z", "mixed.bin", "-lh0-"}, {"noise.lzh", "lha a1o5", "noise.bin", "-lh0-"},
    {"far7.lzh", "lha a2o7", "far.bin", "-lh7-"},   {"small5.lzh", "lha a0o5", "small.txt", "-lh5-"}, {"under4k.lzh", "lha a1o5", "under4k.txt", "-lh5-"},
};

bool MakeLzhArchives() {
  static bool made = false, ok = false;
  if (made) return ok;
  made = true;
  WriteFixtureFile("src/mixed.bin", AsString(MixedContent(400000, 1)));
  std::string text;
  for (int i = 0; i < 9000; ++i) text += "line " + std::to_string(i * 37 % 1001) + " of a text file\n";
  WriteFixtureFile("src/text.txt", text);
  Bytes noise;
  uint32_t x = 7;
  for (int i = 0; i < 70000; ++i) noise.push_back(static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 23));
  WriteFixtureFile("src/noise.bin", AsString(noise));
  WriteFixtureFile("src/small.txt", "hello hello hello hello hello hello world, hello hello\n");
  // Noise that comes again 60,000 bytes later: only -lh7-'s window reaches back to it.
  Bytes far;
  for (uint32_t i = 0, x = 11; i < 60000; ++i) far.push_back(static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 23));
  far.insert(far.end(), far.begin(), far.begin() + 40000);
  WriteFixtureFile("src/far.bin", AsString(far));
  std::string under4k;
  for (int i = 0; i < 150; ++i) under4k += "short " + std::to_string(i * 13 % 97) + " text\n";
  WriteFixtureFile("src/under4k.txt", under4k.substr(0, 4000));
  ok = true;
  for (const Made& m : kMade)
    ok = ok && RunIn(std::string("cd src && ") + m.Command + " ../" + m.Archive + " " + m.Source) == 0;
  return ok;
}

// lha writes no -lh4-, but -lh4- differs from -lh5- only in its window and one
// position symbol less: the -lh5- data of a file under 4 KB is -lh4- data too.
TEST(LzhDecode, DecodesLh5DataOfUnder4KbAsLh4) {
  KELVORA_NEED_TOOLS("lha");
  ASSERT_TRUE(MakeLzhArchives());
  Bytes file = Fixture("under4k.lzh");
  PackedEntry e = FirstLzhEntry(file);
  ASSERT_TRUE(e.Found);
  DecodeResult r = DecodeLzhAt(file, "-lh4-", e.At, e.Packed, e.Original);
  EXPECT_EQ(r.Status, DecodeStatus::kDone);
  EXPECT_TRUE(r.Out == Fixture("src/under4k.txt"));
}

TEST(LzhDecode, AFailedReadIsNoTruncation) {
  KELVORA_NEED_TOOLS("lha");
  ASSERT_TRUE(MakeLzhArchives());
  for (const char* name : {"l1o6.lzh", "stored.lzh"}) {
    SCOPED_TRACE(name);
    Bytes file = Fixture(name);
    PackedEntry e = FirstLzhEntry(file);
    LzhMethod m = archive::LzhMethodOf(reinterpret_cast<const uint8_t*>(e.Method.data()));
    DecodeResult r = RunDecoder(
        file, e.At, e.Packed, e.Original, archive::LzhWorkspaceBytes(m),
        [m](archive::PackedSource& src, archive::DecodedSink& sink, const archive::Workspace& ws) {
          return archive::DecodeLzh(m, src, sink, ws);
        },
        e.At + e.Packed / 2);
    EXPECT_EQ(r.Status, DecodeStatus::kUnreadable);
    EXPECT_LT(r.Out.size(), e.Original);
  }
}

TEST(LzhDecode, DecodesWhatLhaMakesByteForByte) {
  KELVORA_NEED_TOOLS("lha");
  ASSERT_TRUE(MakeLzhArchives());
  for (const Made& m : kMade) {
    SCOPED_TRACE(m.Archive);
    Bytes file = Fixture(m.Archive);
    Bytes source = Fixture(std::string("src/") + m.Source);
    PackedEntry e = FirstLzhEntry(file);
    ASSERT_TRUE(e.Found);
    EXPECT_EQ(e.Method, m.Method);
    EXPECT_EQ(e.Original, source.size());
    DecodeResult r = DecodeLzhAt(file, e.Method, e.At, e.Packed, e.Original);
    EXPECT_EQ(r.Status, DecodeStatus::kDone);
    EXPECT_TRUE(r.Out == source);
  }
}

// ---- the tests' own encoders of the early methods ----

// -lh1-: the adaptive code of bytes and lengths, as its encoder keeps it: nodes in
// order of count, an internal node's children in two neighbouring slots (the
// first even), leaves of symbol s marked kNodes + s; a code is the slots' parities
// from the root down.
class AdaptiveModel {
 public:
  static constexpr int kSymbols = 314, kNodes = 2 * kSymbols - 1, kRoot = kNodes - 1;
  AdaptiveModel() : count_(kNodes + 1), child_(kNodes), parent_(kNodes + kSymbols) {
    for (int i = 0; i < kSymbols; ++i) {
      count_[i] = 1;
      child_[i] = i + kNodes;
      parent_[i + kNodes] = i;
    }
    for (int i = 0, j = kSymbols; j < kNodes; i += 2, ++j) {
      count_[j] = count_[i] + count_[i + 1];
      child_[j] = i;
      parent_[i] = parent_[i + 1] = j;
    }
    count_[kNodes] = 0xFFFF;
    parent_[kRoot] = 0;
  }
  void Encode(BitWriter& w, int symbol) {
    std::vector<int> bits;
    for (int slot = parent_[symbol + kNodes]; slot != kRoot; slot = parent_[slot]) bits.push_back(slot & 1);
    for (size_t i = bits.size(); i-- > 0;) w.Put(bits[i], 1);
    Count(symbol);
  }

 private:
  void Rebuild() {
    int j = 0;
    for (int i = 0; i < kNodes; ++i)
      if (child_[i] >= kNodes) {
        count_[j] = (count_[i] + 1) / 2;
        child_[j] = child_[i];
        ++j;
      }
    for (int i = 0, n = kSymbols; n < kNodes; i += 2, ++n) {
      int sum = count_[i] + count_[i + 1];
      int k = n - 1;
      while (sum < count_[k]) --k;
      ++k;
      count_.insert(count_.begin() + k, sum);
      count_.erase(count_.begin() + n + 1);
      child_.insert(child_.begin() + k, i);
      child_.erase(child_.begin() + n + 1);
    }
    count_[kNodes] = 0xFFFF;
    for (int i = 0; i < kNodes; ++i) {
      int c = child_[i];
      parent_[c] = i;
      if (c < kNodes) parent_[c + 1] = i;
    }
  }
  void Count(int symbol) {
    if (count_[kRoot] == 0x8000) Rebuild();
    int c = parent_[symbol + kNodes];
    do {
      int k = ++count_[c];
      if (k > count_[c + 1]) {
        int l = c + 1;
        while (k > count_[l + 1]) ++l;
        std::swap(count_[c], count_[l]);
        int i = child_[c], j = child_[l];
        parent_[i] = l;
        if (i < kNodes) parent_[i + 1] = l;
        parent_[j] = c;
        if (j < kNodes) parent_[j + 1] = c;
        std::swap(child_[c], child_[l]);
        c = l;
      }
      c = parent_[c];
    } while (c != 0);
  }
  std::vector<int> count_, child_, parent_;
};

Bytes EncodeLh1(const Bytes& data) {
  // The position's upper six bits, canonical over 1, 3, 8, 12, 24, 16 codes of 3 to 8 bits.
  std::vector<std::pair<uint32_t, uint32_t>> upper;  // code, length
  uint32_t code = 0;
  const int runs[][2] = {{1, 3}, {3, 4}, {8, 5}, {12, 6}, {24, 7}, {16, 8}};
  for (int r = 0; r < 6; ++r) {
    if (r > 0) code <<= runs[r][1] - runs[r - 1][1];
    for (int i = 0; i < runs[r][0]; ++i) upper.push_back({code++, static_cast<uint32_t>(runs[r][1])});
  }
  Bytes spaces(4096, ' ');
  AdaptiveModel model;
  BitWriter w;
  uint64_t at = spaces.size();
  for (const Token& t : FindTokens(spaces, data, 4096, 3, 60)) {
    if (!t.Match) {
      model.Encode(w, t.Byte);
      ++at;
      continue;
    }
    model.Encode(w, 256 + static_cast<int>(t.Length) - 3);
    uint32_t back = static_cast<uint32_t>(at - t.Source - 1);
    w.Put(upper[back >> 6].first, upper[back >> 6].second);
    w.Put(back & 63, 6);
    at += t.Length;
  }
  return w.Finish();
}

// -lzs- and -lz5- name a match by its place in the ring, whose first byte is
// written at the ring's size less the longest match; prefill + data laid out from
// there is the buffer FindTokens searches. -lzs-'s ring starts as zeros.
Bytes RingOrder(const Bytes& ring, uint32_t start) {
  Bytes b(ring.size());
  for (size_t v = 0; v < ring.size(); ++v) b[v] = ring[(start + v) % ring.size()];
  return b;
}

Bytes EncodeLzs(const Bytes& data) {
  constexpr uint32_t kRing = 2048, kStart = kRing - 17;
  BitWriter w;
  for (const Token& t : FindTokens(Bytes(kRing, 0), data, kRing - 17, 3, 17)) {
    if (!t.Match) {
      w.Put(1, 1);
      w.Put(t.Byte, 8);
    } else {
      w.Put(0, 1);
      w.Put(static_cast<uint32_t>((kStart + t.Source) % kRing), 11);
      w.Put(t.Length - 2, 4);
    }
  }
  return w.Finish();
}

// LArc's window before the first -lz5- byte: each value 13 times, a rising and a
// falling ramp, 128 zeros, 128 spaces.
Bytes Lz5Prefill() {
  Bytes ring;
  for (int v = 0; v < 256; ++v) ring.insert(ring.end(), 13, static_cast<uint8_t>(v));
  for (int v = 0; v < 256; ++v) ring.push_back(static_cast<uint8_t>(v));
  for (int v = 255; v >= 0; --v) ring.push_back(static_cast<uint8_t>(v));
  ring.insert(ring.end(), 128, 0);
  ring.insert(ring.end(), 128, ' ');
  return ring;
}

Bytes EncodeLz5(const Bytes& data) {
  constexpr uint32_t kRing = 4096, kStart = kRing - 18;
  Bytes out;
  size_t flagsAt = 0;
  int items = 8;
  for (const Token& t : FindTokens(RingOrder(Lz5Prefill(), kStart), data, kRing - 18, 3, 18)) {
    if (items == 8) {
      flagsAt = out.size();
      out.push_back(0);
      items = 0;
    }
    if (!t.Match) {
      out[flagsAt] |= static_cast<uint8_t>(1 << items);
      out.push_back(t.Byte);
    } else {
      uint32_t where = static_cast<uint32_t>((kStart + t.Source) % kRing);
      out.push_back(static_cast<uint8_t>(where));
      out.push_back(static_cast<uint8_t>((where >> 4 & 0xF0) | (t.Length - 3)));
    }
    ++items;
  }
  return out;
}

// Data that starts with what the prefilled windows hold, so that the encoders refer
// to them, then the mixed content.
Bytes EarlyMethodData() {
  Bytes d(90, ' ');
  d.insert(d.end(), 40, 'A');
  for (int v = 10; v < 200; ++v) d.push_back(static_cast<uint8_t>(v));
  for (int v = 90; v > 20; --v) d.push_back(static_cast<uint8_t>(v));
  d.insert(d.end(), 60, 0);
  Bytes rest = MixedContent(150000, 3);
  d.insert(d.end(), rest.begin(), rest.end());
  return d;
}

struct Early {
  const char* Method;
  Bytes (*Encode)(const Bytes&);
};
const Early kEarly[] = {{"-lh1-", EncodeLh1}, {"-lzs-", EncodeLzs}, {"-lz5-", EncodeLz5}};

TEST(LzhDecode, EarlyMethodEncodersAreRightByLsar) {
  KELVORA_NEED_TOOLS("lsar");
  Bytes data = EarlyMethodData();
  for (const Early& e : kEarly) {
    SCOPED_TRACE(e.Method);
    Bytes packed = e.Encode(data);
    EXPECT_LT(packed.size(), data.size() * 3 / 4);
    std::string name = std::string("early") + e.Method[3] + ".lzh";
    // lsar takes no file whose first entry is -lzs- for an LZH: a stored one goes first.
    Bytes first = LzhArchiveOf("-lh0-", "first.txt", Bytes{'h', 'i', '\n'}, Bytes{'h', 'i', '\n'});
    first.pop_back();  // its end byte
    Bytes file = first;
    Bytes second = LzhArchiveOf(e.Method, "data.bin", packed, data);
    file.insert(file.end(), second.begin(), second.end());
    WriteFixtureFile(name, AsString(file));
    EXPECT_EQ(RunIn("lsar -t " + name + " | grep -q '2 passed, 0 failed'"), 0);
  }
}

TEST(LzhDecode, DecodesTheEarlyMethodsByteForByte) {
  Bytes data = EarlyMethodData();
  for (const Early& e : kEarly) {
    SCOPED_TRACE(e.Method);
    DecodeResult r = DecodeLzhData(e.Method, e.Encode(data), data.size());
    EXPECT_EQ(r.Status, DecodeStatus::kDone);
    EXPECT_TRUE(r.Out == data);
  }
}

// ---- hostile data ----

// Five bytes "aaaaa": a byte, a match of three at distance 1, a byte.
TestBlock FiveAs() {
  TestBlock b;
  b.Count = 3;
  b.Literal = {{'a', 1}, {256, 1}};
  b.Items = {{'a', 0}, {256, 0}, {'a', 0}};
  return b;
}
Bytes Lh5Blocks(const std::vector<TestBlock>& blocks) { return WriteBlocks(blocks, 4); }
Bytes Cut(Bytes b, size_t keep) {
  b.resize(std::min(keep, b.size()));
  return b;
}
Bytes Plus(Bytes b, const Bytes& more) {
  b.insert(b.end(), more.begin(), more.end());
  return b;
}

struct Hostile {
  std::string Name;
  std::string Method;
  Bytes Data;
  uint64_t Limit;
  DecodeStatus Expect;
};

std::vector<Hostile> HostileCases() {
  std::vector<Hostile> cases;
  Bytes five = Lh5Blocks({FiveAs()});
  cases.push_back({"a well-formed block", "-lh5-", five, 5, DecodeStatus::kDone});
  cases.push_back({"cut by its last byte", "-lh5-", Cut(five, five.size() - 1), 5, DecodeStatus::kTooShort});
  cases.push_back({"cut in half", "-lh5-", Cut(five, five.size() / 2), 5, DecodeStatus::kTooShort});
  cases.push_back({"no packed bytes", "-lh5-", {}, 5, DecodeStatus::kTooShort});
  cases.push_back({"a declared size past the last block", "-lh5-", five, 6, DecodeStatus::kTooShort});
  TestBlock back = FiveAs();
  back.Position = 3;  // distance 5 or more, one byte made
  back.Count = 2;
  back.Items = {{'a', 0}, {256, 1}};
  cases.push_back({"a match reaching before the first byte", "-lh5-", Lh5Blocks({back}), 4,
                   DecodeStatus::kDamaged});
  TestBlock first = FiveAs();
  first.Count = 1;
  first.Items = {{256, 0}};
  cases.push_back({"a match before any byte", "-lh5-", Lh5Blocks({first}), 3, DecodeStatus::kDamaged});
  TestBlock over = FiveAs();
  over.LengthCode = {1, 1, 1};
  cases.push_back({"an over-subscribed code of code lengths", "-lh5-", Lh5Blocks({over}), 5,
                   DecodeStatus::kDamaged});
  TestBlock overLiteral = FiveAs();
  overLiteral.Literal = {{'a', 1}, {'b', 1}, {256, 1}};
  cases.push_back({"an over-subscribed literal code", "-lh5-", Lh5Blocks({overLiteral}), 5,
                   DecodeStatus::kDamaged});
  TestBlock incomplete = FiveAs();
  incomplete.Literal = {{'a', 1}, {256, 2}};
  incomplete.Items = {{'a', 0}};
  incomplete.Count = 1;
  cases.push_back({"a literal code with patterns left over", "-lh5-", Lh5Blocks({incomplete}), 1,
                   DecodeStatus::kDamaged});
  TestBlock tooLong = FiveAs();
  tooLong.LengthCode = {3, 3, 3, 3, 3, 3, 3, 17};
  cases.push_back({"a code length past 16", "-lh5-", Lh5Blocks({tooLong}), 5, DecodeStatus::kDamaged});
  TestBlock zero = FiveAs();
  zero.Count = 0;
  cases.push_back({"a block count of zero", "-lh5-", Lh5Blocks({zero}), 5, DecodeStatus::kDamaged});
  TestBlock noPosition = FiveAs();
  noPosition.Position = 15;  // -lh5- has 14
  cases.push_back({"a position symbol the method lacks", "-lh5-", Lh5Blocks({noPosition}), 5,
                   DecodeStatus::kDamaged});
  cases.push_back({"a match running past the declared size", "-lh5-", five, 3, DecodeStatus::kTooLong});
  TestBlock more = FiveAs();
  more.Count = 4;
  more.Items.push_back({'a', 0});
  cases.push_back({"symbols left in the block at the declared size", "-lh5-", Lh5Blocks({more}), 5,
                   DecodeStatus::kTooLong});
  cases.push_back({"a second block past the declared size", "-lh5-", Lh5Blocks({FiveAs(), FiveAs()}), 5,
                   DecodeStatus::kTooLong});
  cases.push_back({"packed bytes after the data", "-lh5-", Plus(five, {0, 0}), 5, DecodeStatus::kTooLong});

  Bytes abc = {'a', 'b', 'c', 'd', 'e', 'f'};
  cases.push_back({"stored", "-lh0-", abc, 6, DecodeStatus::kDone});
  cases.push_back({"stored, more bytes than declared", "-lz4-", abc, 3, DecodeStatus::kTooLong});
  cases.push_back({"stored, fewer bytes than declared", "-lh0-", abc, 9, DecodeStatus::kTooShort});
  cases.push_back({"an empty entry", "-lh5-", {}, 0, DecodeStatus::kDone});
  cases.push_back({"a method not decoded", "-lh2-", five, 5, DecodeStatus::kNotDecoded});

  Bytes text;
  for (int i = 0; i < 300; ++i) text.push_back(static_cast<uint8_t>("hello, hello world! "[i % 20]));
  for (const Early& e : kEarly) {
    Bytes packed = e.Encode(text);
    std::string m = e.Method;
    cases.push_back({m + " well-formed", m, packed, text.size(), DecodeStatus::kDone});
    cases.push_back({m + " cut by its last byte", m, Cut(packed, packed.size() - 1), text.size(),
                     DecodeStatus::kTooShort});
    cases.push_back({m + " with a smaller declared size", m, packed, text.size() - 7, DecodeStatus::kTooLong});
    cases.push_back({m + " with packed bytes after the data", m, Plus(packed, {0x55}), text.size(),
                     DecodeStatus::kTooLong});
    cases.push_back({m + " with no packed bytes", m, {}, text.size(), DecodeStatus::kTooShort});
  }
  return cases;
}

TEST(LzhDecode, HostileDataEndsAsItShould) {
  for (const Hostile& c : HostileCases()) {
    SCOPED_TRACE(c.Name);
    DecodeResult r = DecodeLzhData(c.Method, c.Data, c.Limit);
    EXPECT_EQ(static_cast<int>(r.Status), static_cast<int>(c.Expect));
    EXPECT_LE(r.Out.size(), c.Limit);
    if (c.Expect == DecodeStatus::kDone) EXPECT_EQ(r.Out.size(), c.Limit);
  }
  DecodeResult five = DecodeLzhData("-lh5-", Lh5Blocks({FiveAs()}), 5);
  EXPECT_EQ(AsString(five.Out), "aaaaa");
}

TEST(LzhDecode, AWorkspaceTooSmallIsRefused) {
  Bytes five = Lh5Blocks({FiveAs()});
  for (const char* method : {"-lh5-", "-lh1-", "-lzs-", "-lz5-"}) {
    SCOPED_TRACE(method);
    LzhMethod m = archive::LzhMethodOf(reinterpret_cast<const uint8_t*>(method));
    DecodeResult r = RunDecoder(five, 5, archive::LzhWorkspaceBytes(m) - archive::lzfamily::kAlignSlack - 1,
                                [m](archive::PackedSource& src, archive::DecodedSink& sink,
                                    const archive::Workspace& ws) { return archive::DecodeLzh(m, src, sink, ws); });
    EXPECT_EQ(r.Status, DecodeStatus::kWindowTooLarge);
    EXPECT_TRUE(r.Out.empty());
  }
}

}  // namespace
}  // namespace kelvora::testing
