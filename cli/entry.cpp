// The program's entry: the run from its first empty line to its exit code, and the
// outcome every part of it may mark.
//
// Assumes: called once per process, or once per run by the test volumes, so that
// every flag is set anew here and every mode by the command line. Leaves out the command line's rules
// (cli/options.cpp) and the walk (cli/walk.cpp).
#include "cli.h"
#include "cli/options.h"
#include "cli/walk.h"
#include "common/output.h"
#include "common/program.h"
#include "common/services.h"
#include "names/names.h"
#include "prune/preview.h"

#ifndef KELVORA_VERSION
#error "the build names the version"
#endif

namespace kelvora {

// Constant-initialised: the DOS start-up zeroes memory but runs no constructors.
// The texts (cli/options.cpp, cli/walk.cpp) start as all zeros, capacity included,
// so that they take no room in the DOS program's file; each is given its capacity
// before it is written.
constinit bool OutputFailed = false;
constinit bool ErasureFailed = false;

void KelvoraMain() {
  OutputFailed = false;
  ErasureFailed = false;
  if constexpr (!profile::kRootWithoutCurrentDirectory) {
    WorkingDirectoryFailure = kOk;
    WorkingDirectoryDrive = 0;
  }
  StartPreviewRecord();
  CommandLine line = ReadCommandLine();
  if (line.Unknown != 0) RefuseUnknownOption(line.Unknown);
  if (line.Asked[kVersionAsked] && !line.Asked[kHelpAsked]) {
    WriteOut(View("kelvora " KELVORA_VERSION "\r\n"));
    ExitWithCode(0);
  }
  WriteOut(View("\r\n"));
  if (line.Asked[kHelpAsked] || line.Operands < 2) ShowUsageAndExit(0);
  if (profile::kNotesIgnoredArguments && line.Ignored != 0)
    NoteIgnoredArguments(line.Ignored, line.FirstIgnored);
  if (ExtensionList.Length == 0) ShowUsageAndExit(1);
  UpperCaseInPlace(ExtensionList);
  AppendChar(ExtensionList, '.');
  // A list cut short could end in part of an entry and so list what nobody typed.
  if (!ExtensionList.Cut) WalkSpecification(line.Spec);
  ExitWithCode(ErasureFailed ? 2 : 0);
}

}  // namespace kelvora
