// The platform services on Win32: what differs from every other hosted system. The
// searches, the snapshot they are answered from, and the attribute and removal
// services on top of it are the hosted module's (platform/hosted/); this file lists
// the directory into it, tells files apart, removes them by handle, and does
// output, break, arguments and the current drive and directory.
//
// Assumes: one thread besides the console's break handler; the W functions only.
// Texts are UTF-8 inside the program and UTF-16 at every call; every name handed to
// the system is in its "\\?\" form, so no 260-character limit applies, no "/",
// "." or ".." is reinterpreted, and a name such as "con.zip" or "name." reaches the
// file itself, never a device.
//
// Leaves out: the 8.3 aliases (a pattern is matched in our code against the long
// name only), alternate data streams, and every entry that may not take part: a
// directory, a hidden or system file, any reparse point (link, junction, cloud
// placeholder), a file whose data is offline, and a name that UTF-8 cannot carry
// (an unpaired surrogate) or that holds "*", "?" or ":" (only a foreign file
// system can hold one; the system would take it for a pattern or a stream), and a
// file the program's own standard output or standard error writes to.
//
// Removal is the one change this program makes, and it is fenced: the member is
// opened by name without following a reparse point and checked on that handle
// (a plain file, still neither hidden nor system, on the volume listed, with the
// size and times listed, and the system's final name for it this very name in the
// directory searched); a read-only one's attributes are cleared and its deletion
// set on that same handle, which is closed at once. Where the deletion is set
// without POSIX semantics (and so, under Wine, taken from the name at the close),
// the name is looked at again before the close and after it.
#include <windows.h>
#include <bcrypt.h>
#include <shellapi.h>

#include <string.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/hosted/break.h"
#include "platform/hosted/hosted.h"
#include "platform/services.h"
#include "platform/windows/windows_platform.h"
#include "platform/windows/windows_rules.h"

