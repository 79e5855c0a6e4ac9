// The pruning of one base-name group: keep the smallest member, erase the others,
// and say so, one line per decision, before the decision is carried out.
#pragma once
#include "common/records.h"

namespace kelvora {

// The group of base in SpecDir.
void PruneGroup(const NameText& base);

}  // namespace kelvora
