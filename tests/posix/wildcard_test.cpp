#include "tests/wildcard_matches.h"

#include <gtest/gtest.h>

namespace kelvora {
namespace {

TEST(Wildcard, PartByPartWithoutRegardToCase) {
  const struct {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.*", "anything.zip", true},
      {"*.*", "README", true},
      {"*.*", "a.b.c", true},
      {"NAME.*", "name", true},
      {"NAME.*", "Name.Zip", true},
      {"NAME.*", "NAME.X.Y", false},
      {"NAME.X.*", "name.x.y", true},
      {"*.zip", "game.ZIP", true},
      {"*.zip", "game.zip.arj", false},
      {"*.zip", "zip", false},
      {"*", "README", true},
      {"*", "a.zip", false},
      {"NEWGAM??.*", "NEWGAME.ZIP", true},
      {"NEWGAM??.*", "NEWGAM.ZIP", true},
      {"NEWGAM??.*", "NEWGAMES.ZIP", true},
      {"NEWGAM??.*", "NEWGAMESS.ZIP", false},
      {"?.zip", "a.zip", true},
      {"?.zip", ".zip", true},   // a closing "?" may match none
      {"a?c.zip", "ac.zip", false},  // only a closing run may match fewer
      {"a?c.zip", "abc.zip", true},
      {"*b*.*", "abc.txt", true},
      {"*b*.*", "acd.txt", false},
      {"x.?", "x", true},
      {"x.?", "x.ab", false},
      {"x.z*", "x.zip", true},
      {"\xE9.*", "\xC9.zip", false},  // bytes from 128 on compare as they are
      {"a.*", "A.zip", true},
      // "?" is one character, however many bytes UTF-8 gives it.
      {"caf?.zip", "caf\xC3\xA9.zip", true},
      {"?.zip", "\xE2\x82\xAC.zip", true},
      {"?.zip", "\xF0\x9F\x98\x80.zip", true},
      {"a?c.zip", "a\xE2\x82\xAC" "c.zip", true},
      {"caf?.zip", "caf\xC3\xA9s.zip", false},
      {"??.zip", "\xC3\xA9.zip", true},
      {"*?\xA9.zip", "\xC3\xA9.zip", false},  // never half a character
      {"?.zip", "\xE9.zip", true},   // a byte that starts no sequence is one
      {"?.zip", "\xC3.zip", true},
      {"?.zip", "\xE9\xE9.zip", false},
      // Not characters, so three bytes each: an overlong form, a surrogate, and a
      // value past U+10FFFF (four bytes), as the report masks them.
      {"?", "\xE0\x80\x80", false},
      {"???", "\xE0\x80\x80", true},
      {"?.zip", "\xED\xA0\x80.zip", false},
      {"???.zip", "\xED\xA0\x80.zip", true},
      {"?.zip", "\xF4\x90\x80\x80.zip", false},
      {"?.zip", "\xEF\xBF\xBF.zip", true},  // the last of the 3-byte forms is one
  };
  for (auto& c : cases)
    EXPECT_EQ(WildcardMatches(c.pattern, c.name), c.matches) << c.pattern << " vs " << c.name;
}

}  // namespace
}  // namespace kelvora
