// The ARJ decoders: on archives arj makes with every method, and on hostile data.
#include <gtest/gtest.h>

#include "lzh_arj_harness.h"

namespace kelvora::testing {
namespace {

using archive::DecodeStatus;

DecodeResult DecodeArjAt(const Bytes& file, uint8_t method, uint64_t at, uint64_t packed, uint64_t limit) {
  return RunDecoder(file, at, packed, limit, archive::ArjWorkspaceBytes(method),
                    [method](archive::PackedSource& src, archive::DecodedSink& sink,
                             const archive::Workspace& ws) { return archive::DecodeArj(method, src, sink, ws); });
}
DecodeResult DecodeArjData(uint8_t method, const Bytes& packed, uint64_t limit) {
  return DecodeArjAt(packed, method, 0, packed.size(), limit);
}

const char* const kSources[] = {"mixed.bin", "text.txt", "small.txt", "far.bin"};

bool MakeArjArchives() {
  static bool made = false, ok = false;
  if (made) return ok;
  made = true;
  WriteFixtureFile("arj/mixed.bin", AsString(MixedContent(300000, 2)));
  std::string text;
  for (int i = 0; i < 12000; ++i) text += "entry " + std::to_string(i * 53 % 2003) + " in a listing\n";
  WriteFixtureFile("arj/text.txt", text);
  WriteFixtureFile("arj/small.txt", "tiny tiny tiny tiny tiny tiny tiny file\n");
  // Noise that comes again 25,000 bytes later: within the window of methods 1 to 3.
  Bytes far;
  for (uint32_t i = 0, x = 5; i < 25000; ++i) far.push_back(static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 23));
  far.insert(far.end(), far.begin(), far.begin() + 20000);
  WriteFixtureFile("arj/far.bin", AsString(far));
  ok = true;
  for (int m = 0; m <= 4; ++m)
    for (const char* s : kSources)
      ok = ok && RunIn("cd arj && arj a -y -m" + std::to_string(m) + " " + s + std::to_string(m) + ".arj " + s) == 0;
  return ok;
}

Bytes ArjFixture(const std::string& source, int method) {
  return Fixture("arj/" + source + std::to_string(method) + ".arj");
}

TEST(ArjDecode, DecodesWhatArjMakesByteForByte) {
  KELVORA_NEED_TOOLS("arj");
  ASSERT_TRUE(MakeArjArchives());
  for (int m = 0; m <= 4; ++m) {
    for (const char* s : kSources) {
      SCOPED_TRACE(std::string(s) + " -m" + std::to_string(m));
      Bytes file = ArjFixture(s, m);
      Bytes source = Fixture(std::string("arj/") + s);
      PackedEntry e = FirstArjEntry(file);
      ASSERT_TRUE(e.Found);
      // arj stores what does not shrink: the text files shrink with every method,
      // far.bin with those whose window reaches back to its repeat.
      std::string name = s;
      if (name.ends_with(".txt") || (name == "far.bin" && m <= 3)) EXPECT_EQ(e.Method, std::to_string(m));
      EXPECT_EQ(e.Original, source.size());
      DecodeResult r = DecodeArjAt(file, static_cast<uint8_t>(e.Method[0] - '0'), e.At, e.Packed, e.Original);
      EXPECT_EQ(r.Status, DecodeStatus::kDone);
      EXPECT_TRUE(r.Out == source);
    }
  }
}

// ---- hostile data ----

// Method 4 written item by item: a byte, or a match of length bytes from distance back.
struct FastItem {
  bool Match;
  uint32_t Value;     // the byte, or the length
  uint32_t Distance;
};
Bytes WriteFastest(const std::vector<FastItem>& items) {
  BitWriter w;
  auto ones = [&w](uint32_t n, uint32_t most) {
    for (uint32_t i = 0; i < n; ++i) w.Put(1, 1);
    if (n < most) w.Put(0, 1);
  };
  for (const FastItem& it : items) {
    if (!it.Match) {
      ones(0, 7);
      w.Put(it.Value, 8);
      continue;
    }
    uint32_t c = it.Value - 2, n = 0;
    while (n < 7 && c >= (2u << n) - 1) ++n;
    ones(n, 7);
    w.Put(c - ((1u << n) - 1), n);
    uint32_t d = it.Distance - 1, p = 0;
    while (p < 4 && d >= 512 * ((2u << p) - 1)) ++p;
    ones(p, 4);
    w.Put(d - 512 * ((1u << p) - 1), 9 + p);
  }
  return w.Finish();
}

Bytes Cut(Bytes b, size_t keep) {
  b.resize(std::min(keep, b.size()));
  return b;
}
Bytes Plus(Bytes b, const Bytes& more) {
  b.insert(b.end(), more.begin(), more.end());
  return b;
}

// A block of 'a' and matches of 256 at distance 1 that makes 33,537 bytes, then a
// block with one match of 256 from 32,769 back: inside -lh7-'s window, outside ARJ's.
Bytes FarMatch() {
  TestBlock near;
  near.Literal = {{'a', 1}, {509, 1}};
  near.Items.push_back({'a', 0});
  for (int i = 0; i < 131; ++i) near.Items.push_back({509, 0});
  near.Count = static_cast<uint32_t>(near.Items.size());
  TestBlock far = near;
  far.Position = 16;
  far.Items = {{509, 0}};
  far.Count = 1;
  return WriteBlocks({near, far}, 5);
}
constexpr uint64_t kFarMatchSize = 1 + 132 * 256;

struct Hostile {
  std::string Name;
  uint8_t Method;
  Bytes Data;
  uint64_t Limit;
  DecodeStatus Expect;
};

std::vector<Hostile> HostileCases() {
  std::vector<Hostile> cases;
  Bytes five = WriteFastest({{false, 'a', 0}, {true, 4, 1}});
  cases.push_back({"fastest, well-formed", 4, five, 5, DecodeStatus::kDone});
  cases.push_back({"fastest, cut by its last byte", 4, Cut(five, five.size() - 1), 5, DecodeStatus::kTooShort});
  cases.push_back({"fastest, a declared size past the data", 4, five, 9, DecodeStatus::kTooShort});
  cases.push_back({"fastest, a match past the declared size", 4, five, 3, DecodeStatus::kTooLong});
  cases.push_back({"fastest, packed bytes after the data", 4, Plus(five, {0x80}), 5, DecodeStatus::kTooLong});
  cases.push_back({"fastest, a match reaching before the first byte", 4,
                   WriteFastest({{false, 'a', 0}, {true, 4, 2}}), 5, DecodeStatus::kDamaged});
  cases.push_back({"fastest, a match before any byte", 4, WriteFastest({{true, 3, 1}}), 3, DecodeStatus::kDamaged});
  std::vector<FastItem> items;  // the longest match from the farthest: every width of both codes
  for (int i = 0; i < 16000; ++i) items.push_back({false, static_cast<uint8_t>(i * 7 + i / 256), 0});
  items.push_back({true, 256, 15872});
  items.push_back({true, 3, 513});
  cases.push_back({"fastest, the longest match from the farthest", 4, WriteFastest(items), 16000 + 259,
                   DecodeStatus::kDone});
  cases.push_back({"a match farther than ARJ's window", 1, FarMatch(), kFarMatchSize, DecodeStatus::kDamaged});
  cases.push_back({"stored, more bytes than declared", 0, five, 2, DecodeStatus::kTooLong});
  cases.push_back({"stored, fewer bytes than declared", 0, five, 99, DecodeStatus::kTooShort});
  cases.push_back({"a method not decoded", 5, five, 5, DecodeStatus::kNotDecoded});
  return cases;
}

TEST(ArjDecode, HostileDataEndsAsItShould) {
  for (const Hostile& c : HostileCases()) {
    SCOPED_TRACE(c.Name);
    DecodeResult r = DecodeArjData(c.Method, c.Data, c.Limit);
    EXPECT_EQ(static_cast<int>(r.Status), static_cast<int>(c.Expect));
    EXPECT_LE(r.Out.size(), c.Limit);
    if (c.Expect == DecodeStatus::kDone) EXPECT_EQ(r.Out.size(), c.Limit);
  }
  EXPECT_EQ(AsString(DecodeArjData(4, WriteFastest({{false, 'a', 0}, {true, 4, 1}}), 5).Out), "aaaaa");
}

TEST(ArjDecode, FastestDecodesEveryWidthOfItsCodes) {
  std::vector<FastItem> items;
  Bytes expect;
  for (int i = 0; i < 16000; ++i) {
    items.push_back({false, static_cast<uint8_t>(i * 7 + i / 256), 0});
    expect.push_back(static_cast<uint8_t>(i * 7 + i / 256));
  }
  // Every length from 3 to 256 and distances across each width of the position code.
  uint32_t distance = 1;
  for (uint32_t length = 3; length <= 256; ++length) {
    items.push_back({true, length, distance});
    for (uint32_t k = 0; k < length; ++k) expect.push_back(expect[expect.size() - distance]);
    distance = distance * 3 % 15872 + 1;
  }
  items.push_back({true, 256, 15872});
  for (uint32_t k = 0; k < 256; ++k) expect.push_back(expect[expect.size() - 15872]);
  DecodeResult r = DecodeArjData(4, WriteFastest(items), expect.size());
  EXPECT_EQ(r.Status, DecodeStatus::kDone);
  EXPECT_TRUE(r.Out == expect);
}

TEST(ArjDecode, TheSameFarMatchIsWithinLh7sWindow) {
  // The one rule that tells ARJ's blocks from -lh7-'s: how far back a match may reach.
  {
    DecodeResult r = RunDecoder(FarMatch(), kFarMatchSize, archive::LzhWorkspaceBytes(archive::LzhMethod::kLh7),
                                [](archive::PackedSource& src, archive::DecodedSink& sink,
                                   const archive::Workspace& ws) {
                                  return archive::DecodeLzh(archive::LzhMethod::kLh7, src, sink, ws);
                                });
    EXPECT_EQ(r.Status, DecodeStatus::kDone);
    EXPECT_EQ(r.Out, Bytes(kFarMatchSize, 'a'));
  }
}

}  // namespace
}  // namespace kelvora::testing
