// LZMA, LZMA2, BCJ x86 and delta against streams made at test time by Python's
// lzma module (liblzma) and by 7zz, decoded byte for byte; and a table of hostile
// streams, some written by a small range encoder of the test's own.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "archive/decode.h"
#include "tests/archive/fixtures.h"

namespace kelvora::testing {
namespace {

using archive::DecodeStatus;

struct Collected {
  Bytes Out;
};

void TakeInto(archive::DecodedSink& sink, const uint8_t* bytes, uint32_t count) {
  static_cast<Collected*>(sink.Context)->Out.insert(static_cast<Collected*>(sink.Context)->Out.end(),
                                                    bytes, bytes + count);
}

archive::DecodedSink SinkFor(Collected& c, uint64_t limit) {
  return archive::DecodedSink{TakeInto, &c, limit, 0};
}

// The packed bytes as a member on its own, read through the platform's service.
struct Source {
  archive::Input In;
  archive::PackedSource Src;
  explicit Source(const Bytes& packed) {
    SetMemoryArchive(packed);
    archive::StartInput(In, packed.size());
    archive::StartPacked(Src, In, 0, packed.size());
  }
};

enum class Coder { kLzma, kLzma2, kAlone, kZip };

struct Decoded {
  DecodeStatus Status;
  Bytes Out;
};

// Decodes packed with the properties given (five bytes for LZMA, one for LZMA2),
// through the filters named ("x86", "delta:N"), the last one nearest the sink.
Decoded Decode(Coder coder, const Bytes& props, const Bytes& packed, uint64_t limit,
               const std::string& filter = "") {
  auto source = std::make_unique<Source>(packed);
  Collected c;
  archive::DecodedSink sink = SinkFor(c, limit);
  auto bcj = std::make_unique<archive::BcjX86Filter>();
  auto delta = std::make_unique<archive::DeltaFilter>();
  archive::DecodedSink* into = &sink;
  if (filter == "x86") {
    archive::StartBcjX86(*bcj, sink);
    into = &bcj->Face;
  } else if (filter.rfind("delta:", 0) == 0) {
    EXPECT_TRUE(archive::StartDelta(*delta, sink, std::stoul(filter.substr(6))));
    into = &delta->Face;
  }
  DecodeStatus status;
  std::vector<uint8_t> ws;
  if (coder == Coder::kLzma2) {
    uint32_t dictionary = 0;
    EXPECT_TRUE(archive::ParseLzma2Dictionary(props.at(0), dictionary));
    ws.resize(archive::Lzma2WorkspaceBytes(dictionary, limit));
    status = archive::DecodeLzma2(source->Src, *into, {ws.data(), static_cast<uint32_t>(ws.size())},
                                  dictionary);
  } else {
    archive::LzmaProperties p{};
    if (coder == Coder::kZip) {
      status = archive::ReadZipLzmaHeader(source->Src, p);
      if (status != DecodeStatus::kDone) return {status, c.Out};
    } else {
      EXPECT_TRUE(archive::ParseLzmaProperties(props.data(), p));
    }
    ws.resize(archive::LzmaWorkspaceBytes(p, limit));
    status = archive::DecodeLzma(source->Src, *into, {ws.data(), static_cast<uint32_t>(ws.size())}, p);
  }
  if (filter == "x86") archive::FinishBcjX86(*bcj);
  EXPECT_LE(c.Out.size(), limit);
  EXPECT_EQ(sink.Written, c.Out.size());
  return {status, c.Out};
}

Bytes Hex(const std::string& text) {
  Bytes b;
  for (size_t i = 0; i + 1 < text.size(); i += 2) b.push_back(std::stoul(text.substr(i, 2), nullptr, 16));
  return b;
}
std::string ReadText(const std::string& relative) {
  Bytes b = Fixture(relative);
  std::string s(b.begin(), b.end());
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// The contents, and the streams Python's lzma module makes of them: raw LZMA1 with
// various lc/lp/pb, raw LZMA2, BCJ and delta before LZMA2, and .lzma with its end
// marker. Each stream is <name>.<kind>, its properties in hex in <name>.<kind>.props.
const char* kMakeStreams = R"PY(
import lzma, random, shutil, sys
r = random.Random(7)
words = [bytes(r.choice(b'abcdefghijklmnopqrstuvwxyz') for _ in range(r.randint(2, 9))) for _ in range(400)]
text = b' '.join(r.choice(words) + (b'\n' if r.random() < 0.1 else b'') for _ in range(120000))
noise = r.randbytes(150000)
mixed = text[:50000] + noise[:40000] + text[50000:90000] + bytes(3000) + noise[40000:60000]
calls = bytearray(r.randbytes(70000))
for i in range(0, len(calls) - 5, 7):
    if r.random() < 0.5: calls[i] = 0xE8 + (i & 1); calls[i + 4] = r.choice([0, 0xFF, 0, 1])
code = open(shutil.which('ls'), 'rb').read()
contents = {'text': text, 'noise': noise, 'mixed': mixed, 'calls': bytes(calls), 'code': code,
            'tiny': b'a', 'empty': b''}
def props1(lc, lp, pb, d):
    return bytes([(pb * 5 + lp) * 9 + lc]) + d.to_bytes(4, 'little')
def props2(d):
    for b in range(41):
        if (2 | (b & 1)) << (b // 2 + 11) >= d: return bytes([b])
def save(name, kind, data, props):
    open(name + '.' + kind, 'wb').write(data)
    open(name + '.' + kind + '.props', 'w').write(props.hex())
for name, data in contents.items():
    open(name, 'wb').write(data)
    for lc, lp, pb in [(3, 0, 2), (0, 2, 0), (4, 0, 4), (1, 3, 1)]:
        d = 1 << 16
        f = [{'id': lzma.FILTER_LZMA1, 'preset': 6, 'lc': lc, 'lp': lp, 'pb': pb, 'dict_size': d}]
        save(name, 'lzma%d%d%d' % (lc, lp, pb), lzma.compress(data, lzma.FORMAT_RAW, filters=f),
             props1(lc, lp, pb, d))
    for d in [1 << 12, 3 << 19]:
        f = [{'id': lzma.FILTER_LZMA2, 'preset': 6, 'dict_size': d}]
        save(name, 'lzma2_%d' % d, lzma.compress(data, lzma.FORMAT_RAW, filters=f), props2(d))
    f = [{'id': lzma.FILTER_X86}, {'id': lzma.FILTER_LZMA2, 'preset': 6}]
    save(name, 'x86', lzma.compress(data, lzma.FORMAT_RAW, filters=f), props2(8 << 20))
    for dist in [1, 4, 256]:
        f = [{'id': lzma.FILTER_DELTA, 'dist': dist}, {'id': lzma.FILTER_LZMA2, 'preset': 6}]
        save(name, 'delta%d' % dist, lzma.compress(data, lzma.FORMAT_RAW, filters=f), props2(8 << 20))
    alone = lzma.compress(data, lzma.FORMAT_ALONE)
    save(name, 'alone', alone[13:], alone[:5])
# One LZMA2 stream of many chunks, text and noise in turn, with the filtered bytes
# beside it for the filters' own tests.
f = [{'id': lzma.FILTER_LZMA2, 'preset': 1, 'dict_size': 1 << 16}]
save('mixed', 'chunks', lzma.compress(mixed * 3, lzma.FORMAT_RAW, filters=f), props2(1 << 16))
open('mixed3', 'wb').write(mixed * 3)
)PY";

class LzmaStreams : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    WriteFixtureFile("make_streams.py", kMakeStreams);
    Made = RunIn("python3 make_streams.py") == 0;
  }
  void SetUp() override {
    KELVORA_NEED_TOOLS("python3");
    ASSERT_TRUE(Made);
  }
  static bool Made;
};
bool LzmaStreams::Made = false;

const char* kContents[] = {"text", "noise", "mixed", "calls", "code", "tiny", "empty"};

TEST_F(LzmaStreams, RawLzmaDecodesToTheContents) {
  for (const char* name : kContents) {
    Bytes original = Fixture(name);
    for (const char* kind : {"lzma302", "lzma020", "lzma404", "lzma131", "alone"}) {
      std::string stream = std::string(name) + "." + kind;
      Decoded d = Decode(Coder::kLzma, Hex(ReadText(stream + ".props")), Fixture(stream), original.size());
      EXPECT_EQ(d.Status, DecodeStatus::kDone) << stream;
      EXPECT_TRUE(d.Out == original) << stream;
    }
  }
}

TEST_F(LzmaStreams, RawLzma2DecodesToTheContents) {
  for (const char* name : kContents) {
    Bytes original = Fixture(name);
    for (const char* kind : {"lzma2_4096", "lzma2_1572864"}) {
      std::string stream = std::string(name) + "." + kind;
      Decoded d = Decode(Coder::kLzma2, Hex(ReadText(stream + ".props")), Fixture(stream), original.size());
      EXPECT_EQ(d.Status, DecodeStatus::kDone) << stream;
      EXPECT_TRUE(d.Out == original) << stream;
    }
  }
  Bytes original = Fixture("mixed3");
  Decoded d = Decode(Coder::kLzma2, Hex(ReadText("mixed.chunks.props")), Fixture("mixed.chunks"),
                     original.size());
  EXPECT_EQ(d.Status, DecodeStatus::kDone);
  EXPECT_TRUE(d.Out == original);
}

TEST_F(LzmaStreams, FiltersAfterLzma2GiveTheContents) {
  for (const char* name : kContents) {
    Bytes original = Fixture(name);
    for (const char* kind : {"x86", "delta1", "delta4", "delta256"}) {
      std::string stream = std::string(name) + "." + kind;
      std::string filter = std::string(kind) == "x86" ? "x86" : "delta:" + std::string(kind + 5);
      Decoded d = Decode(Coder::kLzma2, Hex(ReadText(stream + ".props")), Fixture(stream),
                         original.size(), filter);
      EXPECT_EQ(d.Status, DecodeStatus::kDone) << stream;
      EXPECT_TRUE(d.Out == original) << stream;
    }
  }
}

// A filter sees the bytes in whatever runs the decoder hands them; the result must
// not depend on where the runs break (BCJ holds back a call cut by a break).
TEST_F(LzmaStreams, FiltersGiveTheSameBytesWhateverTheRuns) {
  for (const char* name : {"calls", "code", "text"}) {
    Bytes original = Fixture(name);
    for (const char* kind : {"x86", "delta4"}) {
      std::string stream = std::string(name) + "." + kind;
      // The filtered bytes themselves: the stream decoded without its filter.
      Decoded filtered = Decode(Coder::kLzma2, Hex(ReadText(stream + ".props")), Fixture(stream),
                                original.size());
      ASSERT_EQ(filtered.Status, DecodeStatus::kDone);
      for (uint32_t run : {1u, 3u, 5u, 4095u, 4097u, 100000u}) {
        Collected c;
        archive::DecodedSink sink = SinkFor(c, original.size());
        auto bcj = std::make_unique<archive::BcjX86Filter>();
        auto delta = std::make_unique<archive::DeltaFilter>();
        archive::DecodedSink* face;
        if (std::string(kind) == "x86") {
          archive::StartBcjX86(*bcj, sink);
          face = &bcj->Face;
        } else {
          ASSERT_TRUE(archive::StartDelta(*delta, sink, 4));
          face = &delta->Face;
        }
        for (size_t at = 0; at < filtered.Out.size(); at += run) {
          size_t n = std::min<size_t>(run, filtered.Out.size() - at);
          ASSERT_TRUE(archive::Emit(*face, filtered.Out.data() + at, static_cast<uint32_t>(n)));
        }
        if (std::string(kind) == "x86") archive::FinishBcjX86(*bcj);
        EXPECT_TRUE(c.Out == original) << stream << " in runs of " << run;
      }
    }
  }
}

// What 7zz writes: ZIP method 14 behind its local header, and 7z folders of LZMA,
// LZMA2, BCJ + LZMA2 and delta + LZMA2 with plain headers, whose packed stream and
// coders a few lines of Python find.
const char* kReadSevenZip = R"PY(
import sys
data = open(sys.argv[1], 'rb').read()
at = [32 + int.from_bytes(data[12:20], 'little')]
def byte():
    at[0] += 1
    return data[at[0] - 1]
def number():
    first = byte(); mask = 0x80; value = 0
    for i in range(8):
        if first & mask == 0:
            return value | ((first & (mask - 1)) << (8 * i))
        value |= byte() << (8 * i); mask >>= 1
    return value
assert byte() == 0x01 and byte() == 0x04 and byte() == 0x06
pack_pos = number(); assert number() == 1 and byte() == 0x09
pack_size = number()
while byte() != 0: pass
assert byte() == 0x07 and byte() == 0x0B and number() == 1 and byte() == 0
coders = []
for _ in range(number()):
    flags = byte(); cid = bytes(byte() for _ in range(flags & 15))
    assert not flags & 0x10
    props = bytes(byte() for _ in range(number())) if flags & 0x20 else b''
    coders.append((cid, props))
# Each coder here has one stream in and one out, both numbered as the coder; a
# bind pair feeds an out stream into an in stream. The decoding starts at the coder
# whose in stream is the packed one.
feeds = {}
for _ in range(len(coders) - 1):
    into = number(); feeds[number()] = into
assert byte() == 0x0C
sizes = [number() for _ in coders]
first = [c for c in range(len(coders)) if c not in feeds.values()][0]
order = [first]
while order[-1] in feeds: order.append(feeds[order[-1]])
open(sys.argv[2], 'wb').write(data[32 + pack_pos:32 + pack_pos + pack_size])
with open(sys.argv[2] + '.coders', 'w') as f:
    for c in order: f.write('%s %s %d\n' % (coders[c][0].hex(), coders[c][1].hex() or '-', sizes[c]))
)PY";

