// The rules DOS itself keeps about names and errors, written once for KELVORA.COM
// and for the test volume that stands in for DOS on the host, so that what the
// volume proves is what the program does. Freestanding: no system call here.
#pragma once
#include <stdint.h>

#include "common/records.h"

namespace kelvora::dos {

// DOS's own error numbers, as functions 41h, 43h, 47h and 4Eh/4Fh leave them in AX.
inline constexpr Status kFileNotFound = 2;
inline constexpr Status kPathNotFound = 3;
inline constexpr Status kAccessDenied = 5;
inline constexpr Status kInvalidDrive = 15;
inline constexpr Status kNoMoreFiles = 18;
inline constexpr Status kWriteFault = 29;
inline constexpr Status kFileExists = 80;

// DOS takes a path of at most 79 characters before its zero byte; a longer one is
// cut there, as COMMAND.COM would cut it.
inline constexpr uint16_t kPathRoom = 79;
[[gnu::always_inline]] inline uint16_t PathLengthOf(TextView name) {
  return name.Length < kPathRoom ? name.Length : kPathRoom;
}


// Appends "DOS error N": DOS gives numbers, not texts, and the program carries no
// table of them.
void AppendDosError(LineText& line, Status status);

}  // namespace kelvora::dos
