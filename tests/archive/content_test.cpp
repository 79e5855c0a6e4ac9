// The content proof below every decoder: the sink's checks and digest, and the
// stored method, which needs no decoder, against entries that lie about their data.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "archive/content.h"
#include "memory_archive.h"

namespace kelvora::archive {
namespace {

constexpr DigestKey kKey{{0x0706050403020100ULL, 0x0F0E0D0C0B0A0908ULL}};

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// The checks as their definitions give them, a bit at a time: the tables must
// agree with them on every length, the eight-byte steps and the tail alike.
uint32_t BitwiseCrc32(const uint8_t* p, size_t n) {
  uint32_t crc = ~0u;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}
uint16_t BitwiseCrc16(const uint8_t* p, size_t n) {
  uint16_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    crc = static_cast<uint16_t>(crc ^ p[i]);
    for (int k = 0; k < 8; ++k) crc = static_cast<uint16_t>((crc >> 1) ^ (0xA001u & (0u - (crc & 1u))));
  }
  return crc;
}

TEST(ContentChecks, TableCrcsMatchTheBitwiseOnes) {
  for (size_t n : {0, 1, 7, 8, 9, 63, 4096, 10001}) {
    std::vector<uint8_t> v = RandomBytes(n, static_cast<uint32_t>(n));
    EXPECT_EQ(Crc32(0, v.data(), static_cast<uint32_t>(n)), BitwiseCrc32(v.data(), n)) << n;
    EXPECT_EQ(Crc16(0, v.data(), static_cast<uint32_t>(n)), BitwiseCrc16(v.data(), n)) << n;
    // Run on in two pieces, as a sink does.
    uint32_t half = static_cast<uint32_t>(n / 2);
    EXPECT_EQ(Crc32(Crc32(0, v.data(), half), v.data() + half, static_cast<uint32_t>(n) - half),
              BitwiseCrc32(v.data(), n)) << n;
  }
  const uint8_t check[] = "123456789";
  EXPECT_EQ(Crc32(0, check, 9), 0xCBF43926u);
  EXPECT_EQ(Crc16(0, check, 9), 0xBB3Du);
}

// However a decoder cuts its output into runs, the check and digest are the same.
TEST(ContentChecks, DigestAndCheckDoNotDependOnHowBytesArrive) {
  std::vector<uint8_t> v = RandomBytes(1000, 7);
  uint64_t whole[2], pieces[2];
  ContentSink a, b;
  StartContent(a, kKey, CheckKind::kCrc32, v.size());
  Emit(a.Sink, v.data(), 1000);
  FinishContent(a, whole);
  StartContent(b, kKey, CheckKind::kCrc32, v.size());
  for (size_t at = 0, step = 1; at < v.size(); at += step, step = step % 13 + 1)
    Emit(b.Sink, v.data() + at, static_cast<uint32_t>(std::min(step, v.size() - at)));
  FinishContent(b, pieces);
  EXPECT_EQ(whole[0], pieces[0]);
  EXPECT_EQ(whole[1], pieces[1]);
  EXPECT_EQ(a.Length, 1000u);
  EXPECT_EQ(b.Length, 1000u);
  // Runs of whole words after a start out of line, as a decoder's window hands them.
  for (uint32_t first : {1u, 3u, 8u, 13u}) {
    ContentSink c;
    uint64_t split[2];
    StartContent(c, kKey, CheckKind::kCrc32, v.size());
    Emit(c.Sink, v.data(), first);
    Emit(c.Sink, v.data() + first, 1000 - first);
    FinishContent(c, split);
    EXPECT_EQ(c.Length, 1000u) << first;
    EXPECT_TRUE(split[0] == whole[0] && split[1] == whole[1]) << first;
  }
  EXPECT_EQ(ContentCheck(a), Crc32(0, v.data(), 1000));
  EXPECT_EQ(ContentCheck(b), ContentCheck(a));
}

TEST(ContentChecks, OneByteOtherMakesAnotherDigest) {
  std::vector<uint8_t> v = RandomBytes(64, 9), w = v;
  w[40] ^= 1;
  uint64_t dv[2], dw[2];
  ContentSink a, b;
  StartContent(a, kKey, CheckKind::kNone, 64);
  Emit(a.Sink, v.data(), 64);
  FinishContent(a, dv);
  StartContent(b, kKey, CheckKind::kNone, 64);
  Emit(b.Sink, w.data(), 64);
  FinishContent(b, dw);
  EXPECT_FALSE(dv[0] == dw[0] && dv[1] == dw[1]);
}

// A stored entry at offset 5 of a member of junk around it.
struct StoredCase {
  const char* What;
  uint64_t Packed;
  uint64_t Size;
  bool CheckRight;
  uint64_t MemberLength;
  Verdict Expected;
};

TEST(ContentChecks, StoredEntriesAreTakenAtTheirWordOnlyWhenTheBytesAgree) {
  const StoredCase cases[] = {
      {"exact", 100, 100, true, 200, Verdict::kIntact},
      {"check wrong", 100, 100, false, 200, Verdict::kFailsCheck},
      {"packed longer than its size", 120, 100, true, 200, Verdict::kLongerThanSays},
      {"packed shorter than its size", 80, 100, true, 200, Verdict::kShorterThanSays},
      {"data past the member's end", 100, 100, true, 60, Verdict::kShorterThanSays},
      {"empty", 0, 0, true, 10, Verdict::kIntact},
  };
  std::vector<uint8_t> member = RandomBytes(200, 3);
  for (const StoredCase& c : cases) {
    std::vector<uint8_t> bytes(member.begin(), member.begin() + c.MemberLength);
    testing::SetMemoryArchive(bytes);
    Input in;
    StartInput(in, bytes.size());
    uint32_t crc = Crc32(0, member.data() + 5, static_cast<uint32_t>(c.Size));
    EntryData e{Method::kStored, 0, 5, c.Packed, c.Size, c.CheckRight ? crc : crc ^ 1, CheckKind::kCrc32,
                View("")};
    uint64_t digest[2];
    EXPECT_EQ(CheckEntryData(in, e, kKey, digest), c.Expected) << c.What;
  }
}

TEST(ContentChecks, AFailedReadIsUnreadableNotDamage) {
  std::vector<uint8_t> bytes = RandomBytes(100000, 4);
  testing::SetMemoryArchive(bytes, 50000);
  Input in;
  StartInput(in, bytes.size());
  EntryData e{Method::kStored, 0, 0, 90000, 90000, 0, CheckKind::kCrc32, View("")};
  uint64_t digest[2];
  EXPECT_EQ(CheckEntryData(in, e, kKey, digest), Verdict::kUnreadable);
}

}  // namespace
}  // namespace kelvora::archive

