// The test build's probe, linked into kelvora-probe.exe only: every call the Win32
// layer makes into the system goes through a counter here, so that a test can see
// how many calls a run costs, and each erasure can wait while a test changes the
// directory. The real layer knows nothing of it: the link redirects the layer's
// imports (ld --wrap on each __imp_ symbol below) to these wrappers, which count
// and call on.
//
// Assumes: x86-64, where a Win32 function and a plain one share their calling
// convention, and the link that names each wrapped symbol (cmake/windows reads
// them from the WRAP and COUNT lines below). Leaves out every call the layer makes
// that does not touch a file or the console (the clock, the case mapping, the
// random key), and its own calls: the wait and the count line use the real ones.
//
// With KELVORA_PROBE_COUNT set, the run ends with one line on standard error:
// "kelvora-probe: list N open N ... total N", the total counting the ExitProcess
// still to come. With KELVORA_PROBE_PAUSE naming a folder, each erasure writes the
// member's name to the file "pause" there and goes on once the test has deleted
// it: before the member is opened, or with KELVORA_PROBE_PAUSE_AT=checked once it
// has been checked (at the first change made on its handle).
#include <windows.h>
#include <shellapi.h>

#include <string.h>

#include <string>

#include "platform/windows/windows_rules.h"

static_assert(sizeof(void*) == 8, "the wrappers rely on x86-64's one calling convention");

namespace {

enum Call : int {
  kList, kOpen, kQuery, kChange, kClose, kAttributes, kPath, kWrite, kOther, kCallKinds
};
const char* const kCallNames[kCallKinds] = {"list", "open", "query", "change", "close",
                                            "attributes", "path", "write", "other"};
uint32_t Calls[kCallKinds];

// Counts one call of kind, then makes it.
template <class F>
struct Tally;
template <class R, class... A>
struct Tally<R (*)(A...)> {
  template <R (**Real)(A...), Call kind>
  static R Of(A... a) {
    ++Calls[kind];
    return (*Real)(a...);
  }
};

}  // namespace

#define REAL(name) __real___imp_##name
#define DECLARE(name)                        \
  extern "C" decltype(&name) REAL(name);     \
  extern "C" decltype(&name) __wrap___imp_##name;
#define WRAP(name) DECLARE(name) decltype(&name) __wrap___imp_##name
#define COUNT(name, kind) WRAP(name) = &Tally<decltype(&name)>::Of<&REAL(name), kind>

COUNT(FindFirstFileExW, kList);
COUNT(FindNextFileW, kList);
COUNT(GetFileType, kQuery);
COUNT(GetConsoleMode, kQuery);
COUNT(GetFileInformationByHandle, kQuery);
COUNT(GetFinalPathNameByHandleW, kQuery);
COUNT(ReadFile, kQuery);
COUNT(FindClose, kClose);
COUNT(GetFileAttributesW, kAttributes);
COUNT(GetFullPathNameW, kPath);
COUNT(GetCurrentDirectoryW, kPath);
COUNT(WriteConsoleW, kWrite);
COUNT(WriteFile, kWrite);
COUNT(GetStdHandle, kOther);
COUNT(SetConsoleCtrlHandler, kOther);
COUNT(GetCommandLineW, kOther);
COUNT(CommandLineToArgvW, kOther);
COUNT(LocalFree, kOther);
COUNT(GetLogicalDrives, kOther);
// Its va_list* carries an attribute of the ABI that a template argument drops; the
// type it names is the same.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-attributes"
COUNT(FormatMessageW, kOther);
#pragma GCC diagnostic pop

DECLARE(CreateFileW)
DECLARE(SetFileInformationByHandle)
DECLARE(CloseHandle)
DECLARE(GetFileInformationByHandleEx)
DECLARE(ExitProcess)

