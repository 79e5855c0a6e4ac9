// Every status the program makes itself rather than takes from a system, with the
// words AppendReason gives it: the one list, so that no two layers give one code
// two meanings. They stand at 0xF000 and above, where no system code of the hosted
// targets is passed on (their OS layers hand any such code on as a general failure).
//
// DOS makes none: its layer reports DOS's own numbers (platform/dos/dos_rules.h),
// and the copy kept cannot change there, so it has no kStatusKeptCopyChanged.
#pragma once
#include <stdint.h>

#include "common/records.h"

namespace kelvora::hosted {

// Of the hosted module (platform/hosted).
inline constexpr Status kStatusChanged = 0xF001;        // the name no longer is the file compared
inline constexpr Status kStatusNotListed = 0xF002;      // not an entry of the directory searched
inline constexpr Status kStatusBadPattern = 0xF003;     // a pattern without a name, a name with a wildcard
inline constexpr Status kStatusNoMoreEntries = 0xF004;  // the search has nothing (more) to return
inline constexpr Status kStatusKeptChanged = 0xF005;    // the copy to be kept is gone or changed
inline constexpr Status kStatusTwin = 0xF006;           // another entry has the kept copy's name
inline constexpr Status kStatusUnusable = 0xF007;       // a wildcard in the directory
inline constexpr Status kStatusSameFile = 0xF008;       // another name of the copy to be kept
inline constexpr Status kStatusNoMemory = 0xF010;       // no workspace of the size asked
// Of the OS layers below it: POSIX and Windows, then Windows alone.
inline constexpr Status kStatusOwnOutput = 0xF101;      // standard output or error goes to the file
inline constexpr Status kStatusErasureWaits = 0xF102;   // deleted, but another program holds it open
inline constexpr Status kStatusDevice = 0xF103;         // "\\?\" or "\\.\" naming no drive or share

struct OwnStatus {
  Status Code;
  const char* Reason;
};
inline constexpr OwnStatus kOwnStatuses[] = {
    {kStatusChanged, "changed since it was compared"},
    {kStatusNotListed, "not a file of the directory searched"},
    {kStatusBadPattern, "name holds a wildcard"},
    {kStatusNoMoreEntries, "no such file"},
    {kStatusKeptChanged, "the copy to be kept is gone or changed"},
    {kStatusTwin, "another entry has this name"},
    {kStatusUnusable, "a wildcard in its directory"},
    {kStatusSameFile, "another name of the copy to be kept"},
    {kStatusNoMemory, "not enough memory"},
    {kStatusOwnOutput, "kelvora's own output is written to it"},
    {kStatusErasureWaits, "erasure waits until another program closes it"},
    {kStatusDevice, "a device path, neither a drive nor a share"},
};

// Appends the words for one of the statuses above; false for a system's code.
inline bool AppendOwnReason(LineText& line, Status status) {
  for (const OwnStatus& own : kOwnStatuses)
    if (own.Code == status) {
      Append(line, View(own.Reason));
      return true;
    }
  return false;
}

}  // namespace kelvora::hosted
