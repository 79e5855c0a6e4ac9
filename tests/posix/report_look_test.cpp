// How the report looks on the host: the size column stands 40 columns after the
// verb whatever the bytes of the names and however wide a terminal shows them, and no character of a name can act on the
// terminal or reorder the line it is on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "run_binary.h"
#include "tests/report_lines.h"

namespace kelvora {
namespace {

using testing::Erasing;
using testing::Keeping;

class ReportLook : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/kelvora-look-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = templ;
    chmod(dir_.c_str(), 0755);
  }
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
  // The report of a group of name.zip (20 bytes) and name.arj (10) alone in dir_.
  std::string ReportOf(const std::string& name) {
    EXPECT_TRUE(testing::MakeSizedFile(dir_ + "/" + name + ".zip", 20));
    EXPECT_TRUE(testing::MakeSizedFile(dir_ + "/" + name + ".arj", 10));
    testing::RunOptions o;
    o.Cwd = dir_;
    std::string out = testing::RunKelvora({"*.*", ".zip", ".arj"}, o).Out;
    unlink((dir_ + "/" + name + ".arj").c_str());
    return out;
  }
  std::string dir_;
};

TEST_F(ReportLook, NamesArePaddedByTheColumnsATerminalShows) {
  // Each name shows as itself; what differs is how many bytes each character takes
  // and how many columns a terminal gives it: a combining mark none (e + U+0301),
  // an East Asian wide or fullwidth letter two, a lone byte one.
  const struct {
    std::string name;
    size_t columns;  // of name.zip
  } cases[] = {
      {"plain", 9},
      {"caf\xc3\xa9", 8},                          // precomposed
      {"cafe\xcc\x81", 8},                         // e and a combining acute
      {"a\xcc\x81\xcc\x88\xe2\x83\x9d", 5},          // two marks and an enclosing one
      {"\xe2\x82\xac\xe2\x82\xac", 6},
      {"\xf0\x90\x90\xa8x", 6},
      {"\xe4\xb8\xad\xe6\x96\x87", 8},                 // CJK: two columns each
      {"\xea\xb0\x80\xef\xbc\xa1", 8},                 // a Hangul syllable, a fullwidth A
      {"\xf0\xa0\x80\x80", 6},                       // U+20000, beyond the BMP
      {"latin\xe9", 10},                           // a lone byte
  };
  for (const auto& c : cases) {
    std::string out = ReportOf(c.name);
    EXPECT_EQ(testing::ColumnsIn(c.name + ".zip"), c.columns) << c.name;
    EXPECT_EQ(out, "\r\n" + Erasing(dir_ + "/" + c.name + ".zip", "20") +
                       Keeping(dir_ + "/" + c.name + ".arj", "10"))
        << c.name;
    // The size column itself: the line up to its digits takes 49 + 7 columns.
    std::string first = out.substr(2, out.find("20 bytes") - 2);
    EXPECT_EQ(testing::ColumnsIn(first), 9 + 40 + 7u) << c.name;
  }
}

TEST_F(ReportLook, ControlsAndBidirectionalMarksShowAsQuestionMarks) {
  const struct {
    std::string name, shown;
  } cases[] = {
      {"a\xc2\x80z", "a?z"},                  // U+0080, the first C1 control
      {"a\xc2\x9fz", "a?z"},                  // U+009F, the last
      {"a\x9fz", "a?z"},                      // 0x9F alone
      {"a\xc2\xa0z", "a\xc2\xa0z"},           // U+00A0 is no control
      {"a\xa0z", "a\xa0z"},                   // nor 0xA0 alone
      {"a\xe2\x80\x8ez", "a?z"},              // U+200E, left-to-right mark
      {"a\xe2\x80\x8fz", "a?z"},              // U+200F
      {"a\xe2\x80\xaaz\xe2\x80\xae", "a?z?"}, // U+202A ... U+202E, the right-to-left override
      {"a\xe2\x80\xab\xe2\x80\xac\xe2\x80\xadz", "a???z"},
      {"a\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9z", "a????z"},  // U+2066 ... U+2069
      {"a\xe2\x80\x8dz", "a\xe2\x80\x8dz"},   // U+200D, a joiner, stays
      {"a\xe2\x80\xa9z", "a\xe2\x80\xa9z"},   // U+2029, just below U+202A
      {"a\xe2\x80\xafz", "a\xe2\x80\xafz"},   // U+202F, just past U+202E
      {"a\xe2\x81\xa5z", "a\xe2\x81\xa5z"},   // U+2065 and U+206A stay
      {"a\xe2\x81\xaaz", "a\xe2\x81\xaaz"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReportOf(c.name), "\r\n" + Erasing(dir_ + "/" + c.shown + ".zip", "20") +
                                    Keeping(dir_ + "/" + c.shown + ".arj", "10"))
        << c.shown;
  }
}

}  // namespace
}  // namespace kelvora
