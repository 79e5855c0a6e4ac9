// The hosted test volume as Windows stands: "\" between components, drives with a
// current directory each and "\\server\share" roots, names folded by UTF-16 unit
// as the Win32 layer folds them (its own rules, platform/windows/windows_rules),
// a listing that hands over every plain visible file with its facts (volume, size,
// made and written times) and the Win32 codes. The system's case table here knows
// Latin-1 and, in its mapping only, Deseret: as the real layer must, the fold
// takes only what the comparison confirms.
//
// Leaves out: file indexes (two names of one file are never told apart, as the
// Win32 layer cannot from a listing), streams, device names, the long form.
#include "hosted_names.h"
#include "hosted_volume.h"
#include "platform/hosted/hosted.h"
#include "common/text.h"
#include "common/services.h"
#include "platform/windows/windows_rules.h"

namespace kelvora::hostedvol::names {

namespace {

constexpr Status kInvalidDrive = 15;  // ERROR_INVALID_DRIVE

struct Places {
  bool OnShare = false;
  char Drive = 'C';
  std::string Share;  // the current directory when OnShare, whole
  std::string DriveDirectories[26];  // without drive and leading "\"
};
Places Current;

wchar_t UnitUpper(wchar_t u) {
  if ((u >= L'a' && u <= L'z') || (u >= 0xE0 && u <= 0xFE && u != 0xF7)) return static_cast<wchar_t>(u - 32);
  return u;
}

// The system's mapping: as Unicode maps, surrogate pairs included.
bool SystemUpper(std::wstring& w) {
  for (size_t i = 0; i < w.size(); ++i) {
    w[i] = UnitUpper(w[i]);
    if (w[i] == 0xD801 && i + 1 < w.size() && w[i + 1] >= 0xDC28 && w[i + 1] < 0xDC50)
      w[i + 1] = static_cast<wchar_t>(w[i + 1] - 0x28);
  }
  return true;
}

// The file system's comparison: one unit at a time, by its table.
bool SystemSame(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UnitUpper(a[i]) != UnitUpper(b[i])) return false;
  return true;
}

bool IsRootKey(const std::string& key) {
  if (key.size() == 3 && key[1] == ':' && key[2] == '\\') return true;
  if (key.size() < 3 || key[0] != '\\' || key[1] != '\\') return false;
  size_t server = key.find('\\', 2);
  return server != std::string::npos && key.find('\\', server + 1) == std::string::npos;
}

}  // namespace

const Status kFileMissing = 2;    // ERROR_FILE_NOT_FOUND
const Status kPathMissing = 3;    // ERROR_PATH_NOT_FOUND
const Status kNotADirectory = 267;  // ERROR_DIRECTORY
const Status kAccessDenied = 5;   // ERROR_ACCESS_DENIED
const char* const kFirstRoot = "C:\\";
const bool kFactsWithListing = true;
const bool kHoldsFiles = false;

std::string KeyOf(std::string_view full) {
  std::string key;
  hosted::AppendFolded(key, full);
  while (key.size() > 2 && key.back() == '\\' && !IsRootKey(key)) key.pop_back();
  return key;
}

size_t LeafAt(std::string_view full) {
  std::string key = KeyOf(full);
  if (IsRootKey(key)) return std::string::npos;
  size_t separator = key.rfind('\\');
  return separator == std::string::npos ? 0 : separator + 1;
}

std::string LeafKey(std::string_view leaf) {
  std::string key;
  hosted::AppendFolded(key, leaf);
  return key;
}

bool TakesPart(uint32_t attributes) { return windows::MayTakePart(attributes); }

bool IsListed(std::string_view leaf, uint32_t attributes) {
  return TakesPart(attributes) && windows::IsPlainName(leaf);
}

hosted::FileFacts FactsOf(uint64_t size, uint64_t identity, uint64_t version) {
  return windows::FactsOf(1, size, identity, version);
}

bool AreOneFile(const hosted::FileFacts&, const hosted::FileFacts&) { return false; }

void AppendSystemReason(LineText& line, Status status) {
  Append(line, "system error ");
  AppendDecimal(line, status);
}

void ForgetPlaces() { Current = Places{}; }

void SetCurrentDirectory(const std::string& path) {
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
    Current.OnShare = true;
    Current.Share = path;
    return;
  }
  Current.OnShare = false;
  Current.Drive = UpperCaseOf(path[0]);
  SetDriveDirectory(path[0], path.size() > 3 ? path.substr(3) : "");
}

void SetDriveDirectory(char letter, const std::string& dir) {
  Current.DriveDirectories[UpperCaseOf(letter) - 'A'] = dir;
}

}  // namespace kelvora::hostedvol::names

namespace kelvora {

using hostedvol::names::Current;

const Status kStatusReachesOtherEntry = 336;  // ERROR_DIRECTORY_NOT_SUPPORTED
const Status kStatusDevicePath = hosted::kStatusDevice;

namespace hosted {

// As the Win32 layer folds: ASCII by a to z, anything else by UTF-16 unit through
// the system's table as its comparison confirms it.
void AppendFolded(std::string& out, std::string_view name) {
  bool ascii = true;
  for (char c : name)
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
  if (ascii) {
    for (char c : name) out += UpperCaseOf(c);
    return;
  }
  std::wstring w = windows::WideOf(name);
  windows::FoldAsTheSystem(w, hostedvol::names::SystemUpper, hostedvol::names::SystemSame);
  if (!windows::AppendUtf8(out, w.data(), w.size())) out.append(name);
}

}  // namespace hosted

bool IsMissing(Status status) { return status == 2 || status == 3; }

uint8_t hosted::behind::CurrentDrive() {
  return static_cast<uint8_t>(Current.Drive - 'A');
}

Status hosted::behind::CurrentDirectory(uint8_t drive, LineText& directory) {
  if (drive < 1 || drive > 26) return hostedvol::names::kInvalidDrive;
  char root[4] = {static_cast<char>('A' + drive - 1), ':', '\\', 0};
  if (!hostedvol::names::DirectoryExists(root)) return hostedvol::names::kInvalidDrive;
  Assign(directory, Current.DriveDirectories[drive - 1].c_str());
  return kOk;
}

Status hosted::behind::CurrentUncDirectory(LineText& directory) {
  if (!Current.OnShare) return hostedvol::names::kInvalidDrive;
  Assign(directory, Current.Share.c_str());
  return kOk;
}

}  // namespace kelvora