struct SevenZipCase {
  const char* Methods;
  const char* Content;
  const char* Coders;   // the coders' ids, first the filter if any
};

TEST_F(LzmaStreams, SevenZipFoldersDecodeToTheirFile) {
  KELVORA_NEED_TOOLS("7zz");
  WriteFixtureFile("read7z.py", kReadSevenZip);
  const SevenZipCase cases[] = {
      {"-m0=LZMA", "text", "030101"},       {"-m0=LZMA", "noise", "030101"},
      {"-m0=LZMA:d=64k:lc=0:lp=2:pb=0", "mixed", "030101"},
      // The most literal models LZMA has: lc 8 with lp 4.
      {"-m0=LZMA:lc=8:lp=4:pb=4:d=1m", "text", "030101"},
      {"-m0=LZMA2", "text", "21"},          {"-m0=LZMA2", "mixed", "21"},
      {"-m0=BCJ -m1=LZMA2", "code", "21 03030103"},
      {"-m0=BCJ -m1=LZMA2", "calls", "21 03030103"},
      {"-m0=Delta:4 -m1=LZMA2", "mixed", "21 03"},
  };
  int n = 0;
  for (const SevenZipCase& k : cases) {
    std::string archive = "s" + std::to_string(n++) + ".7z";
    ASSERT_EQ(RunIn(std::string("7zz a -bd -y -mhc=off ") + k.Methods + " " + archive + " " + k.Content), 0);
    ASSERT_EQ(RunIn("python3 read7z.py " + archive + " " + archive + ".pk"), 0) << archive;
    Bytes original = Fixture(k.Content);
    std::string coders = ReadText(archive + ".pk.coders");
    // One line per coder in the order of decoding: id, properties, unpacked size.
    std::vector<std::vector<std::string>> lines;
    std::string ids;
    size_t start = 0;
    while (start < coders.size()) {
      size_t end = coders.find('\n', start);
      if (end == std::string::npos) end = coders.size();
      std::vector<std::string> fields;
      std::string line = coders.substr(start, end - start), field;
      for (char ch : line + " ") {
        if (ch == ' ') {
          fields.push_back(field);
          field.clear();
        } else {
          field += ch;
        }
      }
      ids += (ids.empty() ? "" : " ") + fields[0];
      lines.push_back(fields);
      start = end + 1;
    }
    ASSERT_EQ(ids, k.Coders) << archive;
    const std::vector<std::string>& coder = lines.front();
    std::string filter;
    if (lines.size() == 2) {
      filter = lines[1][0] == "03" ? "delta:" + std::to_string(Hex(lines[1][1])[0] + 1) : "x86";
      ASSERT_EQ(lines[1][2], coder[2]);
    }
    Decoded d = Decode(coder[0] == "21" ? Coder::kLzma2 : Coder::kLzma, Hex(coder[1]),
                       Fixture(archive + ".pk"), std::stoull(coder[2]), filter);
    EXPECT_EQ(d.Status, DecodeStatus::kDone) << archive << " " << k.Methods;
    EXPECT_TRUE(d.Out == original) << archive << " " << k.Methods;
  }
}

