// The walk of the specification (cli/walk.cpp).
#pragma once
#include "common/records.h"

namespace kelvora {

// Normalises the argument at this index into FileSpec and SpecDir and prunes every
// group a file it matches belongs to; a specification that searches nothing is said.
void WalkSpecification(ArgumentIndex at);

}  // namespace kelvora
