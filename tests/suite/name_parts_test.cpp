// A found name's base name and extension on every profile: DOS splits at the first
// dot and cuts to 8.3 as DOS does; the hosted targets split at the last dot and
// keep every character.
#include <gtest/gtest.h>

#include <string>

#include "names/names.h"
#include "profile.h"
#include "tests/extension_of.h"

namespace kelvora {
namespace {

std::string Str(TextView v) { return std::string(v.Chars, v.Length); }

TEST(NameParts, BaseNameAndExtension) {
  const struct {
    const char* name;
    const char *base, *ext;              // where the first dot splits and names are cut
    const char *lastDotBase, *lastDotExt;  // where the last dot splits
  } cases[] = {
      {"NEWGAME.ARJ", "NEWGAME", ".ARJ", "NEWGAME", ".ARJ"},
      {"README", "README", "", "README", ""},
      {".ARJ", "", ".ARJ", "", ".ARJ"},
      {"NAME.", "NAME", ".", "NAME", "."},
      {"A.B.C", "A", ".B.C", "A.B", ".C"},
      {"Super.Game.v2.zip", "Super", ".Gam", "Super.Game.v2", ".zip"},
      {"demo..zip", "demo", "..zi", "demo.", ".zip"},
      {"NAME.LONGEXT", "NAME", ".LON", "NAME", ".LONGEXT"},
      {"VERYLONGNAME.Z", "VERYLONG", ".Z", "VERYLONGNAME", ".Z"},
  };
  for (auto& c : cases) {
    PathText name;
    Assign(name, c.name);
    bool lastDot = profile::kSplitsAtLastDot;
    EXPECT_EQ(Str(View(BaseNameOf(name))), lastDot ? c.lastDotBase : c.base) << c.name;
    EXPECT_EQ(Str(View(ExtensionOf(name))), lastDot ? c.lastDotExt : c.ext) << c.name;
  }
}

// The base name of a name with its directory: a drive or a leading "\" ends what
// is stripped. Where "\" is no separator (POSIX) it is a character of the name.
TEST(NameParts, DirectoriesBeforeTheName) {
  const struct {
    const char* name;
    const char* base;
    const char* baseWhereBackslashIsText;
  } cases[] = {
      {"\\FOO.ARJ", "\\FOO", "\\FOO"},
      {"C:\\DLS\\NEWGAME.ZIP", "NEWGAME", "C:\\DLS\\NEWGAME"},
  };
  for (auto& c : cases) {
    PathText name;
    Assign(name, c.name);
    EXPECT_EQ(Str(View(BaseNameOf(name))), profile::kSeparator == '\\' ? c.base : c.baseWhereBackslashIsText)
        << c.name;
  }
}

TEST(NameParts, UpperCasingTouchesOnlyAToZ) {
  LineText text;
  Assign(text, "azAZ09.-_~\x80\xE9\xFF{}`@[");
  UpperCaseInPlace(text);
  EXPECT_EQ(Str(View(text)), "AZAZ09.-_~\x80\xE9\xFF{}`@[");
}

}  // namespace
}  // namespace kelvora