namespace kelvora {

namespace {

using hosted::FileFacts;
using windows::AppendUtf8;
using windows::LongFormOf;
using windows::MayTakePart;
using windows::WideOf;

// ---- Counting the calls into the system (the test build only) ----

enum Call : int {
  kCallList, kCallOpen, kCallQuery, kCallChange, kCallClose, kCallAttributes, kCallPath,
  kCallWrite, kCallOther, kCallKinds
};
#ifdef KELVORA_PROBE
const char* const kCallNames[kCallKinds] = {"list", "open", "query", "change", "close",
                                            "attributes", "path", "write", "other"};
uint32_t Calls[kCallKinds];
inline void Count(Call c) { ++Calls[c]; }
#else
inline void Count(Call) {}
#endif

bool StartsWith(std::wstring_view s, std::wstring_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// ---- Names handed to the system ----

constexpr Status kStatusBadName = ERROR_INVALID_NAME;

// A name the core did not expand (a drive-relative or relative one) is taken from
// the current directory as Windows keeps it, then put in its "\\?\" form. A device
// ("con" alone gives "\\.\con") is refused.
std::wstring LongFormOfAny(std::string_view name) {
  std::wstring w = LongFormOf(name);
  if (!w.empty()) return w;
  std::wstring given = WideOf(name);
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    Count(kCallPath);
    DWORD n = GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) return std::wstring();
    if (n < full.size()) {
      full.resize(n);
      break;
    }
    full.resize(n);
  }
  std::string back;
  if (!AppendUtf8(back, full.data(), full.size())) return std::wstring();
  return LongFormOf(back);
}

// The system's code for the last failure, as a status: never 0, never one of the
// hosted module's own codes.
Status LastStatus() {
  DWORD e = GetLastError();
  return (e > 0 && e < 0xF000) ? static_cast<Status>(e) : static_cast<Status>(ERROR_GEN_FAILURE);
}

uint64_t Wide64(DWORD high, DWORD low) { return (static_cast<uint64_t>(high) << 32) | low; }
uint64_t TimeOf(const FILETIME& t) { return Wide64(t.dwHighDateTime, t.dwLowDateTime); }


// ---- Break ----

// Set around each write: a break that finds the run blocked on its output (a pipe
// nobody reads) ends it there and then, since no next call would come.
volatile LONG Writing = 0;

// Runs on a thread of its own: it notes the break; the run ends at its next
// service call, so no line is cut and no erasure half made.
BOOL WINAPI NoteBreak(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  hosted::BreakRequested = true;
  if (Writing) TerminateProcess(GetCurrentProcess(), 255);
  return TRUE;
}

// ---- Output ----

struct Output {
  HANDLE Handle = INVALID_HANDLE_VALUE;
  bool Console = false;
  // When it is a file: which one, so that the report's own file is never erased.
  bool IsFile = false;
  DWORD VolumeSerial = 0;
  uint64_t FileIndex = 0;
};
Output StdOut, StdErr;

Output OutputFor(DWORD which) {
  Output o;
  Count(kCallOther);
  o.Handle = GetStdHandle(which);
  if (o.Handle == INVALID_HANDLE_VALUE || o.Handle == nullptr) return o;
  Count(kCallQuery);
  DWORD type = GetFileType(o.Handle);
  DWORD mode = 0;
  if (type == FILE_TYPE_CHAR) Count(kCallQuery);
  o.Console = type == FILE_TYPE_CHAR && GetConsoleMode(o.Handle, &mode);
  if (type != FILE_TYPE_DISK) return o;
  BY_HANDLE_FILE_INFORMATION info;
  FILE_ID_INFO id;
  Count(kCallQuery);
  if (GetFileInformationByHandle(o.Handle, &info)) {
    o.IsFile = true;
    o.VolumeSerial = info.dwVolumeSerialNumber;
    o.FileIndex = Wide64(info.nFileIndexHigh, info.nFileIndexLow);
  } else if (Count(kCallQuery), GetFileInformationByHandleEx(o.Handle, FileIdInfo, &id, sizeof id)) {
    // A file Wine hands over from Linux answers only this, with no volume serial.
    o.IsFile = true;
    o.VolumeSerial = static_cast<DWORD>(id.VolumeSerialNumber);
    memcpy(&o.FileIndex, id.FileId.Identifier, sizeof o.FileIndex);
  }
  return o;
}

bool IsOwnOutput(const BY_HANDLE_FILE_INFORMATION& info) {
  for (const Output* o : {&StdOut, &StdErr})
    if (o->IsFile && (o->VolumeSerial == 0 || o->VolumeSerial == info.dwVolumeSerialNumber) &&
        o->FileIndex == Wide64(info.nFileIndexHigh, info.nFileIndexLow))
      return true;
  return false;
}

// A console gets UTF-16, so that a name shows rightly whatever its code page; a
// file or a pipe gets the UTF-8 bytes unchanged.
Status WriteAll(const Output& o, TextView text) {
  if (o.Handle == INVALID_HANDLE_VALUE || o.Handle == nullptr) return ERROR_INVALID_HANDLE;
  if (o.Console) {
    std::wstring w = WideOf(std::string_view(text.Chars, text.Length));
    size_t done = 0;
    while (done < w.size()) {
      DWORD n = 0;
      Count(kCallWrite);
      InterlockedExchange(&Writing, 1);
      BOOL written = WriteConsoleW(o.Handle, w.data() + done, static_cast<DWORD>(w.size() - done), &n, nullptr);
      InterlockedExchange(&Writing, 0);
      if (!written) return LastStatus();
      if (n == 0) return ERROR_WRITE_FAULT;
      done += n;
    }
    return kOk;
  }
  size_t done = 0;
  while (done < text.Length) {
    DWORD n = 0;
    Count(kCallWrite);
    InterlockedExchange(&Writing, 1);
    BOOL written = WriteFile(o.Handle, text.Chars + done, static_cast<DWORD>(text.Length - done), &n, nullptr);
    InterlockedExchange(&Writing, 0);
    if (!written) return LastStatus();
    if (n == 0) return ERROR_WRITE_FAULT;
    done += n;
  }
  return kOk;
}

// ---- The directory being read ----

struct OpenDirectory {
  HANDLE Handle = INVALID_HANDLE_VALUE;
  std::wstring LongDir;    // "\\?\...\" with its separator
  std::wstring FinalDir;   // where it is on its volume, finally, with a separator
  DWORD VolumeSerial = 0;
};
OpenDirectory Dir;

FileFacts FactsFrom(DWORD serial, uint64_t size, const FILETIME& created, const FILETIME& written) {
  return windows::FactsOf(serial, size, TimeOf(created), TimeOf(written));
}

// Where the file behind handle is on its volume ("\dir\name"): the system's final
// name for it, links resolved, in the form it was opened (Wine cannot normalise a
// device name such as "con.zip"). Where that fails (Wine's final names stop short
// of long paths: ERROR_MORE_DATA whatever the room), the name the file system gives
// the open file stands in, which on Wine is as final: a link's target, not the
// link. Empty on failure.
std::wstring PathOnVolumeOf(HANDLE handle) {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    Count(kCallQuery);
    DWORD n = GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()),
                                        FILE_NAME_OPENED | VOLUME_NAME_NONE);
    if (n > 0 && n < name.size()) {
      name.resize(n);
      return name;
    }
    if (n == 0 || n > 0x8000) break;
    name.resize(n + 1);
  }
  std::vector<DWORD> info(sizeof(FILE_NAME_INFO) / sizeof(DWORD) + 0x8000 / 2);
  Count(kCallQuery);
  if (!GetFileInformationByHandleEx(handle, FileNameInfo, info.data(),
                                    static_cast<DWORD>(info.size() * sizeof(DWORD))))
    return std::wstring();
  const FILE_NAME_INFO* named = reinterpret_cast<const FILE_NAME_INFO*>(info.data());
  return std::wstring(named->FileName, named->FileNameLength / sizeof(wchar_t));
}

