// The one face on the hosted volume: Dir() is /d or C:\D as the profile's naming
// writes it, the current directory. The hosted layers refuse no single deletion
// or search of their own accord: asking for it is a test's mistake, and stops the
// test program.
#include <stdio.h>
#include <stdlib.h>

#include "platform/testvol/hosted_volume.h"
#include "profile.h"
#include "volume.h"

namespace kelvora::testing::vol {

namespace {

[[noreturn]] void NotHosted(const char* what) {
  fprintf(stderr, "the hosted volume has no %s\n", what);
  abort();
}

}  // namespace

void Reset() {
  hostedvol::Reset();
  hostedvol::MakeDirectory(Dir());
  hostedvol::SetCurrentDirectory(Dir());
}
std::string Dir() { return profile::kSeparator == '\\' ? "C:\\D" : "/d"; }
std::string In(const std::string& name) { return Dir() + profile::kSeparator + name; }
void AddFile(const std::string& name, uint32_t size, uint32_t attributes) { AddFileAt(In(name), size, attributes); }
void MakeDirectory(const std::string& name) { hostedvol::MakeDirectory(In(name)); }
void AddFileWithBytes(const std::string& name, const std::string& bytes) {
  hostedvol::AddFileWithBytes(In(name), bytes);
}
void AddLink(const std::string& name, const std::string& target) { hostedvol::AddLink(In(name), In(target)); }

void AddFileAt(const std::string& path, uint32_t size, uint32_t attributes) {
  hostedvol::AddFile(path, size, attributes);
}
void MakeDirectoryAt(const std::string& path) { hostedvol::MakeDirectory(path); }
void AddDrive(char letter) {
  if (!profile::kHasDrives) NotHosted("drives on POSIX");
  hostedvol::MakeDirectory(std::string(1, letter) + ":\\");
}
void SetCurrentDirectory(const std::string& path) { hostedvol::SetCurrentDirectory(path); }

void FailNth(Service service, int nth, bool fromThenOn, uint32_t status) {
  hostedvol::FailNth(service, nth, fromThenOn, status);
}
void BreakAtCall(int nth) { hostedvol::BreakAtCall(nth); }
int CallCount() { return hostedvol::CallCount(); }
int MostFilesHeld() { return hostedvol::MostFilesHeld(); }

void RefuseDeletion(const std::string&) { NotHosted("deletion refused for one file"); }
void RefuseSearch(const std::string&, uint32_t) { NotHosted("search refused for one pattern"); }
void ReplaceAtLook(const std::string& name, int nth, int64_t newSize) {
  hostedvol::ReplaceAtLook(In(name), nth, newSize);
}
void RemoveAtLook(const std::string& name, int nth) { hostedvol::RemoveAtLook(In(name), nth); }

bool Exists(const std::string& name) { return hostedvol::Exists(In(name)); }
bool ExistsAt(const std::string& path) { return hostedvol::Exists(path); }
uint32_t AttributesOf(const std::string& name) { return hostedvol::AttributesOf(In(name)) & 0x07u; }
std::vector<std::string> NamesLeft() { return hostedvol::NamesIn(Dir()); }
std::vector<std::string> NamesLeftAt(const std::string& dir) { return hostedvol::NamesIn(dir); }
const std::vector<std::string>& Removed() { return hostedvol::Removed(); }
const std::vector<size_t>& OutputBeforeRemoval() { return hostedvol::OutputBeforeRemoval(); }

RunResult Run(const std::string& line) { return hostedvol::Run(line); }

}  // namespace kelvora::testing::vol
