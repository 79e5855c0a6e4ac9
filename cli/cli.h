// The program's entry and its command line.
#pragma once
#include <stdint.h>

#include "common/records.h"

namespace kelvora {

// The whole run, from the first empty line to the exit code. Never returns.
[[noreturn]] void KelvoraMain();
[[noreturn]] void ShowUsageAndExit(uint8_t code);
bool IsExtensionArgument(const LineText& argument);

}  // namespace kelvora
