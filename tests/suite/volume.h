// One face of the three test volumes, so that one suite of table tests and the
// pruning property run unchanged on every profile: the DOS volume below the
// platform services (volume_dos.cpp), or the hosted volume below the real snapshot
// with POSIX or Windows naming (volume_hosted.cpp). Which one is chosen at link
// time, with the core of its profile.
//
// Every test works in one directory, Dir(), which is also the current one. Names
// given to AddFile are as a user would type them; the volume stores them as its
// system does (upper-cased 8.3 on DOS, as given elsewhere).
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace kelvora::testing::vol {

// Attribute bits, as DOS and Windows number them. On POSIX, hidden and system make
// an entry that is no regular file, and read-only means nothing.
inline constexpr uint32_t kReadOnly = 0x1, kHidden = 0x2, kSystem = 0x4;

// The services a test makes fail, by what they do on every target.
enum class Fault {
  Removal,    // removing a member
  KeptCheck,  // the look at the copy to be kept before an erasure
  Write,      // writing to standard output
};

struct RunResult {
  int ExitCode = -1;
  std::string Out;  // every byte sent to standard output
  std::string Err;  // every byte written to standard error
};

// Forgets every entry and fault; leaves Dir() empty and current.
void Reset();
// The directory every test works in, without a separator at its end, and a name
// in it as the program reports it ("C:\\D\\A.ZIP", "/d/A.ZIP").
std::string Dir();
std::string In(const std::string& name);
// Entries in Dir(), added after every entry it has (the listing order).
void AddFile(const std::string& name, uint32_t size, uint32_t attributes = 0);
void MakeDirectory(const std::string& name);

// The Nth call (from 1) of the service fails, once or from then on, with the
// system's "access denied".
void FailNth(Fault fault, int nth, bool fromThenOn);
// A keyboard break arrives during the Nth service call of any kind.
void BreakAtCall(int nth);
// Service calls made so far in this run.
int CallCount();
// The most files held open at once in this run (none on DOS).
int MostFilesHeld();

bool Exists(const std::string& name);
// kReadOnly, kHidden and kSystem of an entry in Dir().
uint32_t AttributesOf(const std::string& name);
// Names left in Dir(), in listing order, entries of every kind.
std::vector<std::string> NamesLeft();
// Full names the program removed, in the order they went, and for each how many
// bytes of standard output had been sent before it.
const std::vector<std::string>& Removed();
const std::vector<size_t>& OutputBeforeRemoval();

// Runs the program with these arguments, split at spaces.
RunResult Run(const std::string& line);

}  // namespace kelvora::testing::vol
