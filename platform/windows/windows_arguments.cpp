// The Win32 layer's arguments and current directory: the command line as
// CommandLineToArgvW splits it, and the current drive and directory as cmd.exe
// keeps them (one per drive, and a share's when the run starts on one).
//
// Assumes: the command line is read once, before the run. Leaves out an argument
// UTF-8 cannot carry (an unpaired surrogate): it is handed on marked cut, so that
// the run refuses it rather than act on a part.
#include <windows.h>
#include <shellapi.h>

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

namespace {

struct Argument {
  std::string Text;  // UTF-8
  // False when UTF-8 cannot carry it: such an argument is handed on marked cut.
  bool Usable = true;
};
std::vector<Argument> Arguments;  // the program's name first

}  // namespace

void ReadArguments() {
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!argv) return;  // no arguments at all: the usage screen
  Arguments.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    Arguments[i].Usable = AppendUtf8(Arguments[i].Text, argv[i], wcslen(argv[i]));
  LocalFree(argv);
}

namespace {

// The current directory as Windows keeps it, without a "\\?\" the system may add
// to a long one.
std::wstring CurrentDirectoryText() {
  std::wstring cwd = TextFromSystem([](wchar_t* into, DWORD room) { return GetCurrentDirectoryW(room, into); });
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

// The directory as a text of the core: cut where it cannot hold it, and said so.
Status HandOver(const std::string& text, LineText& directory) {
  Clear(directory);
  Append(directory, TextView{text.data(), static_cast<uint16_t>(text.size() > 0xFFFF ? 0xFFFF : text.size())});
  return directory.Cut || text.size() > 0xFFFF ? static_cast<Status>(ERROR_FILENAME_EXCED_RANGE) : kOk;
}

}  // namespace

}  // namespace windows

using windows::Arguments;

uint8_t hosted::behind::CurrentDrive() {
  std::wstring cwd = windows::UpperDrive(windows::CurrentDirectoryText());
  return windows::IsDriveText(cwd) ? static_cast<uint8_t>(cwd[0] - L'A') : 2;  // C: when unknown
}

Status hosted::behind::CurrentDirectory(uint8_t drive, LineText& directory) {
  if (drive < 1 || drive > 26) return ERROR_INVALID_DRIVE;
  if (!(GetLogicalDrives() & (1u << (drive - 1)))) return ERROR_INVALID_DRIVE;
  // "D:" alone names the current directory of D as cmd.exe keeps it.
  wchar_t letter[3] = {static_cast<wchar_t>(L'A' + drive - 1), L':', 0};
  std::wstring full = windows::TextFromSystem(
      [&](wchar_t* into, DWORD room) { return GetFullPathNameW(letter, room, into, nullptr); });
  if (full.empty()) return windows::LastStatus();
  if (windows::StartsWith(full, L"\\\\?\\")) full = full.substr(4);
  full = windows::UpperDrive(full);
  if (full.size() < 3 || full[0] != letter[0] || full[1] != L':' || full[2] != L'\\')
    return ERROR_INVALID_DRIVE;
  std::string text;
  if (!windows::AppendUtf8(text, full.data() + 3, full.size() - 3)) return ERROR_INVALID_NAME;
  while (!text.empty() && text.back() == '\\') text.pop_back();
  return windows::HandOver(text, directory);
}

Status hosted::behind::CurrentUncDirectory(LineText& directory) {
  std::wstring cwd = windows::CurrentDirectoryText();
  if (!windows::StartsWith(cwd, L"\\\\")) return ERROR_INVALID_DRIVE;
  std::string text;
  if (!windows::AppendUtf8(text, cwd.data(), cwd.size())) return ERROR_INVALID_NAME;
  while (text.size() > 2 && text.back() == '\\') text.pop_back();
  return windows::HandOver(text, directory);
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

}  // namespace kelvora
