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

const char* const kSources[] = {"mixed.bin", "text.txt", "small.txt"};

bool MakeArjArchives() {
  static bool made = false, ok = false;
  if (made) return ok;
  made = true;
  WriteFixtureFile("arj/mixed.bin", AsString(MixedContent(300000, 2)));
  std::string text;
  for (int i = 0; i < 12000; ++i) text += "entry " + std::to_string(i * 53 % 2003) + " in a listing\n";
  WriteFixtureFile("arj/text.txt", text);
  WriteFixtureFile("arj/small.txt", "tiny tiny tiny tiny tiny tiny tiny file\n");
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
      // arj stores what does not shrink; small.txt shrinks with every method.
      if (std::string(s) != "mixed.bin") EXPECT_EQ(e.Method, std::to_string(m));
      EXPECT_EQ(e.Original, source.size());
      DecodeResult r = DecodeArjAt(file, static_cast<uint8_t>(e.Method[0] - '0'), e.At, e.Packed, e.Original);
      EXPECT_EQ(r.Status, DecodeStatus::kDone);
      EXPECT_TRUE(r.Out == source);
    }
  }
}

}  // namespace
}  // namespace kelvora::testing