TEST_F(LzmaStreams, ZipMethod14DecodesToItsFile) {
  KELVORA_NEED_TOOLS("7zz");
  // 7zz ends the data with the end marker, and says so in flag bit 1, unless told
  // ":eos=off".
  struct Case {
    const char* Name;
    const char* Method;
    bool Marker;
  } cases[] = {{"text", "LZMA", true}, {"mixed", "LZMA", true}, {"code", "LZMA", true},
               {"text", "LZMA:eos=off", false}, {"code", "LZMA:eos=off", false}};
  int n = 0;
  for (const Case& k : cases) {
    const char* name = k.Name;
    std::string archive = "m14_" + std::to_string(n++) + ".zip";
    ASSERT_EQ(RunIn(std::string("7zz a -bd -y -tzip -mm=") + k.Method + " " + archive + " " + name), 0);
    Bytes zip = Fixture(archive);
    ASSERT_GE(zip.size(), 30u);
    ASSERT_EQ(zip[8] | zip[9] << 8, 14) << archive;
    EXPECT_EQ((zip[6] & 2) != 0, k.Marker) << archive;
    uint32_t packed = zip[18] | zip[19] << 8 | zip[20] << 16 | static_cast<uint32_t>(zip[21]) << 24;
    uint32_t size = zip[22] | zip[23] << 8 | zip[24] << 16 | static_cast<uint32_t>(zip[25]) << 24;
    size_t data = 30 + (zip[26] | zip[27] << 8) + (zip[28] | zip[29] << 8);
    ASSERT_LE(data + packed, zip.size());
    Bytes stream(zip.begin() + data, zip.begin() + data + packed);
    Bytes original = Fixture(name);
    ASSERT_EQ(size, original.size());
    Decoded d = Decode(Coder::kZip, {}, stream, size);
    EXPECT_EQ(d.Status, DecodeStatus::kDone) << archive;
    EXPECT_TRUE(d.Out == original) << archive;
  }
}

