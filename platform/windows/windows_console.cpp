// The Win32 layer's console and the run itself: the break, standard output and
// standard error, the progress line, the system's reasons, the clock, the random
// key and the end of the run.
//
// Assumes: one thread besides the console's break handler. Texts are UTF-8 inside
// the program: a console is written UTF-16, so that a name shows rightly whatever
// its code page, and a file or a pipe gets the UTF-8 bytes unchanged. Leaves out
// escape sequences: a console need not know them.
#include <windows.h>
#include <bcrypt.h>
#include <string.h>

#include <string>
#include <string_view>

#include "platform/hosted/break.h"
#include "platform/hosted/hosted.h"
#include "common/services.h"
#include "platform/windows/windows_layer.h"
#include "platform/windows/windows_platform.h"
#include "platform/windows/windows_rules.h"

namespace kelvora {

namespace windows {

Output StdOut, StdErr;

Status LastStatus() {
  DWORD e = GetLastError();
  return (e > 0 && e < 0xF000) ? static_cast<Status>(e) : static_cast<Status>(ERROR_GEN_FAILURE);
}

bool IsOwnOutput(const BY_HANDLE_FILE_INFORMATION& info) {
  for (const Output* o : {&StdOut, &StdErr})
    if (o->IsFile && (o->VolumeSerial == 0 || o->VolumeSerial == info.dwVolumeSerialNumber) &&
        o->FileIndex == Wide64(info.nFileIndexHigh, info.nFileIndexLow))
      return true;
  return false;
}

namespace {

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

Output OutputFor(DWORD which) {
  Output o;
  o.Handle = GetStdHandle(which);
  if (o.Handle == INVALID_HANDLE_VALUE || o.Handle == nullptr) return o;
  DWORD type = GetFileType(o.Handle);
  DWORD mode = 0;
  o.Console = type == FILE_TYPE_CHAR && GetConsoleMode(o.Handle, &mode);
  if (type != FILE_TYPE_DISK) return o;
  BY_HANDLE_FILE_INFORMATION info;
  FILE_ID_INFO id;
  if (GetFileInformationByHandle(o.Handle, &info)) {
    o.IsFile = true;
    o.VolumeSerial = info.dwVolumeSerialNumber;
    o.FileIndex = Wide64(info.nFileIndexHigh, info.nFileIndexLow);
  } else if (GetFileInformationByHandleEx(o.Handle, FileIdInfo, &id, sizeof id)) {
    // A file Wine hands over from Linux answers only this, with no volume serial.
    o.IsFile = true;
    o.VolumeSerial = static_cast<DWORD>(id.VolumeSerialNumber);
    memcpy(&o.FileIndex, id.FileId.Identifier, sizeof o.FileIndex);
  }
  return o;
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
    InterlockedExchange(&Writing, 1);
    BOOL written = WriteFile(o.Handle, text.Chars + done, static_cast<DWORD>(text.Length - done), &n, nullptr);
    InterlockedExchange(&Writing, 0);
    if (!written) return LastStatus();
    if (n == 0) return ERROR_WRITE_FAULT;
    done += n;
  }
  return kOk;
}

}  // namespace

void StartUp() {
  SetConsoleCtrlHandler(NoteBreak, TRUE);
  StdOut = OutputFor(STD_OUTPUT_HANDLE);
  StdErr = OutputFor(STD_ERROR_HANDLE);
  ReadArguments();
}

}  // namespace windows

using windows::StdErr;
using windows::StdOut;
using windows::WriteAll;

// Output here is never held back: each text is written as it comes.
void hosted::SendHeldOutput() {}

Status hosted::behind::WriteText(TextView text) {
  return WriteAll(StdOut, text);
}

Status hosted::behind::WriteErrorText(TextView text) {
  return WriteAll(StdErr, text);
}

void hosted::behind::ShowProgress(TextView text) {
  if (!StdErr.Console) return;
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

Status DrawRandomKey(uint64_t key[2]) {
  NTSTATUS status = BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(key), 2 * sizeof(uint64_t),
                                    BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  return status == 0 ? kOk : static_cast<Status>(ERROR_GEN_FAILURE);
}

void hosted::behind::ExitWithCode(uint8_t code) { ExitProcess(code); }

void AppendReason(LineText& line, Status status) {
  if (hosted::AppendHostedReason(line, status)) return;
  wchar_t* message = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                               FORMAT_MESSAGE_ALLOCATE_BUFFER,
                           nullptr, status, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::string text;
  if (n > 0 && message) windows::AppendUtf8(text, message, n);
  if (message) LocalFree(message);
  // The system's messages end in a full stop and a line end; the report's own does.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                           text.back() == '.'))
    text.pop_back();
  if (text.empty()) text = "system error " + std::to_string(status);
  Append(line, TextView{text.data(), static_cast<uint16_t>(text.size() > 0xFFFF ? 0xFFFF : text.size())});
}

}  // namespace kelvora
