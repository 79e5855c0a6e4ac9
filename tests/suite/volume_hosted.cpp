// The one face on the hosted volume: Dir() is /d or C:\D as the profile's naming
// writes it, the current directory.
#include "platform/testvol/hosted_volume.h"
#include "profile.h"
#include "volume.h"

namespace kelvora::testing::vol {

namespace {

hostedvol::Service ServiceOf(Fault fault) {
  switch (fault) {
    case Fault::Removal: return hostedvol::Service::RemoveIfUnchanged;
    case Fault::KeptCheck: return hostedvol::Service::CheckUnchanged;
    case Fault::Write: break;
  }
  return hostedvol::Service::WriteText;
}

}  // namespace

void Reset() {
  hostedvol::Reset();
  hostedvol::MakeDirectory(Dir());
  hostedvol::SetCurrentDirectory(Dir());
}
std::string Dir() { return profile::kSeparator == '\\' ? "C:\\D" : "/d"; }
std::string In(const std::string& name) { return Dir() + profile::kSeparator + name; }
void AddFile(const std::string& name, uint32_t size, uint32_t attributes) {
  hostedvol::AddFile(In(name), size, attributes);
}
void MakeDirectory(const std::string& name) { hostedvol::MakeDirectory(In(name)); }

void FailNth(Fault fault, int nth, bool fromThenOn) { hostedvol::FailNth(ServiceOf(fault), nth, fromThenOn); }
void BreakAtCall(int nth) { hostedvol::BreakAtCall(nth); }
int CallCount() { return hostedvol::CallCount(); }
int MostFilesHeld() { return hostedvol::MostFilesHeld(); }

bool Exists(const std::string& name) { return hostedvol::Exists(In(name)); }
uint32_t AttributesOf(const std::string& name) { return hostedvol::AttributesOf(In(name)) & 0x07u; }
std::vector<std::string> NamesLeft() { return hostedvol::NamesIn(Dir()); }
const std::vector<std::string>& Removed() { return hostedvol::Removed(); }
const std::vector<size_t>& OutputBeforeRemoval() { return hostedvol::OutputBeforeRemoval(); }

RunResult Run(const std::string& line) {
  hostedvol::RunResult r = hostedvol::Run(line);
  return RunResult{r.ExitCode, r.Out, r.Err};
}

}  // namespace kelvora::testing::vol