// ---- proven listings of what the archivers make ----
#include "fixtures.h"

namespace kelvora::archive {
namespace {

using testing::Fixture;
using testing::RunIn;
using testing::Bytes;

// One content for every archiver: text that packs well, and bytes that do not.
void MakeContent() {
  static bool made = false;
  if (made) return;
  made = true;
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i % 97) + " of the manual\n";
  testing::WriteFixtureFile("proof/MANUAL.TXT", text);
  std::vector<uint8_t> noise = RandomBytes(20000, 11);
  testing::WriteFixtureFile("proof/GAME.EXE", std::string(noise.begin(), noise.end()));
  testing::WriteFixtureFile("proof/EMPTY.DAT", "");
}

struct Made {
  const char* Name;
  const char* Command;  // run in proof/
};

const Made kMade[] = {
    {"proof-z0.zip", "zip -q -X -0 ../proof-z0.zip MANUAL.TXT GAME.EXE EMPTY.DAT"},
    {"proof-z9.zip", "zip -q -X -9 ../proof-z9.zip MANUAL.TXT GAME.EXE EMPTY.DAT"},
    {"proof-d64.zip", "7zz a -bd -tzip -mm=Deflate64 ../proof-d64.zip MANUAL.TXT GAME.EXE EMPTY.DAT"},
    {"proof-lzma.zip", "7zz a -bd -tzip -mm=LZMA ../proof-lzma.zip MANUAL.TXT GAME.EXE EMPTY.DAT"},
    {"proof-m0.arj", "arj a -y -m0 ../proof-m0.arj MANUAL.TXT GAME.EXE EMPTY.DAT"},
    {"proof-m1.arj", "arj a -y -m1 ../proof-m1.arj MANUAL.TXT GAME.EXE EMPTY.DAT"},
    {"proof-m4.arj", "arj a -y -m4 ../proof-m4.arj MANUAL.TXT GAME.EXE EMPTY.DAT"},
    {"proof-lh5.lzh", "lha -ao5q ../proof-lh5.lzh MANUAL.TXT GAME.EXE EMPTY.DAT"},
    {"proof-lh7.lzh", "lha -ao7q ../proof-lh7.lzh MANUAL.TXT GAME.EXE EMPTY.DAT"},
    // 7z, solid unless said: one folder for both files, cut into their streams.
    {"proof-one-copy.7z", "7zz a -bd -m0=Copy ../proof-one-copy.7z MANUAL.TXT GAME.EXE EMPTY.DAT"},
    {"proof-one-lzma.7z", "7zz a -bd -m0=LZMA ../proof-one-lzma.7z MANUAL.TXT GAME.EXE EMPTY.DAT"},
    {"proof-one-lzma2.7z", "7zz a -bd -m0=LZMA2 -mhc=off ../proof-one-lzma2.7z MANUAL.TXT GAME.EXE EMPTY.DAT"},
    {"proof-one-nonsolid.7z", "7zz a -bd -ms=off ../proof-one-nonsolid.7z MANUAL.TXT GAME.EXE EMPTY.DAT"},
    {"proof-one-bcj.7z", "7zz a -bd -m0=BCJ -m1=LZMA2 ../proof-one-bcj.7z MANUAL.TXT GAME.EXE EMPTY.DAT"},
    {"proof-one-delta.7z", "7zz a -bd -m0=Delta:4 -m1=LZMA2 ../proof-one-delta.7z MANUAL.TXT GAME.EXE EMPTY.DAT"},
};

Bytes MadeArchive(const Made& m) {
  MakeContent();
  // Made anew each time: an archiver adds to an archive already there.
  std::string command = std::string("rm -f ") + m.Name + " && cd proof && " + m.Command + " >/dev/null 2>&1";
  EXPECT_EQ(RunIn(command), 0) << m.Command;
  return Fixture(m.Name);
}

// Archives of one content in two formats with two kinds of check are one class
// once their bytes are decoded: what is compared is the bytes themselves.
TEST(ProvenListings, OneContentInEveryFormatAndMethodIsTheSame) {
  KELVORA_NEED_TOOLS("zip", "7zz", "arj", "lha");
  Listing first{}, firstHeaders{};
  for (const Made& m : kMade) {
    Bytes bytes = MadeArchive(m);
    // Their headers alone show one shape (paths and sizes), whatever their checks:
    // what makes them worth decoding.
    Listing headers = testing::ListingOf(bytes);
    if (&m == kMade) firstHeaders = headers;
    EXPECT_TRUE(HaveOneShape(firstHeaders, headers)) << m.Name;
    Listing l = testing::ProvenListingOf(bytes);
    ASSERT_TRUE(IsIntact(l)) << m.Name << ": " << ReasonText(l.State).Chars;
    EXPECT_EQ(l.Entries, 3u) << m.Name;
    if (&m == kMade) first = l;
    EXPECT_EQ(CompareListings(first, l), Comparison::kSame) << m.Name;
  }
}

// Damage inside the packed data, which no header shows: one bit in the middle of
// the largest entry's data.
TEST(ProvenListings, ABitFlippedInsidePackedDataIsSeen) {
  KELVORA_NEED_TOOLS("zip", "7zz", "arj", "lha");
  for (const Made& m : kMade) {
    Bytes bytes = MadeArchive(m);
    Listing headers = testing::ListingOf(bytes);
    ASSERT_TRUE(IsIntact(headers)) << m.Name;
    bytes[bytes.size() / 2] ^= 0x10;
    EXPECT_TRUE(IsIntact(testing::ListingOf(bytes))) << m.Name << ": the headers cannot tell";
    Listing proven = testing::ProvenListingOf(bytes);
    EXPECT_FALSE(IsIntact(proven)) << m.Name;
  }
}

}  // namespace
}  // namespace kelvora::archive
