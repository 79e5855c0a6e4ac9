// Unshrink against a shrink writer of the test's own: no archiver here writes
// method 1, so the writer's archives are first held against unzip -t (which
// unshrinks), then decoded here and compared byte for byte. The writer clears
// when its table is full, as PKZIP does, or as often as asked, to reach partial
// clearing early. (Clearing early over a table that has codes freed at an earlier
// clear and never reused, unzip keeps some of their parents where this decoder,
// as the note reads, frees them; a full table has no such codes, since every
// freed code is reused before it fills again, so the samples clear early only
// where that does not arise.)
#include <gtest/gtest.h>

#include <map>

#include "tests/decode/zip_decoding.h"

namespace kelvora::testing {
namespace {

using archive::DecodeStatus;

struct CodeWriter {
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

// LZW as method 1 has it. clearEvery > 0 clears after that many codes besides
// whenever the table is full.
Bytes Shrink(const Bytes& in, uint32_t clearEvery = 0) {
  constexpr uint32_t kCodes = 8192;
  CodeWriter w;
  if (in.empty()) return w.Out;
  std::map<uint32_t, uint32_t> child;   // (parent << 8 | byte) -> code
  std::vector<uint32_t> parent(kCodes, 0), last(kCodes, 0);
  std::vector<bool> used(kCodes, false);
  uint32_t bits = 9;
  uint32_t free = 257;
  uint32_t sinceClear = 0;
  auto emit = [&](uint32_t code) {
    while (code >= (1u << bits)) {
      w.Put(256, bits);
      w.Put(1, bits);
      ++bits;
    }
    w.Put(code, bits);
  };
  auto clear = [&] {
    w.Put(256, bits);
    w.Put(2, bits);
    std::vector<bool> extended(kCodes, false);
    for (uint32_t c = 257; c < kCodes; ++c) {
      if (used[c] && parent[c] >= 257) extended[parent[c]] = true;
    }
    for (uint32_t c = 257; c < kCodes; ++c) {
      if (used[c] && !extended[c]) {
        used[c] = false;
        child.erase(parent[c] << 8 | last[c]);
      }
    }
    free = 257;
    while (free < kCodes && used[free]) ++free;
    sinceClear = 0;
  };
  uint32_t current = in[0];
  for (size_t i = 1; i < in.size(); ++i) {
    uint32_t key = current << 8 | in[i];
    auto found = child.find(key);
    if (found != child.end()) {
      current = found->second;
      continue;
    }
    emit(current);
    ++sinceClear;
    if (free >= kCodes || (clearEvery > 0 && sinceClear >= clearEvery)) clear();
    if (free < kCodes) {
      child[key] = free;
      parent[free] = current;
      last[free] = in[i];
      used[free] = true;
      // The width grows as soon as a code needs it, before that code is used.
      if (free == (1u << bits) && bits < 13) {
        w.Put(256, bits);
        w.Put(1, bits);
        ++bits;
      }
      while (free < kCodes && used[free]) ++free;
    }
    current = in[i];
  }
  emit(current);
  return w.Out;
}

struct Sample {
  const char* Name;
  Bytes Content;
  uint32_t ClearEvery;
};

std::vector<Sample> Samples() {
  return {{"one", AsBytes("x"), 0},
          {"short", AsBytes("abababababababababababab"), 0},
          {"text", TextBytes(400000), 0},
          {"text_cleared", TextBytes(100000, 3), 700},
          {"random", RandomBytes(60000), 0},
          {"runs", RunBytes(150000), 0},
          {"runs_cleared", RunBytes(50000), 50},
          {"mixed", MixedBytes(300000), 0}};
}

TEST(Unshrink, DecodesWhatUnzipAccepts) {
  KELVORA_NEED_TOOLS("unzip");
  for (const Sample& s : Samples()) {
    Bytes packed = Shrink(s.Content, s.ClearEvery);
    std::string zip = std::string("shrink_") + s.Name + ".zip";
    Bytes archive = MakeZip(s.Name, {1, 0, CrcOf(s.Content), s.Content.size(), packed});
    WriteFixtureFile(zip, AsString(archive));
    // The writer is right by an independent reader first.
    EXPECT_EQ(RunIn("unzip -tq " + zip), 0) << zip << " fails unzip -t";
    DecodeResult r = Decode(ZipMethod::kShrink, packed, s.Content.size());
    EXPECT_EQ(r.Status, DecodeStatus::kDone) << s.Name;
    EXPECT_TRUE(r.Out == s.Content) << s.Name;
    // Declared one byte longer than the codes make; and one shorter, which the
    // codes cannot tell when it falls at the end of a code (no end code), only
    // the entry's CRC.
    EXPECT_EQ(Decode(ZipMethod::kShrink, packed, s.Content.size() + 1).Status, DecodeStatus::kTooShort)
        << s.Name;
    DecodeResult shorter = Decode(ZipMethod::kShrink, packed, s.Content.size() - 1);
    EXPECT_TRUE(shorter.Status == DecodeStatus::kTooLong || shorter.Status == DecodeStatus::kDone) << s.Name;
    EXPECT_TRUE(shorter.Out == Bytes(s.Content.begin(), s.Content.end() - 1)) << s.Name;
  }
  // An empty entry has no codes at all.
  EXPECT_EQ(Decode(ZipMethod::kShrink, {}, 0).Status, DecodeStatus::kDone);
}

TEST(Unshrink, ACutStreamIsTooShortWhereverItIsCut) {
  Bytes source = MixedBytes(3000, 8);
  Bytes packed = Shrink(source, 40);
  for (size_t n = 0; n + 1 < packed.size(); ++n) {
    Bytes cut(packed.begin(), packed.begin() + static_cast<long>(n));
    ASSERT_EQ(Decode(ZipMethod::kShrink, cut, source.size()).Status, DecodeStatus::kTooShort) << n;
  }
  EXPECT_EQ(Decode(ZipMethod::kShrink, packed, source.size(), 0, packed.size() / 2).Status,
            DecodeStatus::kUnreadable);
}

TEST(Unshrink, RefusesCodesTheTableDoesNotHave) {
  auto codes = [](std::vector<std::pair<uint32_t, uint32_t>> list) {
    CodeWriter w;
    for (auto [code, bits] : list) w.Put(code, bits);
    return w.Out;
  };
  struct Case {
    const char* Name;
    Bytes Packed;
    uint64_t Limit;
    DecodeStatus Expected;
  };
  std::vector<Case> cases = {
      {"a first code past the literals", codes({{300, 9}}), 2, DecodeStatus::kDamaged},
      {"a code not yet made", codes({{'a', 9}, {258, 9}}), 4, DecodeStatus::kDamaged},
      {"the code being made", codes({{'a', 9}, {257, 9}}), 3, DecodeStatus::kDone},
      {"an unknown control code", codes({{'a', 9}, {256, 9}, {3, 9}, {'b', 9}}), 2, DecodeStatus::kDamaged},
      {"a code size past 13", codes({{'a', 9}, {256, 9}, {1, 9}, {256, 10}, {1, 10}, {256, 11}, {1, 11},
                                     {256, 12}, {1, 12}, {256, 13}, {1, 13}, {'b', 13}}),
       2, DecodeStatus::kDamaged},
      {"a larger code size", codes({{'a', 9}, {256, 9}, {1, 9}, {'b', 10}}), 2, DecodeStatus::kDone},
      // The clear frees 257 ("ab") and 258 ("ba"), both leaves; 257 is the one
      // being made next, 258 names nothing.
      {"a cleared code", codes({{'a', 9}, {'b', 9}, {'a', 9}, {256, 9}, {2, 9}, {258, 9}}), 5,
       DecodeStatus::kDamaged},
  };
  for (const Case& c : cases) {
    DecodeResult r = Decode(ZipMethod::kShrink, c.Packed, c.Limit);
    EXPECT_EQ(r.Status, c.Expected) << c.Name;
  }
}

}  // namespace
}  // namespace kelvora::testing
