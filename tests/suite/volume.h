// The one face of the test volumes, so that one suite of table tests and the
// pruning property run unchanged on every profile: the DOS volume below the
// platform services (volume_dos.cpp), or the hosted volume below the real snapshot
// with POSIX or Windows naming (volume_hosted.cpp). Which one is chosen at link
// time, with the core of its profile. Both volumes give their runs as RunResult and
// take their faults from the one Service list below.
//
// Every test works in one directory, Dir(), which is also the current one. Names
// given to AddFile are as a user would type them; the volume stores them as its
// system does (upper-cased 8.3 on DOS, as given elsewhere). A test that must reach
// beyond Dir() (other drives, other current directories) names full paths with
// the ...At calls.
//
// What only one system has is here too, and where the other has no such thing the
// call says what stands for it: a second name of a file is a file with the same
// facts where no system tells two names apart, a file's bytes are only its size
// where no archive is read, and a fault planted at a service a system never calls
// is never met.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace kelvora::testing::vol {

// Attribute bits, as DOS and Windows number them. On POSIX, hidden and system make
// an entry that is no regular file, and read-only means nothing. A reparse point
// (Windows; a symbolic link on POSIX) never takes part; DOS has none, and takes the
// bit for nothing.
inline constexpr uint32_t kReadOnly = 0x1, kHidden = 0x2, kSystem = 0x4, kReparsePoint = 0x400;

// The services a test makes fail at their Nth call, named by what they do; each
// volume counts the calls of each one apart, as SQLite's test VFS counts its
// methods.
enum class Service {
  Write,            // writing to standard output
  Listing,          // listing a directory (DOS: beginning a search)
  Attributes,       // asking the attributes of a name (hosted: one not in the listing)
  AttributeChange,  // clearing a member's attributes before its removal (DOS)
  Hold,             // opening a compared file to hold it (hosted, where sizes are read from files)
  KeptCheck,        // the look at the copy to be kept before an erasure; a fault says it changed
  Removal,          // removing a member
  Open,             // opening a member to read it (hosted, with --same-content)
  Read,             // reading from the member opened (hosted)
};

// What a run gave.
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
// A file whose bytes are these (its size is theirs; on DOS, which reads no archive,
// only the size is kept).
void AddFileWithBytes(const std::string& name, const std::string& bytes);
// A second name of the file target: on POSIX a hard link, told for one file with
// target; elsewhere, where no system call tells two names of one file apart, a
// file with the same facts.
void AddLink(const std::string& name, const std::string& target);

// Beyond Dir(), by full names as the profile writes them ("C:\\GAMES\\X.ZIP",
// "/games/x.zip"): entries, a drive (DOS, Windows), and the current directory.
void AddFileAt(const std::string& path, uint32_t size, uint32_t attributes = 0);
void MakeDirectoryAt(const std::string& path);
void AddDrive(char letter);
void SetCurrentDirectory(const std::string& path);

// The Nth call (from 1) of the service fails, once or from then on, with status:
// 0 is the system's "access denied", anything else the system's own number for
// the failure (DOS's error codes on DOS).
void FailNth(Service service, int nth, bool fromThenOn, uint32_t status = 0);
// A keyboard break arrives during the Nth service call of any kind.
void BreakAtCall(int nth);
// Service calls made so far in this run.
int CallCount();
// The most files held open at once in this run (none on DOS).
int MostFilesHeld();

// DOS: every removal of this file is refused with "access denied", as a file in use
// is; a search begun with this full pattern fails at its first step with status.
void RefuseDeletion(const std::string& name);
void RefuseSearch(const std::string& pattern, uint32_t status);
// Hosted: just before the Nth look at a file in Dir() (a hold, check, removal or
// opening of it), someone else replaces it by another of newSize bytes (-1: of its
// own size), or removes it. Nothing runs beside the DOS program.
void ReplaceAtLook(const std::string& name, int nth, int64_t newSize = -1);
void RemoveAtLook(const std::string& name, int nth);

bool Exists(const std::string& name);
bool ExistsAt(const std::string& path);
// kReadOnly, kHidden and kSystem of an entry in Dir().
uint32_t AttributesOf(const std::string& name);
// Names left in Dir(), or in a directory given by its full name, in listing order,
// entries of every kind.
std::vector<std::string> NamesLeft();
std::vector<std::string> NamesLeftAt(const std::string& dir);
// Full names the program removed, in the order they went, and for each how many
// bytes of standard output had been sent before it.
const std::vector<std::string>& Removed();
const std::vector<size_t>& OutputBeforeRemoval();

// Runs the program with this command line: on DOS the command tail as it is given
// (at most 127 bytes, any byte value), elsewhere the arguments split at spaces.
RunResult Run(const std::string& line);

}  // namespace kelvora::testing::vol
