#include "cli.h"
#include "common/program.h"
#include "names/names.h"
#include "platform/services.h"
#include "prune/preview.h"
#include "prune/prune.h"

namespace kelvora {

// Constant-initialised: the DOS start-up zeroes memory but runs no constructors.
constinit LineText ExtensionList{};
constinit PathText FileSpec{};
constinit DirText SpecDir{};
constinit bool OutputFailed = false;
constinit bool ErasureFailed = false;

bool IsExtensionArgument(const LineText& argument) {
  return argument.Length > 0 && argument.Chars[0] == '.' && argument.Length >= 2 &&
         argument.Length <= 4;
}

namespace {

// Reads arguments 2 on: extensions join the list, "--dry-run" asks for a preview,
// everything else is ignored.
void ReadOptionArguments() {
  Clear(ExtensionList);
  for (uint16_t i = 2; i <= ArgumentCount(); ++i) {
    LineText argument = ArgumentText(i);
    if (IsExtensionArgument(argument)) Append(ExtensionList, argument);
    if (IsPreviewArgument(argument)) PreviewMode = true;
  }
}

void WalkSpec() {
  FoundFile record;
  for (Status status = FindFirstLiveEntry(FileSpec, kOrdinaryFiles, record); status == kOk;
       status = FindNextLiveEntry(record)) {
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
  StartPreviewRecord();
  WriteOut(View("\r\n"));
  if (ArgumentCount() < 2) ShowUsageAndExit(0);
  ReadOptionArguments();
  if (ExtensionList.Length == 0) ShowUsageAndExit(1);
  UpperCaseInPlace(ExtensionList);
  AppendChar(ExtensionList, '.');
  // A list cut short could end in part of an entry and so list what nobody typed.
  if (!ExtensionList.Cut) {
    PathText spec;
    Assign(spec, ArgumentText(1));
    FileSpec = NormaliseSpec(spec, SpecDir);
    if (FileSpec.Length > 0) WalkSpec();
  }
  ExitWithCode(ErasureFailed ? 2 : 0);
}

}  // namespace kelvora
