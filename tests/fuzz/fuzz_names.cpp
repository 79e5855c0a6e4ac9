// Specification normalisation on the test volume, built once per profile. Whatever
// the specification, the pattern is a full path already in normal form, its
// directory is a prefix of it, and nothing exceeds its capacity.
#include <stddef.h>
#include <stdint.h>

#include <cstdlib>
#include <string>

#include "names/names.h"
#include "platform/testvol/test_volume.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

std::string Str(const kelvora::TextView& v) { return std::string(v.Chars, v.Length); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kelvora;
  static bool ready = [] {
    testvol::Reset();
    testvol::AddDrive('D');
    testvol::MakeDirectory("C:\\GAMES");
    testvol::MakeDirectory("C:\\GAMES\\DLS");
    testvol::SetCurrentDirectory('C', "GAMES");
    return true;
  }();
  (void)ready;
  PathText spec;
  Assign(spec, TextView{reinterpret_cast<const char*>(data),
                        static_cast<uint16_t>(size < 0x7FFF ? size : 0x7FFF)});
  DirText dir;
  PathText pattern = NormaliseSpec(spec, dir);
  if (pattern.Length == 0) {
    Check(dir.Length == 0);
    return 0;
  }
  std::string p = Str(View(pattern)), d = Str(View(dir));
  // A cut directory searches nothing; a cut name is a DOS 8.3 name and stays there.
  Check(!dir.Cut && (profile::kCutsLongNames || !pattern.Cut));
  Check(p.compare(0, d.size(), d) == 0);
  Check(!d.empty() && (d.back() == profile::kSeparator || d.back() == ':'));
  Check(p.find(profile::kSeparator, d.size()) == std::string::npos);
  // The directory searched is one directory: never a pattern.
  Check(d.find_first_of("*?") == std::string::npos);
  if (profile::kUpperCasesPaths)
    for (char c : p) Check(!(c >= 'a' && c <= 'z'));
  // Expanding a normal full path again changes nothing.
  Check(Str(View(ExpandPath(pattern))) == p);
  // The split of that path gives back its parts.
  LineText whole;
  Assign(whole, pattern);
  DirText d2;
  NameText n;
  ExtText x;
  SplitPath(whole, d2, n, x);
  Check(Str(View(d2)) + Str(View(n)) + Str(View(x)) == p && Str(View(d2)) == d);
  return 0;
}
