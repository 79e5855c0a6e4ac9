// The program's entry and its command line.
#pragma once
#include <stdint.h>

#include "common/records.h"

namespace kelvora {

// The whole run, from the first empty line to the exit code. Never returns.
[[noreturn]] void KelvoraMain();
[[noreturn]] void ShowUsageAndExit(uint8_t code);
// The usage screen alone, without the empty line that starts every run's output.
void WriteUsageScreen();

// An option that is none of --dry-run, --help, --version: nothing was done.
inline constexpr uint8_t kExitUnknownOption = 4;

}  // namespace kelvora
