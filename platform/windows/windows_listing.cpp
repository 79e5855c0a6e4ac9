// The Win32 layer's directory: what differs from every other hosted system. The
// searches, the snapshot they are answered from, and the attribute and removal
// services on top of it are the hosted module's (platform/hosted/); this file lists
// the directory into it, tells files apart, checks and reads a member on its own
// handle, and folds names as the file system compares them. The removal is
// windows_removal.cpp's.
//
// Assumes: the W functions only. Every name handed to the system is in its "\\?\"
// form, so no 260-character limit applies, no "/", "." or ".." is reinterpreted,
// and a name such as "con.zip" or "name." reaches the file itself, never a device.
//
// Leaves out: the 8.3 aliases (a pattern is matched in our code against the long
// name only), alternate data streams, and every entry that may not take part: a
// directory, a hidden or system file, any reparse point (link, junction, cloud
// placeholder), a file whose data is offline, and a name that UTF-8 cannot carry
// (an unpaired surrogate) or that holds "*", "?" or ":" (only a foreign file
// system can hold one; the system would take it for a pattern or a stream), and a
// file the program's own standard output or standard error writes to.
#include <windows.h>

#include <string.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/hosted/hosted.h"
#include "common/services.h"
#include "platform/windows/windows_layer.h"
#include "platform/windows/windows_rules.h"

