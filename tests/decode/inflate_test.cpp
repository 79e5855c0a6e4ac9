// Inflate against the real compressors: zip -1 to -9 and 7-Zip's Deflate64 on
// files of several kinds, Python's zlib for the stream forms a zip rarely makes
// (stored and fixed blocks, flushes, the farthest distance), and hand-made hostile
// streams, each with the ending it must have.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "tests/decode/zip_decoding.h"

namespace kelvora::testing {
namespace {

using archive::DecodeStatus;

const char* Name(DecodeStatus s) {
  switch (s) {
    case DecodeStatus::kDone: return "done";
    case DecodeStatus::kDamaged: return "damaged";
    case DecodeStatus::kTooLong: return "too long";
    case DecodeStatus::kTooShort: return "too short";
    case DecodeStatus::kWindowTooLarge: return "window too large";
    case DecodeStatus::kNotDecoded: return "not decoded";
    case DecodeStatus::kUnreadable: return "unreadable";
  }
  return "?";
}

void WriteBytes(const std::string& relative, const Bytes& b) {
  std::ofstream(FixtureDir() + "/" + relative, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// The sources every real-compressor test packs.
struct Source {
  const char* Name;
  Bytes Content;
};
std::vector<Source> Sources() {
  return {{"empty", {}},
          {"one", AsBytes("x")},
          {"text", TextBytes(300000)},
          {"random", RandomBytes(100000)},
          {"runs", RunBytes(200000)},
          {"mixed", MixedBytes(400000)}};
}

TEST(Inflate, DecodesWhatZipMakesAtEveryLevel) {
  KELVORA_NEED_TOOLS("zip");
  for (const Source& s : Sources()) WriteBytes(s.Name, s.Content);
  for (int level = 1; level <= 9; ++level) {
    for (const Source& s : Sources()) {
      std::string zip = "z" + std::to_string(level) + s.Name + ".zip";
      ASSERT_EQ(RunIn("zip -q -X -" + std::to_string(level) + " " + zip + " " + s.Name), 0);
      ZipEntry e;
      ASSERT_TRUE(FirstZipEntry(Fixture(zip), e)) << zip;
      if (e.Method == 0) {
        // zip stores what does not shrink; nothing to inflate.
        EXPECT_EQ(e.Packed, s.Content) << zip;
        continue;
      }
      ASSERT_EQ(e.Method, 8) << zip;
      DecodeResult r = Decode(ZipMethod::kDeflate, e.Packed, e.Size);
      EXPECT_EQ(r.Status, DecodeStatus::kDone) << zip << ": " << Name(r.Status);
      EXPECT_TRUE(r.Out == s.Content) << zip;
      EXPECT_EQ(CrcOf(r.Out), e.Crc) << zip;
    }
  }
}

TEST(Inflate, DecodesWhat7ZipMakesAsDeflate64) {
  KELVORA_NEED_TOOLS("7zz");
  // Deflate64 differs only past 32 KB back and in matches past 258: repeats that
  // far apart and that long make 7-Zip use both.
  Bytes far = RandomBytes(50000, 9);
  Bytes twice = far;
  twice.insert(twice.end(), far.begin(), far.end());
  twice.insert(twice.end(), far.begin(), far.end());
  std::vector<Source> sources = Sources();
  sources.push_back({"far", twice});
  for (const Source& s : sources) {
    WriteBytes(s.Name, s.Content);
    for (const char* level : {"-mx1", "-mx9"}) {
      std::string zip = std::string("d64") + level + s.Name + ".zip";
      ASSERT_EQ(RunIn(std::string("7zz a -bd -y -tzip -mm=Deflate64 ") + level + " " + zip + " " + s.Name), 0);
      ZipEntry e;
      ASSERT_TRUE(FirstZipEntry(Fixture(zip), e)) << zip;
      if (e.Method == 0) {
        // 7-Zip stores what does not shrink.
        EXPECT_EQ(e.Packed, s.Content) << zip;
        continue;
      }
      ASSERT_EQ(e.Method, 9) << zip;
      DecodeResult r = Decode(ZipMethod::kDeflate64, e.Packed, e.Size);
      EXPECT_EQ(r.Status, DecodeStatus::kDone) << zip << ": " << Name(r.Status);
      EXPECT_TRUE(r.Out == s.Content) << zip;
      // Plain inflate must refuse what only Deflate64 allows.
      if (s.Content == twice) {
        EXPECT_NE(Decode(ZipMethod::kDeflate, e.Packed, e.Size).Status, DecodeStatus::kDone) << zip;
      }
    }
  }
}

// Python's zlib makes raw streams of the forms named; the test decodes each and
// holds it against the source.
TEST(Inflate, DecodesEveryFormOfStreamZlibMakes) {
  KELVORA_NEED_TOOLS("python3");
  static const char* kScript = R"(
import zlib, os, random
random.seed(5)
text = b''.join(random.choice([b'old ', b'disk ', b'archive ', b'kept\n', b'ZIP ']) for _ in range(40000))
noise = bytes(random.getrandbits(8) for _ in range(70000))
far = noise[:32768]
def raw(data, level=6, strategy=zlib.Z_DEFAULT_STRATEGY, wbits=-15, mem=8, flushes=()):
    c = zlib.compressobj(level, zlib.DEFLATED, wbits, mem, strategy)
    out, at = b'', 0
    for cut, mode in flushes:
        out += c.compress(data[at:cut]) + c.flush(mode)
        at = cut
    return out + c.compress(data[at:]) + c.flush()
cases = {
  'stored': (noise, raw(noise, 0)),
  'stored_empty': (b'', raw(b'', 0)),
  'fixed': (text, raw(text, 6, zlib.Z_FIXED)),
  'fixed_one': (b'A', raw(b'A', 6, zlib.Z_FIXED)),
  'huffman_only': (text, raw(text, 6, zlib.Z_HUFFMAN_ONLY)),
  'rle': (b'\0' * 100000 + text, raw(b'\0' * 100000 + text, 6, zlib.Z_RLE)),
  'level1': (text + noise, raw(text + noise, 1)),
  'level9': (text + noise, raw(text + noise, 9)),
  'window9': (text, raw(text, 9, wbits=-9)),
  'mem1': (text, raw(text, 9, mem=1)),
  'distance_32768': (far + far, raw(far + far, 9)),
  'long_runs': (b'ab' * 50000, raw(b'ab' * 50000, 9)),
  'sync_flushes': (text, raw(text, 6, flushes=[(1, zlib.Z_SYNC_FLUSH), (5000, zlib.Z_SYNC_FLUSH), (5000, zlib.Z_FULL_FLUSH), (90000, zlib.Z_PARTIAL_FLUSH)])),
  'empty': (b'', raw(b'')),
  'bomb_262150': (b'\0' * 262150, raw(b'\0' * 262150, 9)),
}
for name, (source, packed) in cases.items():
    open(name + '.src', 'wb').write(source)
    open(name + '.raw', 'wb').write(packed)
open('cases', 'w').write('\n'.join(cases))
)";
  WriteBytes("zlib_cases.py", AsBytes(kScript));
  ASSERT_EQ(RunIn("python3 zlib_cases.py"), 0);
  std::string names = AsString(Fixture("cases"));
  size_t at = 0;
  int count = 0;
  while (at < names.size()) {
    size_t end = names.find('\n', at);
    if (end == std::string::npos) end = names.size();
    std::string name = names.substr(at, end - at);
    at = end + 1;
    Bytes source = Fixture(name + ".src");
    Bytes packed = Fixture(name + ".raw");
    DecodeResult r = Decode(ZipMethod::kDeflate, packed, source.size());
    EXPECT_EQ(r.Status, DecodeStatus::kDone) << name << ": " << Name(r.Status);
    EXPECT_TRUE(r.Out == source) << name;
    // One byte more or less declared than the stream holds.
    DecodeResult shorter = Decode(ZipMethod::kDeflate, packed, source.size() + 1);
    EXPECT_EQ(shorter.Status, DecodeStatus::kTooShort) << name;
    EXPECT_TRUE(shorter.Out == source) << name;
    if (!source.empty()) {
      DecodeResult longer = Decode(ZipMethod::kDeflate, packed, source.size() - 1);
      EXPECT_EQ(longer.Status, DecodeStatus::kTooLong) << name;
      EXPECT_EQ(longer.Out.size(), source.size() - 1) << name;
    }
    // Bytes after the final block are data the stream does not account for.
    Bytes padded = packed;
    padded.insert(padded.end(), 1, 0xFF);
    EXPECT_EQ(Decode(ZipMethod::kDeflate, padded, source.size()).Status, DecodeStatus::kTooLong) << name;
    ++count;
  }
  EXPECT_EQ(count, 15);
}

// ---- hand-made streams ----

// Bits written as deflate reads them: fields low bit first, Huffman codes high bit first.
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
  void PutCode(uint32_t code, uint32_t bits) {
    for (uint32_t i = bits; i-- > 0;) Put(code >> i & 1, 1);
  }
  // The fixed code's literal/length symbol.
  void Fixed(uint32_t symbol) {
    if (symbol < 144) PutCode(0x30 + symbol, 8);
    else if (symbol < 256) PutCode(0x190 + symbol - 144, 9);
    else if (symbol < 280) PutCode(symbol - 256, 7);
    else PutCode(0xC0 + symbol - 280, 8);
  }
  void Align() { Used = (Used + 7) / 8 * 8; }
};

Bytes FixedBlock(const std::vector<uint32_t>& symbols, bool last = true) {
  BitWriter w;
  w.Put(last, 1);
  w.Put(1, 2);
  for (uint32_t s : symbols) {
    if (s >= 1000) w.PutCode(s - 1000, 5);  // a distance code
    else w.Fixed(s);
  }
  return w.Out;
}

Bytes StoredBlock(const std::string& data, uint32_t nlenXor = 0xFFFF) {
  BitWriter w;
  w.Put(1, 1);
  w.Put(0, 2);
  w.Align();
  w.Put(static_cast<uint32_t>(data.size()), 16);
  w.Put(static_cast<uint32_t>(data.size()) ^ nlenXor, 16);
  Bytes out = w.Out;
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// A dynamic block header: the counts, then code-length code lengths in the
// order deflate stores them, then (already coded) the rest.
Bytes DynamicHeader(uint32_t hlit, uint32_t hdist, const std::vector<uint32_t>& codeLengthLengths,
                    const std::function<void(BitWriter&)>& rest = [](BitWriter&) {}) {
  BitWriter w;
  w.Put(1, 1);
  w.Put(2, 2);
  w.Put(hlit - 257, 5);
  w.Put(hdist - 1, 5);
  w.Put(static_cast<uint32_t>(codeLengthLengths.size()) - 4, 4);
  for (uint32_t l : codeLengthLengths) w.Put(l, 3);
  rest(w);
  w.Put(0, 32);  // room for the decoder's reading ahead
  return w.Out;
}

struct Hostile {
  const char* Name;
  Bytes Packed;
  uint64_t Limit;
  DecodeStatus Expected;
  bool Deflate64 = false;
};

TEST(Inflate, GivesHostileStreamsTheirEnding) {
  // Code-length code: 16,17,18,0,8,7,9,6,10,5,11,4,12,3,13,2,14,1,15. With lengths
  // 2 for symbols 0, 8 and 18 and 3 for 16 and 17, say, sets can be made to break.
  std::vector<Hostile> cases = {
      {"literal then end", FixedBlock({'h', 'i', 256}), 2, DecodeStatus::kDone},
      {"distance before the start", FixedBlock({'a', 257, 1001, 256}), 4, DecodeStatus::kDamaged},
      {"distance one past what was made", FixedBlock({'a', 'b', 257, 1002, 256}), 5, DecodeStatus::kDamaged},
      {"distance as far as was made", FixedBlock({'a', 'b', 257, 1001, 256}), 5, DecodeStatus::kDone},
      {"distance code 30 in deflate", FixedBlock({'a', 257, 1030, 256}), 4, DecodeStatus::kDamaged},
      {"length code 286", FixedBlock({'a', 286, 256}), 4, DecodeStatus::kDamaged},
      {"length code 287", FixedBlock({'a', 287, 256}), 4, DecodeStatus::kDamaged},
      {"reserved block type", Bytes{0x07, 0, 0, 0}, 1, DecodeStatus::kDamaged},
      {"stored LEN and NLEN disagree", StoredBlock("abc", 0xFFFE), 3, DecodeStatus::kDamaged},
      {"stored block", StoredBlock("abc"), 3, DecodeStatus::kDone},
      {"stored block cut", [] { Bytes b = StoredBlock("abcdef"); b.resize(b.size() - 2); return b; }(), 6,
       DecodeStatus::kTooShort},
      {"stored block past Limit", StoredBlock("abcdef"), 4, DecodeStatus::kTooLong},
      {"no final block", FixedBlock({'a', 256}, false), 1, DecodeStatus::kTooShort},
      {"nothing at all", Bytes{}, 1, DecodeStatus::kTooShort},
      {"nothing, nothing declared", Bytes{}, 0, DecodeStatus::kTooShort},
      {"more literals than declared", FixedBlock({'a', 'b', 'c', 256}), 2, DecodeStatus::kTooLong},
      {"a match past Limit", FixedBlock({'a', 280, 1000, 256}), 10, DecodeStatus::kTooLong},
      // HLIT 287 and HLIT 286 with HDIST 32 do not exist in deflate.
      {"too many literal codes", DynamicHeader(287, 1, {2, 3, 3, 2, 2}), 1, DecodeStatus::kDamaged},
      // 19 lengths of 1: over-subscribed.
      {"code-length code over-subscribed", DynamicHeader(257, 1, std::vector<uint32_t>(19, 1)), 1,
       DecodeStatus::kDamaged},
      // One length of 1: incomplete.
      {"code-length code incomplete", DynamicHeader(257, 1, {0, 0, 0, 1}), 1, DecodeStatus::kDamaged},
      {"no code-length code", DynamicHeader(257, 1, {0, 0, 0, 0}), 1, DecodeStatus::kDamaged},
      // Code-length code {2, 2, 2, 2}: 0 -> 00, 16 -> 01, 17 -> 10, 18 -> 11.
      {"repeat with nothing before it", DynamicHeader(257, 1, {2, 2, 2, 2}, [](BitWriter& w) { w.PutCode(1, 2); }),
       1, DecodeStatus::kDamaged},
      // 138 zeros twice over 258 lengths: past the end.
      {"repeat past the last length", DynamicHeader(257, 1, {2, 2, 2, 2},
                                                    [](BitWriter& w) {
                                                      w.PutCode(3, 2);
                                                      w.Put(127, 7);
                                                      w.PutCode(3, 2);
                                                      w.Put(127, 7);
                                                    }),
       1, DecodeStatus::kDamaged},
      // 258 lengths of zero: no end-of-block code.
      {"no end-of-block code", DynamicHeader(257, 1, {2, 2, 2, 2},
                                             [](BitWriter& w) {
                                               w.PutCode(3, 2);
                                               w.Put(127, 7);
                                               w.PutCode(3, 2);
                                               w.Put(120 - 11, 7);
                                             }),
       1, DecodeStatus::kDamaged},
      // Literal/length lengths all 1 for 0..255, 256: over-subscribed. Code-length
      // code {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}: 0 -> 0, 1 -> 1.
      {"literal code over-subscribed",
       DynamicHeader(257, 1, {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
                     [](BitWriter& w) {
                       for (int i = 0; i < 257; ++i) w.PutCode(1, 1);
                       w.PutCode(0, 1);
                     }),
       1, DecodeStatus::kDamaged},
      // Only 'a' (length 1) and 256 (length 2): incomplete, and not a lone code.
      {"literal code incomplete",
       DynamicHeader(257, 1, {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
                     [](BitWriter& w) {
                       for (int i = 0; i < 257; ++i) w.PutCode(i == 'a' ? 1 : 0, 1);
                       w.PutCode(0, 1);
                     }),
       1, DecodeStatus::kDamaged},
      // 256 alone with one bit, no distances: a lone code, allowed; an empty block.
      // Without the room the other cases leave after it: bytes past the final block
      // would make it too long.
      {"a lone end-of-block code",
       [] {
         Bytes b = DynamicHeader(257, 1, {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
                                 [](BitWriter& w) {
                                   for (int i = 0; i < 257; ++i) w.PutCode(i == 256 ? 1 : 0, 1);
                                   w.PutCode(0, 1);
                                   w.PutCode(0, 1);  // the end-of-block code
                                 });
         b.resize(b.size() - 4);
         return b;
       }(),
       0, DecodeStatus::kDone},
  };
  for (const Hostile& h : cases) {
    DecodeResult r = Decode(h.Deflate64 ? ZipMethod::kDeflate64 : ZipMethod::kDeflate, h.Packed, h.Limit);
    EXPECT_EQ(r.Status, h.Expected) << h.Name << ": " << Name(r.Status);
    EXPECT_LE(r.Out.size(), h.Limit) << h.Name;
  }
}

TEST(Inflate, StopsABombAtItsDeclaredSize) {
  KELVORA_NEED_TOOLS("python3");
  ASSERT_EQ(RunIn("python3 -c \"import zlib;c=zlib.compressobj(9,zlib.DEFLATED,-15);"
                  "open('bomb.raw','wb').write(c.compress(bytes(262150))+c.flush())\""),
            0);
  Bytes bomb = Fixture("bomb.raw");
  DecodeResult r = Decode(ZipMethod::kDeflate, bomb, 10);
  EXPECT_EQ(r.Status, DecodeStatus::kTooLong);
  EXPECT_EQ(r.Out, Bytes(10, 0));
  // It stopped there, at the eleventh byte: most of the packed bytes (a few hundred,
  // in one piece of the source) were never taken into the bit buffer.
  EXPECT_GT(r.PackedLeft, bomb.size() / 2);
}

TEST(Inflate, ACutStreamIsTooShortWhereverItIsCut) {
  KELVORA_NEED_TOOLS("python3");
  ASSERT_EQ(RunIn("python3 -c \"import zlib,random;random.seed(2);"
                  "d=b''.join(random.choice([b'ab',b'cde',b'fghij',bytes([random.getrandbits(8)])]) for _ in range(3000));"
                  "c=zlib.compressobj(9,zlib.DEFLATED,-15);open('cut.src','wb').write(d);"
                  "open('cut.raw','wb').write(c.compress(d)+c.flush())\""),
            0);
  Bytes source = Fixture("cut.src");
  Bytes packed = Fixture("cut.raw");
  for (size_t n = 0; n < packed.size(); ++n) {
    Bytes cut(packed.begin(), packed.begin() + static_cast<long>(n));
    DecodeResult r = Decode(ZipMethod::kDeflate, cut, source.size());
    ASSERT_EQ(r.Status, DecodeStatus::kTooShort) << "cut to " << n << ": " << Name(r.Status);
    ASSERT_TRUE(std::equal(r.Out.begin(), r.Out.end(), source.begin())) << "cut to " << n;
  }
  // A read that fails is not a cut.
  EXPECT_EQ(Decode(ZipMethod::kDeflate, packed, source.size(), 0, packed.size() / 2).Status,
            DecodeStatus::kUnreadable);
}

TEST(Inflate, RefusesAWorkspaceTooSmall) {
  Bytes packed = FixedBlock({'a', 256});
  SetMemoryArchive(packed);
  static archive::Input in;
  archive::StartInput(in, packed.size());
  static archive::PackedSource src;
  archive::StartPacked(src, in, 0, packed.size());
  archive::DecodedSink sink{[](archive::DecodedSink&, const uint8_t*, uint32_t) {}, nullptr, 1, 0};
  std::vector<uint8_t> memory(archive::InflateWorkspaceBytes(false) - 1);
  EXPECT_EQ(archive::Inflate(src, sink, {memory.data(), static_cast<uint32_t>(memory.size())}, false),
            DecodeStatus::kWindowTooLarge);
  EXPECT_GT(archive::InflateWorkspaceBytes(true), archive::InflateWorkspaceBytes(false));
}

}  // namespace
}  // namespace kelvora::testing