bool SameNameIgnoringCase(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// In place, by the system's table (Wine's maps a surrogate pair as a whole, which
// the file system does not: the fold checks each mapping against the comparison).
bool UpperCaseBySystem(std::wstring& w) {
  if (w.empty()) return true;
  std::wstring upper(w.size(), L'\0');
  int n = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, w.data(), static_cast<int>(w.size()),
                        upper.data(), static_cast<int>(upper.size()), nullptr, nullptr, 0);
  if (n != static_cast<int>(w.size())) return false;
  w = upper;
  return true;
}

HANDLE OpenMember(const std::wstring& longName, DWORD access) {
  Count(kCallOpen);
  return CreateFileW(longName.c_str(), access,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                     nullptr);
}

void CloseCounted(HANDLE handle) {
  Count(kCallClose);
  CloseHandle(handle);
}

// On an open member: a plain file that may still take part (made hidden or system
// since the listing, it is out, as a directory or a link is), on the volume listed,
// the very name asked for in the directory searched (not a link's target, which is
// all Wine shows of a Linux symbolic link); its facts in facts.
Status CheckMember(HANDLE handle, std::string_view leaf, FileFacts& facts,
                   BY_HANDLE_FILE_INFORMATION* opened = nullptr) {
  BY_HANDLE_FILE_INFORMATION local;
  BY_HANDLE_FILE_INFORMATION& info = opened ? *opened : local;
  Count(kCallQuery);
  if (!GetFileInformationByHandle(handle, &info)) return LastStatus();
  if (!MayTakePart(info.dwFileAttributes) || info.dwVolumeSerialNumber != Dir.VolumeSerial)
    return hosted::kStatusChanged;
  if (IsOwnOutput(info)) return hosted::kStatusOwnOutput;
  std::wstring final = PathOnVolumeOf(handle);
  if (final.empty()) return LastStatus();
  if (!SameNameIgnoringCase(final, Dir.FinalDir + WideOf(leaf))) return hosted::kStatusChanged;
  facts = FactsFrom(info.dwVolumeSerialNumber, Wide64(info.nFileSizeHigh, info.nFileSizeLow),
                    info.ftCreationTime, info.ftLastWriteTime);
  return kOk;
}

#ifdef KELVORA_PROBE
// The test build waits in each erasure while a test changes the directory: with
// KELVORA_PROBE_PAUSE naming a folder, it writes the member's name to the file
// "pause" there and goes on once the test has deleted it. It waits before the
// member is opened, or with KELVORA_PROBE_PAUSE_AT=checked once it has been checked.
void PauseForTest(std::string_view leaf, const wchar_t* stage) {
  wchar_t at[16];
  DWORD k = GetEnvironmentVariableW(L"KELVORA_PROBE_PAUSE_AT", at, 16);
  if (wcscmp(k > 0 && k < 16 ? at : L"open", stage) != 0) return;
  wchar_t folder[1024];
  DWORD n = GetEnvironmentVariableW(L"KELVORA_PROBE_PAUSE", folder, 1024);
  if (n == 0 || n >= 1024) return;
  std::wstring marker = std::wstring(folder, n) + L"\\pause";
  HANDLE h = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(h, leaf.data(), static_cast<DWORD>(leaf.size()), &written, nullptr);
  CloseHandle(h);
  while (GetFileAttributesW(marker.c_str()) != INVALID_FILE_ATTRIBUTES) Sleep(5);
}
#else
void PauseForTest(std::string_view, const wchar_t*) {}
#endif