// ---- hostile streams ----

// A range encoder of the test's own, the decoder's model mirrored, for streams no
// encoder writes: a distance past the start, an end marker in mid-stream.
class TestEncoder {
 public:
  explicit TestEncoder(uint32_t lc = 3, uint32_t lp = 0, uint32_t pb = 2)
      : Lc(lc), Lp(lp), Pb(pb), Probs(1846 + 1 + (0x300u << (lc + lp)), 1024) {}
  void Literal(uint8_t byte) {
    // Only after literals (the plain literal coder); the tests need no other.
    EXPECT_LT(State, 7u);
    uint32_t posState = Pos & ((1u << Pb) - 1);
    EncodeBit(Probs[kIsMatch + (State << 4) + posState], 0);
    uint32_t lit = kLiteral + 0x300 * (((Pos & ((1u << Lp) - 1)) << Lc) + (Prev >> (8 - Lc)));
    uint32_t symbol = 1;
    for (int i = 7; i >= 0; --i) {
      uint32_t bit = (byte >> i) & 1;
      EncodeBit(Probs[lit + symbol], bit);
      symbol = (symbol << 1) | bit;
    }
    State = State < 4 ? 0 : State < 10 ? State - 3 : State - 6;
    Prev = byte;
    ++Pos;
  }
  // A match of length 2 to 9 at a distance (less one) below 4, or the end marker.
  void Match(uint32_t len, uint32_t dist) {
    uint32_t posState = Pos & ((1u << Pb) - 1);
    EncodeBit(Probs[kIsMatch + (State << 4) + posState], 1);
    EncodeBit(Probs[kIsRep + State], 0);
    EncodeBit(Probs[kLength], 0);
    Tree(kLength + 2 + (posState << 3), 3, len - 2);
    State = State < 7 ? 7 : 10;
    uint32_t lenState = len - 2 < 3 ? len - 2 : 3;
    if (dist == 0xFFFFFFFF) {
      // Slot 63, 26 direct bits of ones, then the four align bits of ones.
      Tree(kSlot + (lenState << 6), 6, 63);
      for (int i = 0; i < 26; ++i) DirectBit(1);
      uint32_t m = 1;
      for (int i = 0; i < 4; ++i) {
        EncodeBit(Probs[kAlign + m], 1);
        m = (m << 1) | 1;
      }
    } else {
      EXPECT_LT(dist, 4u);
      Tree(kSlot + (lenState << 6), 6, dist);
    }
    Pos += len;
  }
  Bytes Finish() {
    for (int i = 0; i < 5; ++i) ShiftLow();
    return Out;
  }

