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
// (an unpaired surrogate) or that holds "*" or "?" (only a foreign file system
// can hold one, and it cannot be opened).
//
// Removal is the one change this program makes, and it is fenced: the member is
// opened by name without following a reparse point and checked on that handle
// (a plain file, on the volume listed, with the size and times listed, and the
// system's final name for it this very name in the directory searched); its
// attributes are cleared and its deletion set on that same handle.
#include <windows.h>
#include <shellapi.h>

#include <string.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/hosted/hosted.h"
#include "platform/services.h"
#include "platform/windows/windows_platform.h"

namespace kelvora {

namespace {

using hosted::FileFacts;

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

// ---- UTF-8 and UTF-16 ----

// Appends the UTF-8 form of w; false for an unpaired surrogate, which UTF-8 cannot
// carry (such a name could not be named again).
bool AppendUtf8(std::string& out, const wchar_t* w, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = static_cast<uint16_t>(w[i]);
    if (c >= 0xD800 && c <= 0xDFFF) {
      uint32_t low = i + 1 < n ? static_cast<uint16_t>(w[i + 1]) : 0;
      if (c > 0xDBFF || low < 0xDC00 || low > 0xDFFF) return false;
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      ++i;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return true;
}

// The UTF-16 form of UTF-8 text; a byte that starts no valid sequence becomes
// U+FFFD (the program's own texts are always valid, so this only guards).
void AppendWide(std::wstring& out, std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    uint32_t c = 0xFFFD;
    size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 1) {
      c = b;
    } else if (n > 1 && i + n <= s.size()) {
      c = b & (0x7F >> n);
      for (size_t k = 1; k < n; ++k) {
        unsigned char t = static_cast<unsigned char>(s[i + k]);
        if ((t & 0xC0) != 0x80) {
          n = 0;
          break;
        }
        c = (c << 6) | (t & 0x3F);
      }
      static const uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
      if (n == 0 || c < kLeast[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    }
    if (n == 0) n = 1;
    i += n;
    if (c >= 0x10000) {
      out += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<wchar_t>(c);
    }
  }
}

std::wstring WideOf(std::string_view s) {
  std::wstring w;
  AppendWide(w, s);
  return w;
}

bool StartsWith(std::wstring_view s, std::wstring_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// ---- Names handed to the system ----

constexpr Status kStatusBadName = ERROR_INVALID_NAME;

// The "\\?\" form of a full name: "C:\x" gives "\\?\C:\x", "\\server\share\x"
// gives "\\?\UNC\server\share\x", a name already in that form stays. Empty for
// anything else: a relative name, a device name ("\\.\") nobody may erase, a
// stream ("file:name").
std::wstring LongFormOf(std::string_view full) {
  std::wstring w = WideOf(full);
  // A ":" past the drive would name a file's data stream, never a file or a folder.
  size_t colon = w.find(L':', StartsWith(w, L"\\\\?\\") ? 6 : 2);
  if (colon != std::wstring::npos) return std::wstring();
  if (StartsWith(w, L"\\\\?\\")) return w;
  if (w.size() >= 3 && w[1] == L':' && w[2] == L'\\' &&
      ((w[0] >= L'A' && w[0] <= L'Z') || (w[0] >= L'a' && w[0] <= L'z')))
    return L"\\\\?\\" + w;
  if (StartsWith(w, L"\\\\") && !StartsWith(w, L"\\\\.\\") && w.size() > 2)
    return L"\\\\?\\UNC\\" + w.substr(2);
  return std::wstring();
}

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

volatile LONG BreakRequested = 0;
// Set around each write: a break that finds the run blocked on its output (a pipe
// nobody reads) ends it there and then, since no next call would come.
volatile LONG Writing = 0;

// Runs on a thread of its own: it notes the break; the run ends at its next
// service call, so no line is cut and no erasure half made.
BOOL WINAPI NoteBreak(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  InterlockedExchange(&BreakRequested, 1);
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

constexpr Status kStatusOwnOutput = 0xF101;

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

// A cloud file whose data is elsewhere; not every header names these bits.
constexpr DWORD kAttributeRecallOnOpen = 0x00040000;
constexpr DWORD kAttributeRecallOnDataAccess = 0x00400000;

// What the attributes say about taking part: only plain files, visible and at hand.
bool MayTakePart(DWORD attributes) {
  const DWORD never = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                      FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE |
                      FILE_ATTRIBUTE_OFFLINE | kAttributeRecallOnOpen | kAttributeRecallOnDataAccess;
  return (attributes & never) == 0;
}

// The facts that tell a file apart, the same from a listing and from a handle: the
// volume, the size, the creation and the last-write time. The file index is not in
// a listing; the final-name check on the handle stands in for it.
FileFacts FactsFrom(DWORD serial, uint64_t size, const FILETIME& created, const FILETIME& written) {
  FileFacts facts{};
  facts.Size = static_cast<FileSize>(size);
  facts.Identity[0] = serial;
  facts.Identity[1] = TimeOf(created);
  facts.Identity[2] = TimeOf(written);
  return facts;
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

// On an open member: a plain file on the volume listed, the very name asked for in
// the directory searched (not a link's target, which is all Wine shows of a Linux
// symbolic link); its facts in facts.
Status CheckMember(HANDLE handle, std::string_view leaf, FileFacts& facts) {
  BY_HANDLE_FILE_INFORMATION info;
  Count(kCallQuery);
  if (!GetFileInformationByHandle(handle, &info)) return LastStatus();
  if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
      info.dwVolumeSerialNumber != Dir.VolumeSerial)
    return hosted::kStatusChanged;
  if (IsOwnOutput(info)) return kStatusOwnOutput;
  std::wstring final = PathOnVolumeOf(handle);
  if (final.empty()) return LastStatus();
  if (!SameNameIgnoringCase(final, Dir.FinalDir + WideOf(leaf))) return hosted::kStatusChanged;
  facts = FactsFrom(info.dwVolumeSerialNumber, Wide64(info.nFileSizeHigh, info.nFileSizeLow),
                    info.ftCreationTime, info.ftLastWriteTime);
  return kOk;
}

#ifdef KELVORA_PROBE
// The test build waits before each erasure while a test changes the directory:
// with KELVORA_PROBE_PAUSE naming a folder, it writes the member's name to the file
// "pause" there and goes on once the test has deleted it.
void PauseForTest(std::string_view leaf) {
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
void PauseForTest(std::string_view) {}
#endif

// Set once the system has refused FileDispositionInfoEx (before Windows 10 1607,
// and under Wine), so that later erasures go straight to the older call.
bool DispositionExRefused = false;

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
  if (w.size() >= 2 && w[1] == L':' && w[0] >= L'a' && w[0] <= L'z') w[0] = static_cast<wchar_t>(w[0] - 32);
  return w;
}

}  // namespace

namespace hosted {

// Every service begins here: a break that arrived since the last call ends the run
// before this call does anything.
void CheckBreak() {
  if (BreakRequested) ExitWithCode(255);
}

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
    if (name.find_first_of("*?") != std::string::npos) continue;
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

Status RemoveIfUnchanged(std::string_view leaf, HeldFile, const FileFacts& expected) {  // holds nothing
  PauseForTest(leaf);
  HANDLE handle =
      OpenMember(Dir.LongDir + WideOf(leaf), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES);
  if (handle == INVALID_HANDLE_VALUE) return LastStatus();
  FileFacts now;
  Status status = CheckMember(handle, leaf, now);
  if (status == kOk && !SameFacts(now, expected)) status = kStatusChanged;
  if (status == kOk) {
    // Cleared on the handle, so that a read-only member can go; the times stay.
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    Count(kCallChange);
    if (!SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic)) status = LastStatus();
  }
  if (status == kOk) status = MarkForDeletion(handle);
  CloseCounted(handle);
  return status;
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
// the system's invariant table. ASCII is folded here, which is the common case and
// costs no call.
void AppendFolded(std::string& out, std::string_view name) {
  bool ascii = true;
  for (char c : name)
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
  if (ascii) {
    size_t at = out.size();
    out.append(name);
    for (size_t i = at; i < out.size(); ++i)
      if (out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - 32);
    return;
  }
  std::wstring w = WideOf(name);
  std::wstring upper(w.size(), L'\0');
  int n = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, w.data(), static_cast<int>(w.size()),
                        upper.data(), static_cast<int>(upper.size()), nullptr, nullptr, 0);
  if (n <= 0) {
    out.append(name);
    return;
  }
  if (!AppendUtf8(out, upper.data(), static_cast<size_t>(n))) out.append(name);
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

Status SetAttributes(TextView, uint8_t) {
  // Done on the member's own handle, just before its deletion.
  hosted::CheckBreak();
  return kOk;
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
  if (status == kStatusOwnOutput) {
    Append(line, "kelvora's own output is written to it");
    return;
  }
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
