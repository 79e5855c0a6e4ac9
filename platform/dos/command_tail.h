// The words of a DOS command tail, shared by the DOS program and the test volume.
#pragma once
#include <stdint.h>

#include "common/records.h"

namespace kelvora {

// Words are split at every run of bytes 0 to 32; there is no quoting. Word i counts
// from 1; past the last word the result is empty.
uint16_t WordCountOf(TextView tail);
LineText WordOf(TextView tail, uint16_t i);

}  // namespace kelvora
