#include "cli.h"
#include "common/program.h"
#include "names/names.h"
#include "platform/services.h"
#include "prune/preview.h"
#include "prune/prune.h"

#ifndef KELVORA_VERSION
#error "the build names the version"
#endif

namespace kelvora {

// Constant-initialised: the DOS start-up zeroes memory but runs no constructors.
// The texts start as all zeros, capacity included, so that they take no room in
// the DOS program's file; each is given its capacity before it is written.
constinit LineText ExtensionList{0, 0, false, {}};
constinit PathText FileSpec{0, 0, false, {}};
constinit DirText SpecDir{0, 0, false, {}};
constinit bool OutputFailed = false;
constinit bool ErasureFailed = false;

bool IsExtensionArgument(const LineText& argument) {
  return argument.Length > 0 && argument.Chars[0] == '.' && argument.Length >= 2 &&
         argument.Length <= 4;
}

namespace {

struct CommandLine {
  ArgumentIndex Spec;      // the first argument that is not an option; 0 when none
  ArgumentIndex Operands;  // arguments that are not options, the specification included
  ArgumentIndex Unknown;   // the first option nobody knows; 0 when none
  bool Help;
  bool Version;
};

bool IsOption(const LineText& argument) {
  return argument.Length > 0 && argument.Chars[0] == '-';
}

bool IsOptionNamed(const LineText& argument, TextView name) {
  return EqualFolded(View(argument), name);
}

// Options may stand anywhere, so that a preview asked for last is still a preview
// and a mistyped one stops the run instead of being ignored; "--" ends them, so that
// a file whose name begins with "-" can still be named. The count is read whole
// and never wraps: an argument left unread could be the one asking for a preview.
CommandLine ReadCommandLine() {
  CommandLine line{};
  bool optionsEnded = false;
  ExtensionList = LineText{};
  ArgumentIndex count = ArgumentCount();
  for (ArgumentIndex i = 0; i < count;) {
    ++i;
    LineText argument = ArgumentText(i);
    if (!optionsEnded && IsOption(argument)) {
      if (IsOptionNamed(argument, View("--"))) {
        optionsEnded = true;
      } else if (IsPreviewArgument(argument)) {
        PreviewMode = true;
      } else if (IsOptionNamed(argument, View("--help"))) {
        line.Help = true;
      } else if (IsOptionNamed(argument, View("--version"))) {
        line.Version = true;
      } else if (line.Unknown == 0) {
        line.Unknown = i;
      }
      continue;
    }
    ++line.Operands;
    if (line.Spec == 0) {
      line.Spec = i;
    } else if (IsExtensionArgument(argument)) {
      Append(ExtensionList, argument);
    }
  }
  return line;
}

// Nothing is searched: an option nobody knows may be a mistyped "--dry-run".
[[noreturn]] void RefuseUnknownOption(ArgumentIndex at) {
  LineText line;
  Append(line, "kelvora: unknown option ");
  AppendPrintable(line, View(ArgumentText(at)));
  Append(line, "; nothing was changed\r\n");
  WriteErrorText(View(line));
  WriteOut(View("\r\n"));
  WriteUsageScreen();
  ExitWithCode(kExitUnknownOption);
}

void WalkSpec() {
  FoundFile record;
  Status status = FindFirstLiveEntry(FileSpec, kOrdinaryFiles, record);
  // A mistyped path must not pass for a clean run; a pattern that matches nothing does.
  if (status != kOk && IsDirectoryUnreadable(status)) ReportUnsearchable(status);
  for (; status == kOk; status = FindNextLiveEntry(record)) {
    // Its base name would be a pattern matching other groups' files.
    if (HasWildcard(View(record.Name))) continue;
    PathText name;
    Assign(name, record.Name);
    PruneGroup(SpecDir, BaseNameOf(name));
  }
}

}  // namespace

void KelvoraMain() {
  OutputFailed = false;
  ErasureFailed = false;
  PreviewMode = false;
  if constexpr (!profile::kRootWithoutCurrentDirectory) WorkingDirectoryFailure = kOk;
  StartPreviewRecord();
  CommandLine line = ReadCommandLine();
  if (line.Unknown != 0) RefuseUnknownOption(line.Unknown);
  if (line.Version && !line.Help) {
    WriteOut(View("kelvora " KELVORA_VERSION "\r\n"));
    ExitWithCode(0);
  }
  WriteOut(View("\r\n"));
  if (line.Help || line.Operands < 2) ShowUsageAndExit(0);
  if (ExtensionList.Length == 0) ShowUsageAndExit(1);
  UpperCaseInPlace(ExtensionList);
  AppendChar(ExtensionList, '.');
  // A list cut short could end in part of an entry and so list what nobody typed.
  if (!ExtensionList.Cut) {
    PathText spec;
    Assign(spec, ArgumentText(line.Spec));
    FileSpec = NormaliseSpec(spec, SpecDir);
    NoteMemberExtensions(View(ExtensionList));
    if (FileSpec.Length > 0) WalkSpec();
    // Searching nothing there must not pass for a clean run either.
    if constexpr (!profile::kRootWithoutCurrentDirectory)
      if (FileSpec.Length == 0 && WorkingDirectoryFailure != kOk)
        ReportCannot(View("search "), View("."), WorkingDirectoryFailure);
  }
  ExitWithCode(ErasureFailed ? 2 : 0);
}

}  // namespace kelvora
