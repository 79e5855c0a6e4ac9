// The one face on the DOS volume: Dir() is C:\D, the current directory of the
// current drive; every file is added with the archive bit DOS sets on a new file.
#include "platform/testvol/test_volume.h"
#include "volume.h"

namespace kelvora::testing::vol {

namespace {

// Removal and KeptCheck return from inside the switch. Write breaks out to the return at the end,
// which also gives the function a result for a value outside the enumeration.
testvol::Service ServiceOf(Fault fault) {
  switch (fault) {
    case Fault::Removal: return testvol::Service::RemoveFile;
    case Fault::KeptCheck: return testvol::Service::IsUnchanged;
    case Fault::Write: break;
  }
  return testvol::Service::WriteText;
}

constexpr uint8_t kArchive = 0x20, kDirectory = 0x10;

}  // namespace

// The order matters: the old entries go first, then Dir() is made, and only then made current. The
// drive is passed apart from the path, so the directory is plain "D".
void Reset() {
  testvol::Reset();
  testvol::MakeDirectory(Dir());
  testvol::SetCurrentDirectory('C', "D");
}
std::string Dir() { return "C:\\D"; }
std::string In(const std::string& name) { return Dir() + "\\" + name; }
void AddFile(const std::string& name, uint32_t size, uint32_t attributes) {
  // The mask lets through only the read-only, hidden and system bits, so a caller cannot turn the
  // file into a directory: kHidden (0x02) is stored as 0x22.
  testvol::AddFile(In(name), size, static_cast<uint8_t>(kArchive | (attributes & 0x07)));
}
void MakeDirectory(const std::string& name) { testvol::MakeDirectory(In(name)); }

void FailNth(Fault fault, int nth, bool fromThenOn) { testvol::FailNth(ServiceOf(fault), nth, fromThenOn); }
void BreakAtCall(int nth) { testvol::BreakAtCall(nth); }
int CallCount() { return testvol::CallCount(); }
int MostFilesHeld() { return 0; }

bool Exists(const std::string& name) { return testvol::Exists(In(name)); }
uint32_t AttributesOf(const std::string& name) {
  uint8_t attributes = testvol::AttributesOf(In(name));
  // A directory reads as 0 whatever other bits it has. For a file the archive bit added by AddFile
  // is dropped, so 0x22 comes back as kHidden.
  return (attributes & kDirectory) ? 0 : attributes & 0x07u;
}
std::vector<std::string> NamesLeft() { return testvol::NamesIn(Dir()); }
const std::vector<std::string>& Removed() { return testvol::Removed(); }
const std::vector<size_t>& OutputBeforeRemoval() { return testvol::OutputBeforeRemoval(); }

RunResult Run(const std::string& line) {
  testvol::RunResult r = testvol::Run(line);
  return RunResult{r.ExitCode, r.Out, r.Err};
}

}  // namespace kelvora::testing::vol