// Set once the system has refused FileDispositionInfoEx (before Windows 10 1607,
// and under Wine), so that later erasures go straight to the older call.
bool DispositionExRefused = false;

// Names whose deletion was set while another program held the file open: asked
// again, each is looked at, not opened for deletion once more.
std::vector<std::wstring> Waiting;

bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// Which file longName now opens, if any: 0 for none, 1 for the file of info, 2 for
// another. A file whose deletion is pending does not open on Windows (access is
// denied): it counts as the same one.
int WhatTheNameOpens(const std::wstring& longName, const BY_HANDLE_FILE_INFORMATION& info) {
  HANDLE h = OpenMember(longName, FILE_READ_ATTRIBUTES);
  if (h == INVALID_HANDLE_VALUE) return IsMissing(LastStatus()) ? 0 : 1;
  BY_HANDLE_FILE_INFORMATION now;
  Count(kCallQuery);
  bool same = !GetFileInformationByHandle(h, &now) || SameFile(now, info);
  CloseCounted(h);
  return same ? 1 : 2;
}

Status MarkForDeletion(HANDLE handle) {
  if (!DispositionExRefused) {
    // POSIX semantics take the name away at once, even while another program holds
    // the file open; a read-only file was already cleared on this handle.
    FILE_DISPOSITION_INFO_EX ex{FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS};
    Count(kCallChange);
    if (SetFileInformationByHandle(handle, FileDispositionInfoEx, &ex, sizeof ex)) return kOk;
    DWORD e = GetLastError();
    if (e != ERROR_INVALID_PARAMETER && e != ERROR_INVALID_FUNCTION && e != ERROR_NOT_SUPPORTED &&
        e != ERROR_CALL_NOT_IMPLEMENTED)
      return LastStatus();
    DispositionExRefused = true;
  }
  FILE_DISPOSITION_INFO plain{TRUE};
  Count(kCallChange);
  if (!SetFileInformationByHandle(handle, FileDispositionInfo, &plain, sizeof plain))
    return LastStatus();
  return kOk;
}

// The names in the open directory of a file standard output or standard error
// writes to. The listing by name brings no file index, so the directory is read
// once more by handle, and only when an output is a file: such a file takes no
// part, neither to be erased nor as the copy others are erased for. Where the
// system cannot list by index, nothing is left out, and the check on the member's
// own handle still refuses its erasure. A file Wine hands over from Linux brings
// no volume serial; an index alone then stands for it, which can only leave out a
// file that might have taken part.
std::vector<std::wstring> OwnOutputNames() {
  std::vector<std::wstring> names;
  bool wanted = false;
  for (const Output* o : {&StdOut, &StdErr})
    if (o->IsFile && (o->VolumeSerial == 0 || o->VolumeSerial == Dir.VolumeSerial)) wanted = true;
  if (!wanted) return names;
  std::vector<uint64_t> buffer(8192);  // 64 KB, 8-byte aligned as the entries need
  for (FILE_INFO_BY_HANDLE_CLASS step = FileIdBothDirectoryRestartInfo;;
       step = FileIdBothDirectoryInfo) {
    Count(kCallList);
    if (!GetFileInformationByHandleEx(Dir.Handle, step, buffer.data(),
                                      static_cast<DWORD>(buffer.size() * sizeof(uint64_t))))
      return names;
    const char* at = reinterpret_cast<const char*>(buffer.data());
    for (;;) {
      const FILE_ID_BOTH_DIR_INFO* e = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
      uint64_t index = static_cast<uint64_t>(e->FileId.QuadPart);
      for (const Output* o : {&StdOut, &StdErr})
        if (o->IsFile && (o->VolumeSerial == 0 || o->VolumeSerial == Dir.VolumeSerial) &&
            index != 0 && index != ~uint64_t{0} && index == o->FileIndex)
          names.emplace_back(e->FileName, e->FileNameLength / sizeof(wchar_t));
      if (e->NextEntryOffset == 0) break;
      at += e->NextEntryOffset;
    }
  }
}

