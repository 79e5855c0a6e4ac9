// The DOS rules of platform/services.h that need no system call: how names compare,
// which errors mean "nothing there", and the statuses reported in DOS's own words.
// Linked by KELVORA.COM and by the test volume alike.
#include "platform/dos/dos_rules.h"

#include "common/services.h"

namespace kelvora {

using namespace dos;

// DOS's own words: "file exists" for a name two entries answer to, and "path not
// found" for a path it cannot hold or one with a wildcard in its directory. A name
// that a search returned as an ordinary file and that reaches another entry (a
// directory, a hidden or system entry) reaches an earlier twin: nothing runs beside
// the program that could have put it there since, so the two are one code. The copy
// kept cannot change either: DOS has no status for that, and no look that needs one.
const Status kStatusReachesOtherEntry = kFileExists;
const Status kStatusTwinEntry = kFileExists;
const Status kStatusUnusableSpec = kPathNotFound;
// A group search that DOS could not take is refused at its first step with "path
// not found", and one whose base two files share only as the alias of long names
// with "file exists": that base answers for more than one item (dos_calls.S,
// DosFirstStep, where KELVORA.COM keeps the rule in 16-bit code for its bytes).

// FAT keeps names in upper case, and DOS matches a to z without regard to case.
bool AreOneName(TextView a, TextView b) { return EqualFolded(a, b); }

// 4Eh says "file not found" or "no more files" when nothing matched; anything else
// (path not found, invalid drive, a drive that failed) is about the directory.
bool IsDirectoryUnreadable(Status status) { return status != kFileNotFound && status != kNoMoreFiles; }

bool IsMissing(Status status) { return status == kFileNotFound || status == kPathNotFound; }

void dos::AppendDosError(LineText& line, Status status) {
  Append(line, "DOS error ");
  AppendDecimal(line, status);
}

}  // namespace kelvora
