// The Win32 layer's removal, the one change this program makes, and it is fenced:
// the member is opened by name without following a reparse point and checked on
// that handle (windows_listing.cpp's CheckMember: a plain file, still neither
// hidden nor system, on the volume listed, with the size and times listed, and the
// system's final name for it this very name in the directory searched); a
// read-only one's attributes are cleared and its deletion set on that same handle,
// which is closed at once.
//
// Assumes: Windows applies a deletion set on a handle to the file opened. Wine does
// not: it applies it to the name when the handle closes, and a file another program
// holds open stays until that program closes it. Where the deletion is set without
// POSIX semantics (under Wine, and before Windows 10 1607), the name is looked at
// again before the close and after it. Leaves out every attribute change but that
// one: the times stay.
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/hosted/hosted.h"
#include "common/services.h"
#include "platform/windows/windows_layer.h"
#include "platform/windows/windows_rules.h"

namespace kelvora {

namespace {

using hosted::FileFacts;
using windows::Dir;
using windows::LastStatus;
using windows::OpenMember;

// Set once the system has refused FileDispositionInfoEx (before Windows 10 1607,
// and under Wine), so that later erasures go straight to the older call.
bool DispositionExRefused = false;

// Names whose deletion was set while another program held the file open: asked
// again, each is looked at, not opened for deletion once more.
std::vector<std::wstring> Waiting;

bool AreOneFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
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
  bool same = !GetFileInformationByHandle(h, &now) || AreOneFile(now, info);
  CloseHandle(h);
  return same ? 1 : 2;
}

Status MarkForDeletion(HANDLE handle) {
  if (!DispositionExRefused) {
    // POSIX semantics take the name away at once, even while another program holds
    // the file open; a read-only file was already cleared on this handle.
    FILE_DISPOSITION_INFO_EX ex{FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS};
    if (SetFileInformationByHandle(handle, FileDispositionInfoEx, &ex, sizeof ex)) return kOk;
    DWORD e = GetLastError();
    if (e != ERROR_INVALID_PARAMETER && e != ERROR_INVALID_FUNCTION && e != ERROR_NOT_SUPPORTED &&
        e != ERROR_CALL_NOT_IMPLEMENTED)
      return LastStatus();
    DispositionExRefused = true;
  }
  FILE_DISPOSITION_INFO plain{TRUE};
  if (!SetFileInformationByHandle(handle, FileDispositionInfo, &plain, sizeof plain))
    return LastStatus();
  return kOk;
}

// A name asked again after its deletion was set while another program held it:
// kOk once it is gone, until then that it waits.
Status LookAgainAtWaiting(size_t i) {
  const std::wstring& longName = Waiting[i];
  if (GetFileAttributesW(longName.c_str()) != INVALID_FILE_ATTRIBUTES || !IsMissing(LastStatus()))
    return hosted::kStatusErasureWaits;
  Waiting.erase(Waiting.begin() + static_cast<std::ptrdiff_t>(i));
  return kOk;
}

}  // namespace

// Windows applies a deletion set on a handle to the file opened, whatever has
// become of its name. Wine applies it to the name when the handle closes, so a file
// renamed over the member after its check would go instead: once the deletion is
// set without POSIX semantics, the name is opened once more, and if it is another
// file now, the deletion is taken back. The handle is closed at once after that.
// Without POSIX semantics the file also stays while another program holds it open;
// the name is looked at after the close, and such a file is said to wait.
Status hosted::RemoveIfUnchanged(std::string_view leaf, HeldFile, const FileFacts& expected) {  // holds nothing
  std::wstring longName = Dir.LongDir + windows::WideOf(leaf);
  for (size_t i = 0; i < Waiting.size(); ++i)
    if (Waiting[i] == longName) return LookAgainAtWaiting(i);
  HANDLE handle = OpenMember(longName, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES);
  if (handle == INVALID_HANDLE_VALUE) return LastStatus();
  FileFacts now;
  BY_HANDLE_FILE_INFORMATION info;
  Status status = windows::CheckMember(handle, leaf, now, &info);
  if (status == kOk && !IsStillTheFile(now, expected)) status = kStatusChanged;
  if (status == kOk && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) {
    // Cleared on the handle, so that a read-only member can go; the times stay.
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic)) status = LastStatus();
  }
  if (status == kOk) status = MarkForDeletion(handle);
  bool byName = status == kOk && DispositionExRefused;
  if (byName && WhatTheNameOpens(longName, info) == 2) {
    FILE_DISPOSITION_INFO keep{FALSE};
    SetFileInformationByHandle(handle, FileDispositionInfo, &keep, sizeof keep);
    status = kStatusChanged;
    byName = false;
  }
  CloseHandle(handle);
  if (byName && WhatTheNameOpens(longName, info) == 1) {
    Waiting.push_back(longName);
    return hosted::kStatusErasureWaits;
  }
  return status;
}

}  // namespace kelvora
