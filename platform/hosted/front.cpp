// The front of the hosted services: what every service the core calls must do
// before its own work, done here once. A break that arrived since the last call
// ends the run before the service does anything, so a break between two services
// stops the run before the next removal; and standard output held back is sent
// before each check of the copy kept, each removal, each error text and the
// normal end, so that a file's report line is out before it goes and the report
// and standard error keep their order where both reach one place. Behind the
// front, the hosted module (snapshot.cpp) and the OS layer answer each service in
// hosted::behind (platform/hosted/hosted.h), with no break or flush of their own.
//
// Leaves out the services that ask nothing of the system and write nothing: the
// hints, how names compare, the statuses classified and named, the arguments, the
// clock, the random key, the decoders' workspace and closing a file read. Their
// layers answer them directly; a break is seen at the next call that acts. The
// listings' own loops look for a break every 1024 entries, and a read interrupted
// by one looks at once (the OS layers say why): those are inside a service, where
// no front reaches.
//
// Assumes: one thread; each OS layer provides CheckBreak, BreakArrived and
// SendHeldOutput (platform/hosted/hosted.h).
#include "common/services.h"
#include "platform/hosted/hosted.h"

namespace kelvora {

namespace {

// Every service that reaches the system or writes starts here.
void Enter() { hosted::CheckBreak(); }

// A service after which a file may be gone, or whose text must follow the
// report's lines, starts here: what is held back goes out first.
void EnterAndSend() {
  hosted::CheckBreak();
  hosted::SendHeldOutput();
}

}  // namespace

Status FindFirstEntry(TextView pattern, uint8_t mask, FoundFile& record) {
  Enter();
  return hosted::behind::FindFirstEntry(pattern, mask, record);
}

Status FindNextEntry(FoundFile& record) {
  Enter();
  return hosted::behind::FindNextEntry(record);
}

Status GetAttributes(TextView name, uint8_t& attributes, FileRef ref) {
  Enter();
  return hosted::behind::GetAttributes(name, attributes, ref);
}

// A read-only member is no obstacle on POSIX, and on Windows its attributes are
// cleared on its own handle as it is removed: nothing is set by name.
Status SetAttributes(TextView, uint8_t) {
  Enter();
  return kOk;
}

Status RemoveFile(TextView name, FileRef ref) {
  EnterAndSend();
  return hosted::behind::RemoveFile(name, ref);
}

Status ReadFileSize(TextView name, FileRef ref, FileSize& size) {
  Enter();
  return hosted::behind::ReadFileSize(name, ref, size);
}

bool IsUnchanged(TextView name, FileRef ref) {
  EnterAndSend();
  return hosted::behind::IsUnchanged(name, ref);
}

Status OpenForReading(TextView name, FileRef ref, FileSize& size) {
  Enter();
  return hosted::behind::OpenForReading(name, ref, size);
}

Status ReadArchiveBytes(uint64_t offset, uint8_t* into, uint32_t count, uint32_t& got) {
  Enter();
  return hosted::behind::ReadArchiveBytes(offset, into, count, got);
}

uint8_t CurrentDrive() {
  Enter();
  return hosted::behind::CurrentDrive();
}

Status CurrentDirectory(uint8_t drive, LineText& directory) {
  Enter();
  return hosted::behind::CurrentDirectory(drive, directory);
}

// Only a layer whose profile has UNC roots answers it; the core asks no other.
Status CurrentUncDirectory(LineText& directory) {
  Enter();
  if constexpr (profile::kHasUncRoots) return hosted::behind::CurrentUncDirectory(directory);
  return hosted::kStatusNotListed;
}

Status WriteText(TextView text) {
  Enter();
  return hosted::behind::WriteText(text);
}

Status WriteErrorText(TextView text) {
  EnterAndSend();
  return hosted::behind::WriteErrorText(text);
}

// Whether a progress line is shown at all, and what it sends first, is the OS
// layer's: only it knows whether standard error is a terminal.
void ShowProgress(TextView text) {
  Enter();
  hosted::behind::ShowProgress(text);
}

// A break ends the run without waiting on a reader: what is held then is at most
// a group's closing lines and the line of a file not yet erased.
void ExitWithCode(uint8_t code) {
  if (!hosted::BreakArrived()) hosted::SendHeldOutput();
  hosted::behind::ExitWithCode(code);
}

}  // namespace kelvora
