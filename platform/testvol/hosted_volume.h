// The hosted test volume: an in-memory file system standing where POSIX or Win32
// stands, below the real hosted module (platform/hosted/), so that the snapshot,
// its group chains, its settled marks and its member marking are what the tests
// run. It has directories whose entries keep the order they were added in (the
// listing order), files with sizes, bytes and identities, and faults: the Nth call
// of an OS-layer service fails, once or from then on; a file is replaced or
// removed at the Nth look the program takes at it; a break arrives at the Nth
// service call.
//
// The naming is the profile's, chosen at link time: hosted_names_posix.cpp ("/",
// names compared byte for byte, groups folded a to z) or hosted_names_windows.cpp
// ("\", drives and shares, names folded by UTF-16 unit as the Win32 layer folds
// them, through its own rules).
//
// Leaves out: times, permissions, symbolic links as anything but an entry that
// takes no part, mounts, the report's own output file.
// Assumes: one thread; one run at a time through Run(). Each run starts from a
// fresh snapshot, but a run cut short inside a search (a break) leaves the hosted
// module counting that search as open, which no real process lives on to see: after
// one, a walk of one group's pattern ("NAME.*") is taken for a group's own search.
// The tests that break runs walk "*.*".
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "tests/suite/volume.h"  // the face it is one of: its RunResult and Service

namespace kelvora::hostedvol {

// Every service the face names but AttributeChange, which no hosted layer has.
using testing::vol::RunResult;
using testing::vol::Service;

// Windows attribute bits, as AddFile takes them.
inline constexpr uint32_t kReadOnly = 0x1, kHidden = 0x2, kSystem = 0x4, kReparsePoint = 0x400;

// Forgets every entry, fault and change; leaves the root ("/", or drive C) as the
// only directory and the current one.
void Reset();
// A directory by its full name ("/d", "C:\Games", "\\srv\share"); a root ("D:\",
// "\\srv\share") makes a drive or share exist. Its parent must exist.
void MakeDirectory(const std::string& path);
// A file by its full name, added after every entry its directory has. attributes
// are the Windows bits; on POSIX any of hidden, system or reparse point makes it an
// entry that is no regular file (a link), and read-only means nothing.
void AddFile(const std::string& path, uint64_t size, uint32_t attributes = 0);
// A file whose bytes are these (its size is theirs).
void AddFileWithBytes(const std::string& path, const std::string& bytes);
// A second name of the file target, added as AddFile adds: on POSIX a hard link,
// told for one file with target; on Windows, where the Win32 layer cannot tell two
// names of one file apart, a file with the same facts.
void AddLink(const std::string& path, const std::string& target);
// The current directory, full ("/d", "C:\Games", "\\srv\share\Dls"); on Windows
// it also becomes its drive's own.
void SetCurrentDirectory(const std::string& path);
// Windows: the current directory a drive keeps for itself, without drive or
// leading "\" ("Old\Dls").
void SetDriveDirectory(char letter, const std::string& dir);

// The Nth call (from 1) of service fails with status (0: access denied, as the
// system says it), once or from then on.
void FailNth(Service service, int nth, bool fromThenOn, uint32_t status = 0);
// Just before the Nth look at path (a hold, check, removal or opening of it), the
// file is replaced by another one of newSize bytes (-1: of its own size), or
// removed, by someone else.
void ReplaceAtLook(const std::string& path, int nth, int64_t newSize = -1);
void RemoveAtLook(const std::string& path, int nth);
// A keyboard break arrives during the Nth service call, of any kind: that call
// ends the run with 255.
void BreakAtCall(int nth);
// Service calls made so far in this run.
int CallCount();
// The most files held at once in this run (HoldFile without its release yet).
int MostFilesHeld();

bool Exists(const std::string& path);
// The Windows attribute bits a file was added with.
uint32_t AttributesOf(const std::string& path);
// Names left in a directory, in listing order, entries of every kind.
std::vector<std::string> NamesIn(const std::string& dir);
// Full names the program removed, in the order they went.
const std::vector<std::string>& Removed();
// For each removal, how many bytes of standard output had been sent before it.
const std::vector<size_t>& OutputBeforeRemoval();

// Runs the program with these arguments (the program's name not among them).
RunResult Run(const std::vector<std::string>& args);
// The same, the arguments split at spaces.
RunResult Run(const std::string& line);

}  // namespace kelvora::hostedvol
