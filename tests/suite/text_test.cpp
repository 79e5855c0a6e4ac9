// Bounded text, UTF-8 lengths and the report's numbers, at each profile's capacities.
#include <gtest/gtest.h>

#include <string>

#include "common/records.h"
#include "profile.h"
#include "prune/report.h"

namespace kelvora {
namespace {

std::string Str(TextView v) { return std::string(v.Chars, v.Length); }

TEST(BoundedText, AssignmentKeepsWhatFitsAndRemembersTheCut) {
  NameText name;
  const std::string longer = std::string(profile::kNameText, 'V') + "NAME";
  Assign(name, longer.c_str());
  EXPECT_EQ(Str(View(name)), longer.substr(0, profile::kNameText));
  EXPECT_TRUE(name.Cut);
  Assign(name, "SHORT");
  EXPECT_EQ(Str(View(name)), "SHORT");
  EXPECT_FALSE(name.Cut);
  ExtText ext;
  Assign(ext, name);  // cut where the room is smaller (8.3)
  EXPECT_EQ(ext.Cut, profile::kExtText < 5);
  Assign(name, longer.c_str());
  Assign(ext, name);  // a cut travels with the text it came from, whatever room it finds
  EXPECT_TRUE(ext.Cut);
}

TEST(BoundedText, SearchesAndSlices) {
  LineText list;
  Assign(list, ".ZIP.ARJ.");
  EXPECT_TRUE(Contains(View(list), View(".ARJ.")));
  EXPECT_FALSE(Contains(View(list), View(".AR.")));
  EXPECT_FALSE(Contains(View(list), View(".ZIP.ARJ.RAR.")));
  EXPECT_EQ(FirstIndexOf(View(list), 'A'), 5);
  EXPECT_EQ(LastIndexOf(View(list), '.'), 8);
  EXPECT_EQ(FirstIndexOf(View(list), 'Q'), -1);
  EXPECT_EQ(Str(Slice(View(list), 5, 3)), "ARJ");
  EXPECT_EQ(Str(Slice(View(list), 20)), "");
}

// A character's length as every counter and every display takes it: ASCII is one
// byte, a valid sequence its own length, and a byte that starts none is 0.
TEST(Utf8, LengthOfTheCharacterAtTheStart) {
  const struct {
    const char* text;
    uint16_t length;
  } cases[] = {
      {"", 0},
      {"a", 1},
      {"\x7F", 1},
      {"ab", 1},
      {"\xC3\xA9z", 2},
      {"\xE2\x82\xAC", 3},
      {"\xF0\x9F\x98\x80", 4},
      {"\x80", 0},              // a continuation byte alone
      {"\xC0\x80", 0},          // overlong
      {"\xE0\x80\x80", 0},      // overlong
      {"\xED\xA0\x80", 0},      // a surrogate
      {"\xF4\x90\x80\x80", 0},  // past U+10FFFF
      {"\xC3", 0},              // cut short
      {"\xC3z", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8LengthAt(View(c.text)), c.length) << c.text;
}

TEST(ReportLine, SizesWithGroupSeparators) {
  const struct {
    FileSize size;
    const char* text;
  } cases[] = {
      {0, "0"},           {999, "999"},           {1000, "1,000"},
      {65536, "65,536"},  {412000, "412,000"},    {1234567, "1,234,567"},
      {123456789, "123,456,789"},                 {2147483647, "2,147,483,647"},
      {4294967295u, "4,294,967,295"},
  };
  for (auto& c : cases) EXPECT_EQ(Str(View(WithGroupSeparators(c.size))), c.text) << c.size;
}

TEST(ReportLine, PadRightNeverCuts) {
  LineText text;
  Assign(text, "ABC");
  EXPECT_EQ(Str(View(PadRight(text, 6))), "ABC   ");
  EXPECT_EQ(Str(View(PadRight(text, 2))), "ABC");
}

}  // namespace
}  // namespace kelvora
