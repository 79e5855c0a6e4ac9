// Not yet read: no member is taken for this format.
#include "archive.h"

namespace kelvora::archive {

bool ReadRar(Input&, Listing&) { return false; }

}  // namespace kelvora::archive