 private:
  static constexpr uint32_t kIsMatch = 0, kIsRep = 192, kSlot = 432, kAlign = 688 + 115,
                            kLength = kAlign + 16, kLiteral = kLength + 2 * 514;
  void EncodeBit(uint16_t& p, uint32_t bit) {
    uint32_t bound = (Range >> 11) * p;
    if (bit == 0) {
      Range = bound;
      p += (2048 - p) >> 5;
    } else {
      Low += bound;
      Range -= bound;
      p -= p >> 5;
    }
    while (Range < (1u << 24)) {
      Range <<= 8;
      ShiftLow();
    }
  }
  void DirectBit(uint32_t bit) {
    Range >>= 1;
    if (bit) Low += Range;
    while (Range < (1u << 24)) {
      Range <<= 8;
      ShiftLow();
    }
  }
  void Tree(uint32_t base, uint32_t bits, uint32_t value) {
    uint32_t m = 1;
    for (int i = bits - 1; i >= 0; --i) {
      uint32_t bit = (value >> i) & 1;
      EncodeBit(Probs[base + m], bit);
      m = (m << 1) | bit;
    }
  }
  void ShiftLow() {
    if (static_cast<uint32_t>(Low) < 0xFF000000u || (Low >> 32) != 0) {
      uint8_t carry = static_cast<uint8_t>(Low >> 32);
      uint8_t temp = Cache;
      do {
        Out.push_back(static_cast<uint8_t>(temp + carry));
        temp = 0xFF;
      } while (--CacheSize != 0);
      Cache = static_cast<uint8_t>(Low >> 24);
    }
    ++CacheSize;
    Low = (Low & 0x00FFFFFF) << 8;
  }
  uint32_t Lc, Lp, Pb;
  std::vector<uint16_t> Probs;
  uint32_t State = 0, Pos = 0, Prev = 0;
  uint64_t Low = 0;
  uint32_t Range = 0xFFFFFFFF;
  uint8_t Cache = 0;
  uint64_t CacheSize = 1;
  Bytes Out;
};