bool IsOneOf(const std::vector<std::wstring>& names, const wchar_t* name, size_t n) {
  for (const std::wstring& s : names)
    if (s.size() == n && wmemcmp(s.data(), name, n) == 0) return true;
  return false;
}

// ---- Arguments ----

struct Argument {
  std::string Text;  // UTF-8
  // False when UTF-8 cannot carry it (an unpaired surrogate): such an argument is
  // handed on marked cut, so that the run refuses it rather than act on a part.
  bool Usable = true;
};
std::vector<Argument> Arguments;  // the program's name first

// ---- Current drive and directory ----

// The current directory as Windows keeps it, without a "\\?\" the system may add
// to a long one.
std::wstring CurrentDirectoryText() {
  std::wstring cwd(MAX_PATH, L'\0');
  for (;;) {
    Count(kCallPath);
    DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(cwd.size()), cwd.data());
    if (n == 0) return std::wstring();
    if (n < cwd.size()) {
      cwd.resize(n);
      break;
    }
    cwd.resize(n);
  }
  if (StartsWith(cwd, L"\\\\?\\UNC\\")) return L"\\\\" + cwd.substr(8);
  if (StartsWith(cwd, L"\\\\?\\")) return cwd.substr(4);
  return cwd;
}

bool IsDriveText(std::wstring_view w) {
  return w.size() >= 2 && w[1] == L':' && w[0] >= L'A' && w[0] <= L'Z';
}

std::wstring UpperDrive(std::wstring w) {
  if (w.size() >= 2 && w[1] == L':' && w[0] < 0x80) w[0] = static_cast<wchar_t>(UpperCaseOf(static_cast<char>(w[0])));
  return w;
}

}  // namespace

namespace hosted {

Status ListDirectory(const std::string& dir) {
  std::wstring longDir = LongFormOf(dir);
  if (longDir.empty() || longDir.back() != L'\\') return ERROR_BAD_PATHNAME;
  // The directory is opened once, following links as the user named it; its final
  // name is what every member's final name must begin with.
  Count(kCallOpen);
  HANDLE handle = CreateFileW(longDir.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastStatus();
  BY_HANDLE_FILE_INFORMATION info;
  Count(kCallQuery);
  Status status = GetFileInformationByHandle(handle, &info) ? kOk : LastStatus();
  if (status == kOk && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) status = ERROR_DIRECTORY;
  std::wstring final;
  if (status == kOk && (final = PathOnVolumeOf(handle)).empty()) status = LastStatus();
  if (status != kOk) {
    CloseCounted(handle);
    return status;
  }
  if (final.back() != L'\\') final += L'\\';
  Dir.Handle = handle;
  Dir.LongDir = longDir;
  Dir.FinalDir = final;
  Dir.VolumeSerial = info.dwVolumeSerialNumber;

  std::vector<std::wstring> own = OwnOutputNames();
  WIN32_FIND_DATAW found;
  std::wstring pattern = longDir + L"*";
  Count(kCallList);
  HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    // An empty directory still lists "." and ".."; only a root may have nothing.
    DWORD e = GetLastError();
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_NO_MORE_FILES) return kOk;
    Status status = LastStatus();
    CloseDirectory();
    return status;
  }
  std::string name;
  uint32_t seen = 0;
  do {
    if ((++seen & 0x3FF) == 0) CheckBreak();
    if (!MayTakePart(found.dwFileAttributes)) continue;
    name.clear();
    size_t n = wcsnlen(found.cFileName, MAX_PATH);
    if (!AppendUtf8(name, found.cFileName, n)) continue;
    if (!windows::IsPlainName(name)) continue;
    if (IsOneOf(own, found.cFileName, n)) continue;
    FileFacts facts = FactsFrom(Dir.VolumeSerial, Wide64(found.nFileSizeHigh, found.nFileSizeLow),
                                found.ftCreationTime, found.ftLastWriteTime);
    ListEntry(name, &facts);
  } while (Count(kCallList), FindNextFileW(search, &found));
  DWORD end = GetLastError();
  Count(kCallClose);
  FindClose(search);
  if (end != ERROR_NO_MORE_FILES) {
    CloseDirectory();
    return static_cast<Status>(end && end < 0xF000 ? end : ERROR_GEN_FAILURE);
  }
  return kOk;
}

void CloseDirectory() {
  if (Dir.Handle != INVALID_HANDLE_VALUE) CloseCounted(Dir.Handle);
  Dir = OpenDirectory{};
}

