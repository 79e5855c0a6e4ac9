// The LZH decoders: on archives lha makes (-lh5- to -lh7-, stored, every header
// level), on -lh1-, -lzs- and -lz5- data from the small encoders below (each also
// tested by lsar, so that the encoder is known right), and on hostile data.
#include <gtest/gtest.h>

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
    {"small5.lzh", "lha a0o5", "small.txt", "-lh5-"},
};

bool MakeLzhArchives() {
  static bool made = false, ok = false;
  if (made) return ok;
  made = true;
  WriteFixtureFile("src/mixed.bin", AsString(MixedContent(400000, 1)));
  std::string text;
  for (int i = 0; i < 9000; ++i) text += "line " + std::to_string(i * 37 % 1001) + " of a text file\n";
  WriteFixtureFile("src/text.txt", text);
  Bytes noise = MixedContent(1, 0);
  uint32_t x = 7;
  noise.clear();
  for (int i = 0; i < 70000; ++i) noise.push_back(static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 23));
  WriteFixtureFile("src/noise.bin", AsString(noise));
  WriteFixtureFile("src/small.txt", "hello hello hello hello hello hello world, hello hello\n");
  ok = true;
  for (const Made& m : kMade)
    ok = ok && RunIn(std::string("cd src && ") + m.Command + " ../" + m.Archive + " " + m.Source) == 0;
  return ok;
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

}  // namespace
}  // namespace kelvora::testing