const Bytes kProps = {0x5D, 0x00, 0x00, 0x01, 0x00};  // lc 3, lp 0, pb 2, 64 KiB

Bytes Stream(const std::string& plan) {
  // Letters are literals, "mLD" a match of length L at distance D (less one),
  // "$" the end marker.
  TestEncoder e;
  for (size_t i = 0; i < plan.size(); ++i) {
    if (plan[i] == 'm') {
      e.Match(plan[i + 1] - '0', plan[i + 2] - '0');
      i += 2;
    } else if (plan[i] == '$') {
      e.Match(2, 0xFFFFFFFF);
    } else {
      e.Literal(plan[i]);
    }
  }
  return e.Finish();
}

TEST(LzmaHostile, MadeStreamsEndAsTheyShould) {
  struct Case {
    const char* Plan;
    uint64_t Limit;
    DecodeStatus Want;
    const char* Out;
  } cases[] = {
      {"abc", 3, DecodeStatus::kDone, "abc"},
      {"abcm50", 8, DecodeStatus::kDone, "abccccc"
                                         "c"},
      {"abm41", 6, DecodeStatus::kDone, "ababab"},
      {"abc$", 3, DecodeStatus::kDone, "abc"},
      // The marker before the declared size.
      {"abc$", 4, DecodeStatus::kTooShort, "abc"},
      // More after the declared size, a literal or a match.
      {"abcd", 3, DecodeStatus::kTooLong, "abc"},
      {"abcm20", 4, DecodeStatus::kTooLong, "abcc"},
      {"abc$", 2, DecodeStatus::kTooLong, "ab"},
      // Distances past what was decoded: none at all yet, one byte of two.
      {"m20", 2, DecodeStatus::kDamaged, ""},
      {"abm22", 4, DecodeStatus::kDamaged, "ab"},
      {"am21", 3, DecodeStatus::kDamaged, "a"},
      // Nothing decodes to nothing, with or without the marker.
      {"", 0, DecodeStatus::kDone, ""},
      {"$", 0, DecodeStatus::kDone, ""},
      {"a", 0, DecodeStatus::kTooLong, ""},
  };
  for (const Case& k : cases) {
    Decoded d = Decode(Coder::kLzma, kProps, Stream(k.Plan), k.Limit);
    EXPECT_EQ(d.Status, k.Want) << k.Plan << " to " << k.Limit;
    EXPECT_EQ(std::string(d.Out.begin(), d.Out.end()), k.Out) << k.Plan;
  }
}

TEST(LzmaHostile, PropertiesOutOfRangeAreRefused) {
  archive::LzmaProperties p{};
  const uint8_t tooHigh[5] = {225, 0, 0, 1, 0};  // pb would be 5
  EXPECT_FALSE(archive::ParseLzmaProperties(tooHigh, p));
  const uint8_t highest[5] = {224, 0, 0, 1, 0};  // lc 8, lp 4, pb 4
  ASSERT_TRUE(archive::ParseLzmaProperties(highest, p));
  EXPECT_EQ(p.Lc, 8);
  EXPECT_EQ(p.Lp, 4);
  EXPECT_EQ(p.Pb, 4);
  EXPECT_NE(archive::LzmaWorkspaceBytes(p, 100), 0u);
  // Fields set by hand beyond what one byte can say.
  for (archive::LzmaProperties bad : {archive::LzmaProperties{9, 0, 2, 65536}, {3, 5, 2, 65536},
                                      {3, 0, 5, 65536}}) {
    auto source = std::make_unique<Source>(Stream("abc"));
    Collected c;
    archive::DecodedSink sink = SinkFor(c, 3);
    uint8_t room[64];
    EXPECT_EQ(archive::DecodeLzma(source->Src, sink, {room, sizeof room}, bad), DecodeStatus::kDamaged);
  }
  uint32_t dictionary = 0;
  EXPECT_FALSE(archive::ParseLzma2Dictionary(41, dictionary));
  ASSERT_TRUE(archive::ParseLzma2Dictionary(40, dictionary));
  EXPECT_EQ(dictionary, 0xFFFFFFFFu);
  ASSERT_TRUE(archive::ParseLzma2Dictionary(0, dictionary));
  EXPECT_EQ(dictionary, 4096u);
  ASSERT_TRUE(archive::ParseLzma2Dictionary(19, dictionary));
  EXPECT_EQ(dictionary, 3u << 20);
}