namespace kelvora {

namespace windows {

OpenDirectory Dir;

namespace {

using hosted::FileFacts;

constexpr Status kStatusBadName = ERROR_INVALID_NAME;

// A name the core did not expand (a drive-relative or relative one) is taken from
// the current directory as Windows keeps it, then put in its "\\?\" form. A device
// ("con" alone gives "\\.\con") is refused.
std::wstring LongFormOfAny(std::string_view name) {
  std::wstring w = LongFormOf(name);
  if (!w.empty()) return w;
  std::wstring given = WideOf(name);
  std::wstring full = TextFromSystem(
      [&](wchar_t* into, DWORD room) { return GetFullPathNameW(given.c_str(), room, into, nullptr); });
  if (full.empty()) return std::wstring();
  std::string back;
  if (!AppendUtf8(back, full.data(), full.size())) return std::wstring();
  return LongFormOf(back);
}

FileFacts FactsFrom(DWORD serial, uint64_t size, const FILETIME& created, const FILETIME& written) {
  return FactsOf(serial, size, TimeOf(created), TimeOf(written));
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

}  // namespace

HANDLE OpenMember(const std::wstring& longName, DWORD access) {
  return CreateFileW(longName.c_str(), access,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                     nullptr);
}

Status CheckMember(HANDLE handle, std::string_view leaf, FileFacts& facts,
                   BY_HANDLE_FILE_INFORMATION* opened) {
  BY_HANDLE_FILE_INFORMATION local;
  BY_HANDLE_FILE_INFORMATION& info = opened ? *opened : local;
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

}  // namespace windows

namespace hosted {

using windows::AppendUtf8;
using windows::CheckMember;
using windows::Dir;
using windows::LastStatus;
using windows::OpenMember;
using windows::WideOf;

Status ListDirectory(const std::string& dir) {
  std::wstring longDir = windows::LongFormOf(dir);
  if (longDir.empty() || longDir.back() != L'\\') return ERROR_BAD_PATHNAME;
  // The directory is opened once, following links as the user named it; its final
  // name is what every member's final name must begin with.
  HANDLE handle = CreateFileW(longDir.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastStatus();
  BY_HANDLE_FILE_INFORMATION info;
  Status status = GetFileInformationByHandle(handle, &info) ? kOk : LastStatus();
  if (status == kOk && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) status = ERROR_DIRECTORY;
  std::wstring final;
  if (status == kOk && (final = windows::PathOnVolumeOf(handle)).empty()) status = LastStatus();
  if (status != kOk) {
    CloseHandle(handle);
    return status;
  }
  if (final.back() != L'\\') final += L'\\';
  Dir.Handle = handle;
  Dir.LongDir = longDir;
  Dir.FinalDir = final;
  Dir.VolumeSerial = info.dwVolumeSerialNumber;

  std::vector<std::wstring> own = windows::OwnOutputNames();
  WIN32_FIND_DATAW found;
  std::wstring pattern = longDir + L"*";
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
    // A listing of a large directory is one service call that takes a while: a
    // break is looked for every 1024 entries here, where the front does not reach.
    if ((++seen & 0x3FF) == 0) CheckBreak();
    if (!windows::MayTakePart(found.dwFileAttributes)) continue;
    name.clear();
    size_t n = wcsnlen(found.cFileName, MAX_PATH);
    if (!AppendUtf8(name, found.cFileName, n)) continue;
    if (!windows::IsPlainName(name)) continue;
    if (windows::IsOneOf(own, found.cFileName, n)) continue;
    FileFacts facts = windows::FactsFrom(Dir.VolumeSerial, windows::Wide64(found.nFileSizeHigh, found.nFileSizeLow),
                                         found.ftCreationTime, found.ftLastWriteTime);
    ListEntry(name, &facts);
  } while (FindNextFileW(search, &found));
  DWORD end = GetLastError();
  FindClose(search);
  if (end != ERROR_NO_MORE_FILES) {
    CloseDirectory();
    return static_cast<Status>(end && end < 0xF000 ? end : ERROR_GEN_FAILURE);
  }
  return kOk;
}

void CloseDirectory() {
  if (Dir.Handle != INVALID_HANDLE_VALUE) CloseHandle(Dir.Handle);
  Dir = windows::OpenDirectory{};
}

namespace {

// Nothing is held between calls: the removal opens the member, checks it and sets
// its deletion on one handle, so no other file can be taken for it in between.
Status ReadFacts(std::string_view leaf, FileFacts& facts) {
  HANDLE handle = OpenMember(Dir.LongDir + WideOf(leaf), FILE_READ_ATTRIBUTES);
  if (handle == INVALID_HANDLE_VALUE) return LastStatus();
  Status status = CheckMember(handle, leaf, facts);
  CloseHandle(handle);
  return status;
}

// The member whose archive headers are being read, open for reading only.
HANDLE Opened = INVALID_HANDLE_VALUE;

}  // namespace

Status HoldFile(std::string_view leaf, FileFacts& facts, HeldFile& held) {
  held = kNotHeld;
  return ReadFacts(leaf, facts);
}

void ReleaseFile(HeldFile) {}

Status CheckUnchanged(std::string_view leaf, HeldFile, const FileFacts& expected) {
  FileFacts now;
  if (Status status = ReadFacts(leaf, now)) return status;
  return IsStillTheFile(now, expected) ? kOk : kStatusChanged;
}

// The listing gives no file index, so two names of one file are not told apart.
bool AreOneFile(const FileFacts&, const FileFacts&) { return false; }

Status OpenIfUnchanged(std::string_view leaf, const FileFacts& expected, FileSize& size) {
  CloseOpened();
  HANDLE handle = OpenMember(Dir.LongDir + WideOf(leaf), GENERIC_READ | FILE_READ_ATTRIBUTES);
  if (handle == INVALID_HANDLE_VALUE) return LastStatus();
  FileFacts now;
  Status status = CheckMember(handle, leaf, now);
  if (status == kOk && !IsStillTheFile(now, expected)) status = kStatusChanged;
  if (status != kOk) {
    CloseHandle(handle);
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
  if (Opened != INVALID_HANDLE_VALUE) CloseHandle(Opened);
  Opened = INVALID_HANDLE_VALUE;
}

Status AttributesOfUnlisted(std::string_view full, uint8_t& attributes) {
  std::wstring name = windows::LongFormOfAny(full);
  if (name.empty()) return windows::kStatusBadName;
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
  windows::FoldAsTheSystem(w, windows::UpperCaseBySystem, windows::SameNameIgnoringCase);
  if (!AppendUtf8(out, w.data(), w.size())) out.append(name);
}

}  // namespace hosted

const Status kStatusReachesOtherEntry = 336;  // ERROR_DIRECTORY_NOT_SUPPORTED
const Status kStatusDevicePath = hosted::kStatusDevice;

bool IsMissing(Status status) {
  return status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND;
}

}  // namespace kelvora