namespace {

// Reading a directory by handle is a listing; every other class a query. With
// KELVORA_PROBE_NO_INDEX set the listing by index is refused, as FAT refuses it, so
// that a test reaches what stands behind it: the check on each member's own handle.
BOOL WINAPI CountedInformationEx(HANDLE h, FILE_INFO_BY_HANDLE_CLASS c, LPVOID into, DWORD size) {
  bool listing = c == FileIdBothDirectoryRestartInfo || c == FileIdBothDirectoryInfo;
  ++Calls[listing ? kList : kQuery];
  wchar_t flag[4];
  if (listing && GetEnvironmentVariableW(L"KELVORA_PROBE_NO_INDEX", flag, 4)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return REAL(GetFileInformationByHandleEx)(h, c, into, size);
}

// ---- The pause before each erasure ----

// The member opened for deletion and not yet changed, while the pause waits for
// its check; its name as the test wrote it.
HANDLE Checking = INVALID_HANDLE_VALUE;
std::string CheckingLeaf;

bool PausesAt(const wchar_t* stage) {
  wchar_t at[16];
  DWORD k = GetEnvironmentVariableW(L"KELVORA_PROBE_PAUSE_AT", at, 16);
  return wcscmp(k > 0 && k < 16 ? at : L"open", stage) == 0;
}

// The name's last component, as UTF-8.
std::string LeafOf(const wchar_t* name) {
  const wchar_t* leaf = wcsrchr(name, L'\\');
  leaf = leaf ? leaf + 1 : name;
  std::string text;
  kelvora::windows::AppendUtf8(text, leaf, wcslen(leaf));
  return text;
}

void PauseForTest(const std::string& leaf) {
  wchar_t folder[1024];
  DWORD n = GetEnvironmentVariableW(L"KELVORA_PROBE_PAUSE", folder, 1024);
  if (n == 0 || n >= 1024) return;
  std::wstring marker = std::wstring(folder, n) + L"\\pause";
  HANDLE h = REAL(CreateFileW)(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  REAL(WriteFile)(h, leaf.data(), static_cast<DWORD>(leaf.size()), &written, nullptr);
  REAL(CloseHandle)(h);
  while (REAL(GetFileAttributesW)(marker.c_str()) != INVALID_FILE_ATTRIBUTES) Sleep(5);
}

// Only an erasure opens a member for deletion.
HANDLE WINAPI CountedCreate(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                            DWORD disposition, DWORD flags, HANDLE model) {
  bool erasure = (access & DELETE) != 0;
  if (erasure && PausesAt(L"open")) PauseForTest(LeafOf(name));
  ++Calls[kOpen];
  HANDLE h = REAL(CreateFileW)(name, access, share, security, disposition, flags, model);
  if (erasure && h != INVALID_HANDLE_VALUE && PausesAt(L"checked")) {
    Checking = h;
    CheckingLeaf = LeafOf(name);
  }
  return h;
}

// The first change on a member opened for deletion comes once it has been checked.
BOOL WINAPI CountedChange(HANDLE h, FILE_INFO_BY_HANDLE_CLASS c, LPVOID from, DWORD size) {
  if (h == Checking) {
    Checking = INVALID_HANDLE_VALUE;
    PauseForTest(CheckingLeaf);
  }
  ++Calls[kChange];
  return REAL(SetFileInformationByHandle)(h, c, from, size);
}

BOOL WINAPI CountedClose(HANDLE h) {
  if (h == Checking) Checking = INVALID_HANDLE_VALUE;
  ++Calls[kClose];
  return REAL(CloseHandle)(h);
}

// ---- The count at the end ----

void WINAPI ExitWithCount(UINT code) {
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
    HANDLE err = REAL(GetStdHandle)(STD_ERROR_HANDLE);
    DWORD mode = 0, n = 0;
    if (REAL(GetConsoleMode)(err, &mode)) {
      std::wstring wide(line.begin(), line.end());
      REAL(WriteConsoleW)(err, wide.data(), static_cast<DWORD>(wide.size()), &n, nullptr);
    } else {
      REAL(WriteFile)(err, line.data(), static_cast<DWORD>(line.size()), &n, nullptr);
    }
  }
  REAL(ExitProcess)(code);
}

}  // namespace

WRAP(CreateFileW) = CountedCreate;
WRAP(SetFileInformationByHandle) = CountedChange;
WRAP(CloseHandle) = CountedClose;
WRAP(GetFileInformationByHandleEx) = CountedInformationEx;
WRAP(ExitProcess) = ExitWithCount;
