// The command line as the run reads it (cli/options.cpp).
#pragma once
#include <stdint.h>

#include "common/records.h"

namespace kelvora {

// The options known by name, in the order of options.cpp's table. kHelpSign ("?")
// is read as kHelpAsked.
enum : uint8_t { kPreviewAsked, kHelpAsked, kVersionAsked, kHelpSign, kContentAsked, kOptionCount };

struct CommandLine {
  ArgumentIndex Spec;      // the specification's index; 0 when none
  ArgumentIndex Operands;  // arguments that are not options, the specification included
  ArgumentIndex Unknown;   // the first option nobody knows; 0 when none
  ArgumentIndex Ignored;   // operands after the specification that are no extension
  ArgumentIndex FirstIgnored;
  bool Asked[kOptionCount];  // by the option table
};

// Reads every argument: fills ExtensionList with the extensions as typed, and sets
// PreviewMode and SameContentMode by the options asked for.
CommandLine ReadCommandLine();
// Says that the option at this index is unknown, and that nothing was changed,
// with the usage screen; exit code 4.
[[noreturn]] void RefuseUnknownOption(ArgumentIndex at);
// Says how many arguments were ignored, naming the first.
void NoteIgnoredArguments(ArgumentIndex count, ArgumentIndex first);

}  // namespace kelvora
