// The hosted test volume as a POSIX system stands: "/" between components, names
// compared byte for byte and folded a to z for groups, as platform/posix folds
// them; a listing hands over regular files whose names neither begin with "." nor
// hold "*" or "?", without their facts, which a look at the file gives (device,
// inode, change time). The codes are errno's.
//
// Leaves out: permissions, mounts, the report's own output file.
#include <errno.h>
#include <string.h>

#include "hosted_names.h"
#include "hosted_volume.h"
#include "platform/hosted/hosted.h"
#include "common/text.h"
#include "common/services.h"

namespace kelvora::hostedvol::names {

namespace {

std::string CurrentText;  // the current directory, without its leading "/"

}  // namespace

const Status kFileMissing = ENOENT;
const Status kPathMissing = ENOENT;
const Status kNotADirectory = ENOTDIR;
const Status kAccessDenied = EACCES;
const char* const kFirstRoot = "/";
const bool kFactsWithListing = false;
const bool kHoldsFiles = true;

std::string KeyOf(std::string_view full) {
  while (full.size() > 1 && full.back() == '/') full.remove_suffix(1);
  return std::string(full);
}

size_t LeafAt(std::string_view full) {
  std::string key = KeyOf(full);
  if (key == "/") return std::string::npos;
  size_t separator = key.rfind('/');
  return separator == std::string::npos ? 0 : separator + 1;
}

std::string LeafKey(std::string_view leaf) { return std::string(leaf); }

// A hidden, system or reparse-point bit stands for an entry that is no regular
// file: a link, which is never followed.
bool TakesPart(uint32_t attributes) { return (attributes & (kHidden | kSystem | kReparsePoint)) == 0; }

bool IsListed(std::string_view leaf, uint32_t attributes) {
  return TakesPart(attributes) && !leaf.empty() && leaf[0] != '.' &&
         leaf.find_first_of("*?") == std::string_view::npos;
}

hosted::FileFacts FactsOf(uint64_t size, uint64_t identity, uint64_t version) {
  hosted::FileFacts facts{};
  facts.Size = static_cast<FileSize>(size);
  facts.Identity[0] = 1;  // one device
  facts.Identity[1] = identity;
  facts.Identity[2] = version;
  return facts;
}

// Device and inode, as platform/posix tells a second name of one file.
bool AreOneFile(const hosted::FileFacts& a, const hosted::FileFacts& b) {
  return a.Identity[0] == b.Identity[0] && a.Identity[1] == b.Identity[1];
}

void AppendSystemReason(LineText& line, Status status) { Append(line, strerror(status)); }

void ForgetPlaces() { CurrentText.clear(); }

void SetCurrentDirectory(const std::string& path) {
  CurrentText = KeyOf(path).substr(1);
}

void SetDriveDirectory(char, const std::string&) {}

}  // namespace kelvora::hostedvol::names

namespace kelvora {

const Status kStatusReachesOtherEntry = EISDIR;

namespace hosted {

void AppendFolded(std::string& out, std::string_view name) {
  for (char c : name) out += UpperCaseOf(c);
}

}  // namespace hosted

bool IsMissing(Status status) { return status == ENOENT || status == ENOTDIR; }

uint8_t hosted::behind::CurrentDrive() { return 0; }

Status hosted::behind::CurrentDirectory(uint8_t, LineText& directory) {
  if (!hostedvol::names::DirectoryExists("/" + hostedvol::names::CurrentText)) return ENOENT;
  Clear(directory);
  const std::string& text = hostedvol::names::CurrentText;
  Append(directory, TextView{text.data(), static_cast<uint16_t>(text.size())});
  return kOk;
}

}  // namespace kelvora
