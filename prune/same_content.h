// The classes of "--same-content": members are sorted into classes of archives
// that hold the same files, and the smallest-stays rule holds within each class. A
// member that cannot be shown to be an intact archive is never erased and never
// kept on behalf of another. Hosted targets only: the DOS program has no room.
#pragma once
#include "common/records.h"
#include "member.h"

namespace kelvora {

// Set by the entry when "--same-content" is among the arguments.
extern bool SameContentMode;

// Sizes and reads each member of the table (those past profile::kContentMembers
// are named and leave it) and
// gives it the class of the first member whose listing is the same; kNoClass when
// it is not an intact archive or takes no part. False when a later visit of the
// walk may decide otherwise (a member could not be sized or read).
bool ClassifyByContent();
// Names each member that size alone would have erased and that stays, and why.
void ReportKeptByContent();

}  // namespace kelvora
