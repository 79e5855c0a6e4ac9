// The reference a search hands out beside each name, asked of the real snapshot
// directly: it saves the look-up of the name, and never decides which file is
// meant. A reference of another file, or of an earlier listing, leads to the file
// the name names, or to none.
#include <gtest/gtest.h>

#include "common/services.h"
#include "suite_fixture.h"

namespace kelvora {
namespace {

using testing::SuiteTest;
namespace vol = testing::vol;

TextView ViewOf(const std::string& s) { return TextView{s.data(), static_cast<uint16_t>(s.size())}; }

// Every file the search returns, in order, with its reference; the search runs
// to its end, so that it is not left open for the tests that follow.
std::vector<FoundFile> SearchAll(const std::string& pattern) {
  std::vector<FoundFile> found;
  FoundFile record;
  for (Status s = FindFirstEntry(ViewOf(pattern), kOrdinaryFiles, record); s == kOk; s = FindNextEntry(record))
    found.push_back(record);
  return found;
}

class ReferenceTest : public SuiteTest {
 protected:
  void SetUp() override {
    SuiteTest::SetUp();
    // A fresh snapshot, as a run starts with. A group of one file is settled from
    // the start, and no scan returns it: each directory holds a group of two.
    HintMemberExtensions(View(".ZIP.ARJ."));
    vol::AddFile("A.ZIP", 300);
    vol::AddFile("A.ARJ", 50);
  }
};

// Where a search hands out no reference (DOS) the name is all there is: the case
// holds there as written.
TEST_F(ReferenceTest, TheNameDecidesWhichFileIsMeant) {
  std::vector<FoundFile> found = SearchAll(In("*.*"));
  ASSERT_EQ(found.size(), 2u);
  ASSERT_EQ(std::string(found[0].Name.Chars, found[0].Name.Length), "A.ZIP");
  const FileRef refOfA = found[0].Ref, refOfB = found[1].Ref;
  std::string a = In("A.ZIP"), b = In("A.ARJ");

  // Sized, checked and removed by its name, whichever reference comes with it.
  FileSize size = 0;
  EXPECT_EQ(ReadFileSize(ViewOf(b), refOfA, size), kOk);
  EXPECT_EQ(size, 50);
  EXPECT_EQ(ReadFileSize(ViewOf(a), refOfA, size), kOk);
  EXPECT_EQ(size, 300);
  EXPECT_TRUE(IsUnchanged(ViewOf(a), refOfB));
  EXPECT_FALSE(AreNamesOfOneFile(ViewOf(a), refOfB, ViewOf(b), refOfA));
  EXPECT_EQ(RemoveFile(ViewOf(b), refOfA), kOk);
  EXPECT_TRUE(vol::Exists("A.ZIP"));
  EXPECT_FALSE(vol::Exists("A.ARJ"));
  // Its reference now marks a file gone: the name is asked, and nothing is there.
  uint8_t attributes = 0;
  EXPECT_TRUE(IsMissing(GetAttributes(ViewOf(b), attributes, refOfB)));
  EXPECT_EQ(GetAttributes(ViewOf(a), attributes, refOfB), kOk);
}

// Only a search that hands out references keeps a listing they belong to.
SUITE_TEST_IF(profile::kSearchesHandOutRefs, ReferenceTest, AReferenceOfAnEarlierListingLeadsNowhere) {
  std::vector<FoundFile> found = SearchAll(In("*.*"));
  ASSERT_EQ(found.size(), 2u);
  const FileRef refOfA = found[0].Ref;
  // Another directory listed: its first entry stands where A's stood.
  std::string other = In("E");
  vol::MakeDirectory("E");
  std::string x = other + profile::kSeparator + "X.ZIP";
  vol::AddFileAt(x, 10);
  vol::AddFileAt(other + profile::kSeparator + "X.ARJ", 20);
  ASSERT_EQ(SearchAll(other + profile::kSeparator + "*.*").size(), 2u);

  std::string a = In("A.ZIP");
  FileSize size = 0;
  EXPECT_EQ(ReadFileSize(ViewOf(x), refOfA, size), kOk);  // X itself, by its name
  EXPECT_EQ(size, 10);
  EXPECT_NE(RemoveFile(ViewOf(a), refOfA), kOk);  // A is no file of this listing
  EXPECT_TRUE(vol::Exists("A.ZIP"));
  EXPECT_TRUE(vol::ExistsAt(x));
}

}  // namespace
}  // namespace kelvora
