#include "common/records.h"
#include "names.h"

namespace kelvora {

namespace {

// Where a name splits into base and extension: DOS names have a single dot, a long
// host name keeps its dots in the base and only the last one starts the extension.
int16_t ExtensionDotIn(TextView name) {
  return profile::kSplitsAtLastDot ? LastIndexOf(name, '.') : FirstIndexOf(name, '.');
}

}  // namespace

NameText BaseNameOf(const PathText& name) {
  TextView s = View(name);
  // A separator in the first position is kept: it stops the stripping.
  for (int16_t at = FirstIndexOf(s, profile::kSeparator); at >= 1;
       at = FirstIndexOf(s, profile::kSeparator))
    s = Slice(s, static_cast<uint16_t>(at + 1));
  int16_t dot = ExtensionDotIn(s);
  NameText base;
  Assign(base, dot < 0 ? s : Slice(s, 0, static_cast<uint16_t>(dot)));
  return base;
}

ExtText ExtensionOf(const PathText& name) {
  ExtText ext;
  int16_t dot = ExtensionDotIn(View(name));
  if (dot >= 0) Assign(ext, Slice(View(name), static_cast<uint16_t>(dot)));
  return ext;
}

LineText UpperCased(const LineText& text) {
  LineText upper;
  Assign(upper, text);  // copies the characters in use, not the whole capacity
  UpperCaseInPlace(upper);
  return upper;
}

}  // namespace kelvora
