// A found name's extension as a text of its own, for the tests that compare it;
// the program looks at ExtensionIn's characters where they stand.
#pragma once
#include "common/records.h"
#include "names/names.h"

namespace kelvora {

inline ExtText ExtensionOf(const PathText& name) {
  ExtText ext;
  Assign(ext, ExtensionIn(View(name)));
  return ext;
}

}  // namespace kelvora