TEST(LzmaHostile, AWindowIsCappedByTheDeclaredSizeAndThenByTheMost) {
  archive::LzmaProperties huge{3, 0, 2, 0xFFFFFFFF};
  // A 4 GiB dictionary for 1000 bytes needs 1000 bytes of window.
  uint32_t small = archive::LzmaWorkspaceBytes(huge, 1000);
  EXPECT_GT(small, 1000u);
  EXPECT_LT(small, 64000u);
  EXPECT_NE(archive::LzmaWorkspaceBytes(huge, archive::kMaxWorkspace), 0u);
  EXPECT_EQ(archive::LzmaWorkspaceBytes(huge, archive::kMaxWorkspace + 1ull), 0u);
  EXPECT_EQ(archive::Lzma2WorkspaceBytes(0xFFFFFFFF, 1ull << 40), 0u);
  EXPECT_NE(archive::Lzma2WorkspaceBytes(0xFFFFFFFF, 5000), 0u);
  // And the decoders say so, whatever room they are given.
  auto source = std::make_unique<Source>(Stream("abc"));
  Collected c;
  archive::DecodedSink sink = SinkFor(c, 1ull << 30);
  uint8_t room[64];
  EXPECT_EQ(archive::DecodeLzma(source->Src, sink, {room, sizeof room}, huge),
            DecodeStatus::kWindowTooLarge);
  EXPECT_EQ(archive::DecodeLzma2(source->Src, sink, {room, sizeof room}, 0xFFFFFFFF),
            DecodeStatus::kWindowTooLarge);
  // Room smaller than asked is refused, not overrun.
  archive::DecodedSink small3 = SinkFor(c, 3);
  EXPECT_EQ(archive::DecodeLzma(source->Src, small3, {room, sizeof room}, huge),
            DecodeStatus::kWindowTooLarge);
}

TEST_F(LzmaStreams, CutOrOverlongStreamsAreCaught) {
  Bytes original = Fixture("text");
  for (const char* kind : {"lzma302", "alone", "lzma2_1572864"}) {
    std::string stream = std::string("text.") + kind;
    Bytes packed = Fixture(stream), props = Hex(ReadText(stream + ".props"));
    Coder coder = kind[4] == '2' ? Coder::kLzma2 : Coder::kLzma;
    for (size_t cut : {size_t{1}, size_t{5}, packed.size() / 2, packed.size() - 1}) {
      Bytes shorter(packed.begin(), packed.begin() + cut);
      EXPECT_EQ(Decode(coder, props, shorter, original.size()).Status, DecodeStatus::kTooShort)
          << stream << " cut to " << cut;
    }
    // Declared shorter than the data.
    EXPECT_EQ(Decode(coder, props, packed, original.size() - 1).Status, DecodeStatus::kTooLong) << stream;
    // Declared longer: the data ends first.
    EXPECT_EQ(Decode(coder, props, packed, original.size() + 1).Status, DecodeStatus::kTooShort) << stream;
    // Packed bytes after the stream's end.
    Bytes longer = packed;
    longer.push_back(0);
    EXPECT_EQ(Decode(coder, props, longer, original.size()).Status, DecodeStatus::kTooLong) << stream;
  }
}