// Nothing is held between calls: the removal opens the member, checks it and sets
// its deletion on one handle, so no other file can be taken for it in between.
Status ReadFacts(std::string_view leaf, FileFacts& facts) {
  HANDLE handle = OpenMember(Dir.LongDir + WideOf(leaf), FILE_READ_ATTRIBUTES);
  if (handle == INVALID_HANDLE_VALUE) return LastStatus();
  Status status = CheckMember(handle, leaf, facts);
  CloseCounted(handle);
  return status;
}

Status HoldFile(std::string_view leaf, FileFacts& facts, HeldFile& held) {
  held = kNotHeld;
  return ReadFacts(leaf, facts);
}

void ReleaseFile(HeldFile) {}

Status CheckUnchanged(std::string_view leaf, HeldFile, const FileFacts& expected) {
  FileFacts now;
  if (Status status = ReadFacts(leaf, now)) return status;
  return SameFacts(now, expected) ? kOk : kStatusChanged;
}

// The listing gives no file index, so two names of one file are not told apart.
bool IsSameFile(const FileFacts&, const FileFacts&) { return false; }

// Windows applies a deletion set on a handle to the file opened, whatever has
// become of its name. Wine applies it to the name when the handle closes, so a file
// renamed over the member after its check would go instead: once the deletion is
// set without POSIX semantics, the name is opened once more, and if it is another
// file now, the deletion is taken back. The handle is closed at once after that.
// Without POSIX semantics the file also stays while another program holds it open;
// the name is looked at after the close, and such a file is said to wait.
Status RemoveIfUnchanged(std::string_view leaf, HeldFile, const FileFacts& expected) {  // holds nothing
  PauseForTest(leaf, L"open");
  std::wstring longName = Dir.LongDir + WideOf(leaf);
  for (size_t i = 0; i < Waiting.size(); ++i) {
    if (Waiting[i] != longName) continue;
    Count(kCallAttributes);
    if (GetFileAttributesW(longName.c_str()) != INVALID_FILE_ATTRIBUTES || !IsMissing(LastStatus()))
      return hosted::kStatusErasureWaits;
    Waiting.erase(Waiting.begin() + static_cast<std::ptrdiff_t>(i));
    return kOk;
  }
  HANDLE handle = OpenMember(longName, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES);
  if (handle == INVALID_HANDLE_VALUE) return LastStatus();
  FileFacts now;
  BY_HANDLE_FILE_INFORMATION info;
  Status status = CheckMember(handle, leaf, now, &info);
  if (status == kOk && !SameFacts(now, expected)) status = kStatusChanged;
  if (status == kOk) PauseForTest(leaf, L"checked");
  if (status == kOk && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) {
    // Cleared on the handle, so that a read-only member can go; the times stay.
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    Count(kCallChange);
    if (!SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic)) status = LastStatus();
  }
  if (status == kOk) status = MarkForDeletion(handle);
  bool byName = status == kOk && DispositionExRefused;
  if (byName && WhatTheNameOpens(longName, info) == 2) {
    FILE_DISPOSITION_INFO keep{FALSE};
    Count(kCallChange);
    SetFileInformationByHandle(handle, FileDispositionInfo, &keep, sizeof keep);
    status = kStatusChanged;
    byName = false;
  }
  CloseCounted(handle);
  if (byName && WhatTheNameOpens(longName, info) == 1) {
    Waiting.push_back(longName);
    return hosted::kStatusErasureWaits;
  }
  return status;
}

// The member whose archive headers are being read, open for reading only.
HANDLE Opened = INVALID_HANDLE_VALUE;

Status OpenIfUnchanged(std::string_view leaf, const FileFacts& expected, FileSize& size) {
  CloseOpened();
  HANDLE handle = OpenMember(Dir.LongDir + WideOf(leaf), GENERIC_READ | FILE_READ_ATTRIBUTES);
  if (handle == INVALID_HANDLE_VALUE) return LastStatus();
  FileFacts now;
  Status status = CheckMember(handle, leaf, now);
  if (status == kOk && !SameFacts(now, expected)) status = kStatusChanged;
  if (status != kOk) {
    CloseCounted(handle);
    return status;
  }
  Opened = handle;
  size = now.Size;
  return kOk;
}

