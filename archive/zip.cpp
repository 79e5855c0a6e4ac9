// Not yet read: no member is taken for this format.
#include "archive.h"

namespace kelvora::archive {

bool ReadZip(Input&, Listing&) { return false; }

}  // namespace kelvora::archive