// LZMA2 chunk headers written by hand, and ones that lie about their sizes.
TEST_F(LzmaStreams, Lzma2ChunksThatLieAreCaught) {
  const Bytes dict = {0};  // 4 KiB
  struct Case {
    const char* Name;
    Bytes Packed;
    uint64_t Limit;
    DecodeStatus Want;
  } made[] = {
      {"stored", {0x01, 0x00, 0x02, 'a', 'b', 'c', 0x00}, 3, DecodeStatus::kDone},
      {"stored twice", {0x01, 0x00, 0x00, 'a', 0x02, 0x00, 0x01, 'b', 'c', 0x00}, 3, DecodeStatus::kDone},
      {"no dictionary reset first", {0x02, 0x00, 0x02, 'a', 'b', 'c', 0x00}, 3, DecodeStatus::kDamaged},
      {"no control byte allows", {0x01, 0x00, 0x00, 'a', 0x03, 0x00}, 1, DecodeStatus::kDamaged},
      {"chunk past the size", {0x01, 0x00, 0x02, 'a', 'b', 'c', 0x00}, 2, DecodeStatus::kTooLong},
      {"stored bytes missing", {0x01, 0x00, 0x09, 'a', 'b', 'c'}, 10, DecodeStatus::kTooShort},
      {"no end byte", {0x01, 0x00, 0x02, 'a', 'b', 'c'}, 3, DecodeStatus::kTooShort},
      {"ends early", {0x01, 0x00, 0x02, 'a', 'b', 'c', 0x00}, 4, DecodeStatus::kTooShort},
      {"junk after the end", {0x01, 0x00, 0x02, 'a', 'b', 'c', 0x00, 0x00}, 3, DecodeStatus::kTooLong},
      // LZMA chunks without the properties they need, or with ones out of range.
      {"lzma first", {0x80, 0x00, 0x00, 0x00, 0x05, 0, 0, 0, 0, 0, 0}, 1, DecodeStatus::kDamaged},
      {"lzma after a stored reset", {0x01, 0x00, 0x00, 'a', 0xA0, 0x00, 0x00, 0x00, 0x05, 0, 0, 0, 0, 0, 0},
       2, DecodeStatus::kDamaged},
      {"lc + lp over 4", {0xE0, 0x00, 0x00, 0x00, 0x05, 13, 0, 0, 0, 0, 0, 0}, 1, DecodeStatus::kDamaged},
      {"pb over 4", {0xE0, 0x00, 0x00, 0x00, 0x05, 225, 0, 0, 0, 0, 0, 0}, 1, DecodeStatus::kDamaged},
  };
  for (const Case& k : made) {
    Decoded d = Decode(Coder::kLzma2, dict, k.Packed, k.Limit);
    EXPECT_EQ(d.Status, k.Want) << k.Name;
  }
  // A real stream whose first chunk's packed size is off by one either way, or
  // whose unpacked size is.
  Bytes packed = Fixture("text.lzma2_1572864");
  Bytes props = Hex(ReadText("text.lzma2_1572864.props"));
  uint64_t size = Fixture("text").size();
  ASSERT_GE(packed[0], 0xE0);
  for (int field : {3, 1}) {
    for (int delta : {-1, 1}) {
      Bytes lie = packed;
      uint32_t v = (lie[field] << 8 | lie[field + 1]) + delta;
      lie[field] = static_cast<uint8_t>(v >> 8);
      lie[field + 1] = static_cast<uint8_t>(v);
      DecodeStatus got = Decode(Coder::kLzma2, props, lie, size).Status;
      EXPECT_NE(got, DecodeStatus::kDone) << "field " << field << " by " << delta;
      if (field == 3) EXPECT_EQ(got, DecodeStatus::kDamaged) << "packed size by " << delta;
    }
  }
}

TEST(LzmaHostile, ZipHeadersOutOfShapeAreRefused) {
  struct Case {
    Bytes Head;
    DecodeStatus Want;
  } cases[] = {
      {{9, 20, 5, 0, 0x5D, 0, 0, 1, 0}, DecodeStatus::kDone},
      {{9, 20, 4, 0, 0x5D, 0, 0, 1, 0}, DecodeStatus::kDamaged},
      {{9, 20, 5, 1, 0x5D, 0, 0, 1, 0}, DecodeStatus::kDamaged},
      {{9, 20, 5, 0, 225, 0, 0, 1, 0}, DecodeStatus::kDamaged},
      {{9, 20, 5, 0, 0x5D, 0}, DecodeStatus::kTooShort},
  };
  for (const Case& k : cases) {
    auto source = std::make_unique<Source>(k.Head);
    archive::LzmaProperties p{};
    EXPECT_EQ(archive::ReadZipLzmaHeader(source->Src, p), k.Want);
  }
}

TEST(LzmaHostile, DeltaDistancesOutOfRangeAreRefused) {
  Collected c;
  archive::DecodedSink sink = SinkFor(c, 10);
  auto delta = std::make_unique<archive::DeltaFilter>();
  EXPECT_FALSE(archive::StartDelta(*delta, sink, 0));
  EXPECT_FALSE(archive::StartDelta(*delta, sink, 257));
  EXPECT_TRUE(archive::StartDelta(*delta, sink, 256));
}

}  // namespace
}  // namespace kelvora::testing
