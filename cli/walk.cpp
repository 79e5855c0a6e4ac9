// The walk: the specification normalised and searched, each group reached through
// a file it matches pruned, and a search that found nothing to search said.
//
// Assumes: the command line has been read and the extension list finished.
// Leaves out the groups themselves (prune/) and the names' rules (names/).
#include "cli/walk.h"

#include "common/output.h"
#include "common/program.h"
#include "common/services.h"
#include "names/names.h"
#include "prune/preview.h"
#include "prune/prune.h"

namespace kelvora {

// Constant-initialised, as the command line's list is.
constinit PathText FileSpec{0, 0, false, {}};
constinit DirText SpecDir{0, 0, false, {}};

namespace {

// A specification without a wildcard that the search did not find: the name of a
// directory or file mistyped or gone, which must not pass for a clean run. It is
// named when the system says the name is not there, in the system's words; a name
// that is there but takes no part (a link, a hidden file, one that holds ":" on
// Windows) is passed over as ever.
void NoteSpecNamingNothing() {
  if (HasWildcard(View(FileSpec))) return;
  uint8_t attributes = 0;
  Status why = GetAttributes(View(FileSpec), attributes);
  if (why != kOk && IsMissing(why)) ReportCannotSearch(View(FileSpec), why);
}

void WalkSpec() {
  FoundFile record;
  Status status = FindFirstLiveEntry(FileSpec, kOrdinaryFiles, record);
  // A mistyped path must not pass for a clean run; a pattern that matches nothing does.
  if (status != kOk) {
    if (IsDirectoryUnreadable(status)) {
      ReportUnsearchable(status);
    } else if constexpr (profile::kNamesSpecNamingNothing) {
      NoteSpecNamingNothing();
    }
  }
  for (; status == kOk; status = FindNextLiveEntry(record)) {
    // Its base name would be a pattern matching other groups' files.
    if (HasWildcard(View(record.Name))) continue;
    NameText base;
    Assign(base, BaseIn(View(record.Name)));
    PruneGroup(base);
  }
}

}  // namespace

// Called once, by the entry. Where the whole program is optimised at once (the DOS
// program, which inlines nothing else called once), it is inlined there, as when
// both were one file: a frame of its own costs KELVORA.COM 28 bytes. Elsewhere it
// is a call like any other, hence the warning that it might not be inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
[[gnu::always_inline]] void WalkSpecification(ArgumentIndex at) {
  PathText spec;
  Assign(spec, ArgumentText(at));
  FileSpec = NormaliseSpec(spec, SpecDir);
  if (FileSpec.Cut) {
    // Where a specification may be a device path, that is the reason it names.
    if constexpr (profile::kHasUncRoots) {
      ReportCannotSearch(View(spec), UnusableSpecReason);
    } else {
      ReportUnusableSpec(View(spec));
    }
  }
  HintMemberExtensions(View(ExtensionList));
  if (FileSpec.Length > 0) WalkSpec();
  // Searching nothing there must not pass for a clean run either. "." names the
  // working directory; "D:", as cmd.exe writes it, the one a drive named keeps.
  if constexpr (!profile::kRootWithoutCurrentDirectory) {
    const char drive[2] = {WorkingDirectoryDrive, ':'};
    if (FileSpec.Length == 0 && WorkingDirectoryFailure != kOk)
      ReportCannotSearch(WorkingDirectoryDrive ? TextView{drive, 2} : View("."), WorkingDirectoryFailure);
  }
}
#pragma GCC diagnostic pop

}  // namespace kelvora
