#include <gtest/gtest.h>

#include <stdio.h>

#include "memory_archive.h"

namespace kelvora::testing {
namespace {

using archive::CheckKind;
using archive::Comparison;
using archive::CompareListings;

Comparison Compare(const std::vector<EntryFacts>& a, const std::vector<EntryFacts>& b,
                   CheckKind kb = CheckKind::kCrc32) {
  return CompareListings(ListingOfEntries(a, CheckKind::kCrc32), ListingOfEntries(b, kb));
}

TEST(Listing, PathsCompareAsEveryFormatMeansThem) {
  struct Case {
    const char* A;
    const char* B;
    bool Same;
  } cases[] = {
      {"docs/a.txt", "DOCS\\A.TXT", true},
      {"./docs/a.txt", "docs/a.txt", true},
      {"/docs/a.txt", "docs/a.txt", true},
      {"././/a", "a", true},
      {".a", "a", false},
      {"..\\a", "a", false},
      {"docs/a.txt", "docs/a.txt ", false},
      {"\xC3\xA4.txt", "\xC3\x84.txt", false},  // only ASCII letters fold
      {"ab", "a", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Compare({{c.A, 5, 1}}, {{c.B, 5, 1}}) == Comparison::kSame, c.Same) << c.A << " " << c.B;
}

// Every ASCII letter folds, the first and the last alike, and nothing next to them.
TEST(Listing, EachAsciiLetterFoldsToItsCapital) {
  for (char c = 'a'; c <= 'z'; ++c) {
    std::string lower = std::string(1, c) + ".txt", upper = std::string(1, c - 32) + ".TXT";
    EXPECT_EQ(Compare({{lower, 5, 1}}, {{upper, 5, 1}}), Comparison::kSame) << lower;
  }
  // The neighbours of the two ranges are no letters: '`' is not '@', '{' is not '['.
  EXPECT_EQ(Compare({{"`", 5, 1}}, {{"@", 5, 1}}), Comparison::kContentsDiffer);
  EXPECT_EQ(Compare({{"{", 5, 1}}, {{"[", 5, 1}}), Comparison::kContentsDiffer);
}

TEST(Listing, EntriesCountAsAMultisetOfPathSizeAndCheck) {
  std::vector<EntryFacts> two{{"a", 5, 1}, {"b", 6, 2}};
  EXPECT_EQ(Compare(two, {{"b", 6, 2}, {"a", 5, 1}}), Comparison::kSame);
  EXPECT_EQ(Compare(two, {{"a", 5, 1}, {"b", 6, 3}}), Comparison::kContentsDiffer);
  EXPECT_EQ(Compare(two, {{"a", 5, 1}, {"b", 7, 2}}), Comparison::kContentsDiffer);
  EXPECT_EQ(Compare(two, {{"a", 5, 1}, {"b", 6, 2}, {"a", 5, 1}}), Comparison::kContentsDiffer);
  EXPECT_EQ(Compare({{"a", 5, 1}, {"a", 5, 1}}, {{"a", 5, 1}, {"b", 6, 2}}), Comparison::kContentsDiffer);
  // A size and a check swapped between entries is another listing.
  EXPECT_EQ(Compare({{"a", 5, 1}, {"b", 6, 2}}, {{"a", 6, 2}, {"b", 5, 1}}), Comparison::kContentsDiffer);
  // An empty file's check is taken as 0 in every format.
  EXPECT_EQ(Compare({{"e", 0, 0}}, {{"e", 0, 0x1234}}), Comparison::kSame);
}

// A file's path must name something: one that folds to nothing, or to a directory,
// makes the listing damaged, whichever reader handed it over.
TEST(Listing, APathThatNamesNoFileIsDamage) {
  struct Case {
    const char* Path;
    bool Intact;
  } cases[] = {
      {"a", true}, {".", true}, {"a/.", true}, {"", false}, {"/", false},
      {"./", false}, {"././", false}, {"a/", false}, {"a\\", false},
  };
  for (const Case& c : cases) {
    archive::Listing l = ListingOfEntries({{c.Path, 5, 1}}, CheckKind::kCrc32);
    EXPECT_EQ(archive::IsIntact(l), c.Intact) << '"' << c.Path << '"';
  }
}

// ReadAt refuses every byte outside the file by itself, however far past its end
// the offset lies, and a refusal is no failed read.
TEST(Input, RefusesBytesOutsideTheFileWithoutReading) {
  const std::vector<uint8_t> bytes(40, 7);
  SetMemoryArchive(bytes);
  static archive::Input in;
  archive::StartInput(in, bytes.size());
  uint8_t b[8];
  struct Case {
    uint64_t At;
    uint32_t Count;
    bool Read;
  } cases[] = {
      {0, 8, true},          {32, 8, true},        {40, 0, true},       {33, 8, false},
      {40, 1, false},        {41, 0, false},       {1ull << 32, 7, false}, {UINT64_MAX, 1, false},
      {UINT64_MAX - 3, 8, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(archive::ReadAt(in, c.At, b, c.Count), c.Read) << c.At << " " << c.Count;
    EXPECT_FALSE(in.Failed) << c.At << " " << c.Count;
  }
  EXPECT_EQ(in.BytesRead, 40u);  // one block, for the reads inside the file
}

// One folded path held twice is one file to an extractor, whichever copy it takes
// last: whatever the sizes and checks, such a listing is not intact.
TEST(Listing, APathHeldTwiceIsNotIntact) {
  struct Case {
    std::vector<EntryFacts> Entries;
    archive::Verdict Expected;
  } cases[] = {
      {{{"a.txt", 5, 1}, {"b.txt", 5, 1}}, archive::Verdict::kIntact},
      {{{"a.txt", 5, 1}, {"a.txt", 5, 1}}, archive::Verdict::kPathTwice},
      {{{"readme.txt", 5, 1}, {"README.TXT", 6, 2}}, archive::Verdict::kPathTwice},
      {{{"./docs/a", 5, 1}, {"x", 1, 1}, {"DOCS\\A", 6, 2}}, archive::Verdict::kPathTwice},
      {{{"a", 0, 0}, {"a", 0, 0}}, archive::Verdict::kPathTwice},
      {{{"ab", 5, 1}, {"a", 5, 1}, {"b", 5, 1}}, archive::Verdict::kIntact},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ListingOfEntries(c.Entries, CheckKind::kCrc32).State, c.Expected) << c.Entries[1].Path;
  // A listing started anew forgets the paths of the last.
  EXPECT_TRUE(archive::IsIntact(ListingOfEntries({{"a.txt", 5, 1}}, CheckKind::kCrc32)));
  EXPECT_TRUE(archive::IsIntact(ListingOfEntries({{"a.txt", 5, 1}}, CheckKind::kCrc32)));
}

// The table of paths is as large as it says, and no larger: one more entry than it
// holds makes the listing not intact, since a path held twice could hide past it.
TEST(Listing, MoreEntriesThanCanBeCheckedAreNotIntact) {
  for (uint32_t count : {archive::kMaxCheckedEntries, archive::kMaxCheckedEntries + 1}) {
    archive::Listing l;
    archive::StartListing(l, archive::DigestKey{{1, 2}});
    for (uint32_t i = 0; i < count; ++i) {
      char path[16];
      int n = snprintf(path, sizeof path, "f%u", i);
      archive::BeginEntry(l);
      archive::AddPathBytes(l, reinterpret_cast<const uint8_t*>(path), static_cast<uint32_t>(n));
      archive::EndEntry(l, 1, i, CheckKind::kCrc32);
    }
    EXPECT_EQ(l.State, count == archive::kMaxCheckedEntries ? archive::Verdict::kIntact
                                                             : archive::Verdict::kTooManyEntries)
        << count;
  }
}

TEST(Listing, OnlyTheSameKindOfCheckCompares) {
  EXPECT_EQ(Compare({{"a", 5, 1}}, {{"a", 5, 1}}, CheckKind::kCrc16), Comparison::kOtherChecks);
  EXPECT_EQ(Compare({}, {}, CheckKind::kCrc16), Comparison::kSame);
}

}  // namespace
}  // namespace kelvora::testing
