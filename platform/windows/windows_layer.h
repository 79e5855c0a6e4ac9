// What the files of the Win32 layer share: the system's last failure as a status,
// the report's outputs (so that a file they write to never takes part), and the
// directory being read with the open and check of its members (the reads and the
// removal both go through them).
//
// Assumes: the W functions only; every name handed to the system is in its "\\?\"
// form (platform/windows/windows_rules.h). Leaves out the services themselves,
// which each file defines for the core.
#pragma once
#include <windows.h>

#include <stdint.h>

#include <string>
#include <string_view>

#include "platform/hosted/hosted.h"
#include "common/services.h"

namespace kelvora::windows {

// The system's code for the last failure, as a status: never 0, never one of the
// hosted module's own codes.
Status LastStatus();

inline uint64_t Wide64(DWORD high, DWORD low) { return (static_cast<uint64_t>(high) << 32) | low; }
inline uint64_t TimeOf(const FILETIME& t) { return Wide64(t.dwHighDateTime, t.dwLowDateTime); }

inline bool StartsWith(std::wstring_view s, std::wstring_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// A text the system writes into room it is given (a current directory, a full
// path): fill(into, room) answers the length written, or the room it needs when
// that is short, or 0 on failure, for which the text is empty and LastStatus says why.
template <class Fill>
std::wstring TextFromSystem(Fill fill) {
  std::wstring text(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = fill(text.data(), static_cast<DWORD>(text.size()));
    if (n == 0) return std::wstring();
    bool fits = n < text.size();
    text.resize(n);
    if (fits) return text;
  }
}

// ---- The outputs (windows_console.cpp) ----

struct Output {
  HANDLE Handle = INVALID_HANDLE_VALUE;
  bool Console = false;
  // When it is a file: which one, so that the report's own file is never erased.
  bool IsFile = false;
  DWORD VolumeSerial = 0;
  uint64_t FileIndex = 0;
};
extern Output StdOut, StdErr;

// True for a file standard output or standard error writes to.
bool IsOwnOutput(const BY_HANDLE_FILE_INFORMATION& info);

// ---- The arguments (windows_arguments.cpp) ----

// Reads the command line, split as CommandLineToArgvW splits it, kept as UTF-8.
void ReadArguments();

// ---- The directory being read (windows_listing.cpp) ----

struct OpenDirectory {
  HANDLE Handle = INVALID_HANDLE_VALUE;
  std::wstring LongDir;    // "\\?\...\" with its separator
  std::wstring FinalDir;   // where it is on its volume, finally, with a separator
  DWORD VolumeSerial = 0;
};
extern OpenDirectory Dir;

// Opens a member by its long name without following a reparse point, sharing
// everything, so that no other program is kept from its own work.
HANDLE OpenMember(const std::wstring& longName, DWORD access);

// On an open member: a plain file that may still take part (made hidden or system
// since the listing, it is out, as a directory or a link is), on the volume listed,
// the very name asked for in the directory searched (not a link's target, which is
// all Wine shows of a Linux symbolic link); its facts in facts, and what the system
// said of it in opened when asked.
Status CheckMember(HANDLE handle, std::string_view leaf, hosted::FileFacts& facts,
                   BY_HANDLE_FILE_INFORMATION* opened = nullptr);

}  // namespace kelvora::windows
