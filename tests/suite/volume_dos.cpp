// The one face on the DOS volume: Dir() is C:\D, the current directory of the
// current drive; every file is added with the archive bit DOS sets on a new file.
// Nothing runs beside the DOS program, so nobody replaces or removes a file
// mid-run: asking for it is a test's mistake, and stops the test program.
#include <stdio.h>
#include <stdlib.h>

#include <map>

#include "platform/testvol/test_volume.h"
#include "volume.h"

namespace kelvora::testing::vol {

namespace {

constexpr uint8_t kArchive = 0x20, kDirectory = 0x10;
constexpr uint16_t kAccessDenied = 5;

// The sizes and bits of the files added, for a second name made like its target.
std::map<std::string, std::pair<uint32_t, uint32_t>> Added;

[[noreturn]] void NotOnDos(const char* what) {
  fprintf(stderr, "the DOS volume has no %s\n", what);
  abort();
}

}  // namespace

void Reset() {
  testvol::Reset();
  Added.clear();
  testvol::MakeDirectory(Dir());
  testvol::SetCurrentDirectory('C', "D");
}
std::string Dir() { return "C:\\D"; }
std::string In(const std::string& name) { return Dir() + "\\" + name; }
void AddFile(const std::string& name, uint32_t size, uint32_t attributes) { AddFileAt(In(name), size, attributes); }
void MakeDirectory(const std::string& name) { testvol::MakeDirectory(In(name)); }
void AddFileWithBytes(const std::string& name, const std::string& bytes) {
  AddFile(name, static_cast<uint32_t>(bytes.size()));
}
void AddLink(const std::string& name, const std::string& target) {
  auto [size, attributes] = Added.at(In(target));
  AddFile(name, size, attributes);
}

void AddFileAt(const std::string& path, uint32_t size, uint32_t attributes) {
  Added[path] = {size, attributes};
  testvol::AddFile(path, size, static_cast<uint8_t>(kArchive | (attributes & 0x07)));
}
void MakeDirectoryAt(const std::string& path) { testvol::MakeDirectory(path); }
void AddDrive(char letter) { testvol::AddDrive(letter); }
void SetCurrentDirectory(const std::string& path) {
  testvol::SetCurrentDrive(path[0]);
  testvol::SetCurrentDirectory(path[0], path.size() > 3 ? path.substr(3) : "");
}

void FailNth(Service service, int nth, bool fromThenOn, uint32_t status) {
  testvol::FailNth(service, nth, fromThenOn, status ? static_cast<uint16_t>(status) : kAccessDenied);
}
void BreakAtCall(int nth) { testvol::BreakAtCall(nth); }
int CallCount() { return testvol::CallCount(); }
int MostFilesHeld() { return 0; }

void RefuseDeletion(const std::string& name) { testvol::RefuseDeletion(In(name)); }
void RefuseSearch(const std::string& pattern, uint32_t status) {
  testvol::RefuseSearch(pattern, static_cast<uint16_t>(status));
}
void ReplaceAtLook(const std::string&, int, int64_t) { NotOnDos("other program to replace a file"); }
void RemoveAtLook(const std::string&, int) { NotOnDos("other program to remove a file"); }

bool Exists(const std::string& name) { return testvol::Exists(In(name)); }
bool ExistsAt(const std::string& path) { return testvol::Exists(path); }
uint32_t AttributesOf(const std::string& name) {
  uint8_t attributes = testvol::AttributesOf(In(name));
  return (attributes & kDirectory) ? 0 : attributes & 0x07u;
}
std::vector<std::string> NamesLeft() { return testvol::NamesIn(Dir()); }
std::vector<std::string> NamesLeftAt(const std::string& dir) { return testvol::NamesIn(dir); }
const std::vector<std::string>& Removed() { return testvol::Removed(); }
const std::vector<size_t>& OutputBeforeRemoval() { return testvol::OutputBeforeRemoval(); }

RunResult Run(const std::string& line) { return testvol::Run(line); }

}  // namespace kelvora::testing::vol
