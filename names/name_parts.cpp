#include "common/records.h"
#include "names.h"

namespace kelvora {

namespace {

// Where a name splits into base and extension: DOS names have a single dot, a long
// host name keeps its dots in the base and only the last one starts the extension.
int16_t ExtensionDotIn(TextView name) {
  return profile::kSplitsAtLastDot ? LastIndexOf(name, '.') : FirstIndexOf(name, '.');
}

// Where a name's extension begins: at that dot, or at its end without one.
uint16_t ExtensionAt(TextView name) {
  int16_t dot = ExtensionDotIn(name);
  return dot < 0 ? name.Length : static_cast<uint16_t>(dot);
}

}  // namespace

NameText BaseNameOf(const PathText& name) {
  TextView s = View(name);
  // A separator in the first position is kept: it stops the stripping.
  for (int16_t at = FirstIndexOf(s, profile::kSeparator); at >= 1;
       at = FirstIndexOf(s, profile::kSeparator))
    s = Slice(s, static_cast<uint16_t>(at + 1));
  NameText base;
  Assign(base, Slice(s, 0, ExtensionAt(s)));
  return base;
}

TextView BaseIn(TextView name) {
  uint16_t end = ExtensionAt(name);
  return Slice(name, 0, end < profile::kNameText ? end : profile::kNameText);
}

TextView ExtensionIn(TextView name) {
  return Slice(name, ExtensionAt(name), profile::kExtText);
}

// The extension is compared where it stands in the list, folded as it goes (the
// list is upper-cased already, so folding leaves it as it is), instead of built as a
// text of its own.
bool HasListedExtension(TextView list, TextView name) {
  TextView ext = ExtensionIn(name);
  // A list no longer than the extension cannot hold it with its closing dot.
  if (ext.Length == 0 || list.Length <= ext.Length) return false;
  for (const char *at = list.Chars, *end = at + (list.Length - ext.Length); at < end; ++at)
    if (at[ext.Length] == '.' && EqualFolded(TextView{at, ext.Length}, ext)) return true;
  return false;
}

}  // namespace kelvora