Status ReadOpened(uint64_t offset, uint8_t* into, uint32_t count, uint32_t& got) {
  got = 0;
  if (Opened == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
  while (got < count) {
    OVERLAPPED at{};
    uint64_t from = offset + got;
    at.Offset = static_cast<DWORD>(from);
    at.OffsetHigh = static_cast<DWORD>(from >> 32);
    DWORD n = 0;
    Count(kCallQuery);
    if (!ReadFile(Opened, into + got, count - got, &n, &at)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return LastStatus();
    }
    if (n == 0) break;
    got += n;
  }
  return kOk;
}

void CloseOpened() {
  if (Opened != INVALID_HANDLE_VALUE) CloseCounted(Opened);
  Opened = INVALID_HANDLE_VALUE;
}

Status AttributesOfUnlisted(std::string_view full, uint8_t& attributes) {
  std::wstring name = LongFormOfAny(full);
  if (name.empty()) return kStatusBadName;
  Count(kCallAttributes);
  DWORD a = GetFileAttributesW(name.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return LastStatus();
  attributes = static_cast<uint8_t>(a & (kAttrReadOnly | kAttrHidden | kAttrSystem |
                                         kAttrDirectory | kAttrArchive));
  return kOk;
}

// Names compare as the file system compares them: each UTF-16 unit upper-cased by
// the system's table, as its own comparison confirms. ASCII is folded here, which
// is the common case and costs no call.
void AppendFolded(std::string& out, std::string_view name) {
  bool ascii = true;
  for (char c : name)
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
  if (ascii) {
    size_t at = out.size();
    out.append(name);
    for (size_t i = at; i < out.size(); ++i)
      out[i] = UpperCaseOf(out[i]);
    return;
  }
  std::wstring w = WideOf(name);
  windows::FoldAsTheSystem(w, UpperCaseBySystem, SameNameIgnoringCase);
  if (!AppendUtf8(out, w.data(), w.size())) out.append(name);
}

}  // namespace hosted

namespace windows {

void StartUp() {
  Count(kCallOther);
  SetConsoleCtrlHandler(NoteBreak, TRUE);
  StdOut = OutputFor(STD_OUTPUT_HANDLE);
  StdErr = OutputFor(STD_ERROR_HANDLE);
  int count = 0;
  Count(kCallOther);
  Count(kCallOther);
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!argv) return;  // no arguments at all: the usage screen
  Arguments.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    Arguments[i].Usable = AppendUtf8(Arguments[i].Text, argv[i], wcslen(argv[i]));
  Count(kCallOther);
  LocalFree(argv);
}

}  // namespace windows

const Status kStatusNotAFile = 336;  // ERROR_DIRECTORY_NOT_SUPPORTED
const Status kStatusDevicePath = hosted::kStatusDevice;

Status SetAttributes(TextView, uint8_t) {
  // Done on the member's own handle, just before its deletion.
  hosted::CheckBreak();
  return kOk;
}

Status DrawRandomKey(uint64_t key[2]) {
  NTSTATUS status = BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(key), 2 * sizeof(uint64_t),
                                    BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  return status == 0 ? kOk : static_cast<Status>(ERROR_GEN_FAILURE);
}

uint8_t CurrentDrive() {
  hosted::CheckBreak();
  std::wstring cwd = UpperDrive(CurrentDirectoryText());
  return IsDriveText(cwd) ? static_cast<uint8_t>(cwd[0] - L'A') : 2;  // C: when unknown
}

Status CurrentDirectory(uint8_t drive, LineText& directory) {
  hosted::CheckBreak();
  if (drive < 1 || drive > 26) return ERROR_INVALID_DRIVE;
  Count(kCallOther);
  if (!(GetLogicalDrives() & (1u << (drive - 1)))) return ERROR_INVALID_DRIVE;
  // "D:" alone names the current directory of D as cmd.exe keeps it.
  wchar_t letter[3] = {static_cast<wchar_t>(L'A' + drive - 1), L':', 0};
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    Count(kCallPath);
    DWORD n = GetFullPathNameW(letter, static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) return LastStatus();
    if (n < full.size()) {
      full.resize(n);
      break;
    }
    full.resize(n);
  }
  if (StartsWith(full, L"\\\\?\\")) full = full.substr(4);
  full = UpperDrive(full);
  if (full.size() < 3 || full[0] != letter[0] || full[1] != L':' || full[2] != L'\\')
    return ERROR_INVALID_DRIVE;
  std::string text;
  if (!AppendUtf8(text, full.data() + 3, full.size() - 3)) return ERROR_INVALID_NAME;
  while (!text.empty() && text.back() == '\\') text.pop_back();
  Clear(directory);
  Append(directory, TextView{text.data(), static_cast<uint16_t>(text.size() > 0xFFFF ? 0xFFFF : text.size())});
  return directory.Cut || text.size() > 0xFFFF ? static_cast<Status>(ERROR_FILENAME_EXCED_RANGE) : kOk;
}

