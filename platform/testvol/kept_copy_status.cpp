// The test volume below a profile that does not run alone (the POSIX build the
// names fuzzer links): there the core can leave a member because the copy to be
// kept is gone or changed, and needs that status. The DOS-profile volume links
// without this file, as DOS itself has no such status.
#include "common/services.h"
#include "platform/hosted/own_status.h"

namespace kelvora {

const Status kStatusKeptCopyChanged = hosted::kStatusKeptChanged;

}  // namespace kelvora
