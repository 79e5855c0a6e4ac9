// The scan of one base-name group: keep the smallest member, erase the others, and
// say so, one line per decision, before the decision is carried out.
#pragma once
#include "common/records.h"

namespace kelvora {

void PruneGroup(const DirText& dir, const NameText& base);
// True when a found file is a member of the group of base: a listed extension, no
// wildcard, and the base name the system takes for base.
bool IsGroupMember(const FoundFile& found, const NameText& base);
// Two members that the file system takes for one name (a copy of an entry made by
// a disk editor, an entry edited to lower case): an erasure by name reaches the
// first of them, which may be the copy to be kept.
bool AreTwins(const PathText& a, const PathText& b);

}  // namespace kelvora