Status CurrentUncDirectory(LineText& directory) {
  hosted::CheckBreak();
  std::wstring cwd = CurrentDirectoryText();
  if (!StartsWith(cwd, L"\\\\")) return ERROR_INVALID_DRIVE;
  std::string text;
  if (!AppendUtf8(text, cwd.data(), cwd.size())) return ERROR_INVALID_NAME;
  while (text.size() > 2 && text.back() == '\\') text.pop_back();
  Clear(directory);
  Append(directory, TextView{text.data(), static_cast<uint16_t>(text.size() > 0xFFFF ? 0xFFFF : text.size())});
  return directory.Cut || text.size() > 0xFFFF ? static_cast<Status>(ERROR_FILENAME_EXCED_RANGE) : kOk;
}

ArgumentIndex ArgumentCount() {
  return static_cast<ArgumentIndex>(Arguments.empty() ? 0 : Arguments.size() - 1);
}

LineText ArgumentText(ArgumentIndex i) {
  LineText text;
  if (i >= 1 && i < Arguments.size()) {
    const std::string& arg = Arguments[i].Text;
    // Longer than any text here: kept cut, and the cut remembered.
    Append(text, TextView{arg.data(), static_cast<uint16_t>(arg.size() > 0xFFFF ? 0xFFFF : arg.size())});
    if (arg.size() > 0xFFFF || !Arguments[i].Usable) text.Cut = true;
  }
  return text;
}

// Output here is never held back: each text is written as it comes.
void hosted::SendHeldOutput() {}

Status WriteText(TextView text) {
  hosted::CheckBreak();
  return WriteAll(StdOut, text);
}

Status WriteErrorText(TextView text) {
  hosted::CheckBreak();
  return WriteAll(StdErr, text);
}

void ShowProgress(TextView text) {
  if (!StdErr.Console) return;
  hosted::CheckBreak();
  // A console without escape sequences: the old line is cleared by writing spaces
  // over what it held beyond the new one.
  static uint16_t shown = 0;
  std::string line = "\r";
  line.append(text.Chars, text.Length);
  if (shown > text.Length) line.append(shown - text.Length, ' ');
  if (text.Length == 0) line += "\r";
  shown = text.Length;
  WriteAll(StdErr, TextView{line.data(), static_cast<uint16_t>(line.size())});
}

uint64_t ElapsedMilliseconds() { return GetTickCount64(); }

void ExitWithCode(uint8_t code) {
#ifdef KELVORA_PROBE
  wchar_t want[4];
  if (GetEnvironmentVariableW(L"KELVORA_PROBE_COUNT", want, 4)) {
    std::string line = "kelvora-probe:";
    uint32_t total = 0;
    for (int c = 0; c < kCallKinds; ++c) {
      line += std::string(" ") + kCallNames[c] + " " + std::to_string(Calls[c]);
      total += Calls[c];
    }
    // ExitProcess, the one call still to come.
  line += " total " + std::to_string(total + 1) + "\r\n";
    WriteAll(StdErr, TextView{line.data(), static_cast<uint16_t>(line.size())});
  }
#endif
  ExitProcess(code);
}

bool IsMissing(Status status) {
  return status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND;
}

void AppendReason(LineText& line, Status status) {
  if (hosted::AppendHostedReason(line, status)) return;
  wchar_t* message = nullptr;
  Count(kCallOther);
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                               FORMAT_MESSAGE_ALLOCATE_BUFFER,
                           nullptr, status, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::string text;
  if (n > 0 && message) AppendUtf8(text, message, n);
  if (message) LocalFree(message);
  // The system's messages end in a full stop and a line end; the report's own does.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                           text.back() == '.'))
    text.pop_back();
  if (text.empty()) text = "system error " + std::to_string(status);
  Append(line, TextView{text.data(), static_cast<uint16_t>(text.size() > 0xFFFF ? 0xFFFF : text.size())});
}

}  // namespace kelvora
