// The group scan with "--same-content": members are sorted into classes of archives
// that hold the same files, and the smallest-stays rule holds within each class. A
// member that cannot be shown to be an intact archive is never erased and never
// kept on behalf of another. Hosted targets only: the DOS program has no room.
#pragma once
#include "common/records.h"

namespace kelvora {

// Set by the entry when "--same-content" is among the arguments.
extern bool SameContentMode;

// Prunes the group of base in dir, class by class.
void PruneGroupByContent(const DirText& dir, const NameText& base);

}  // namespace kelvora
