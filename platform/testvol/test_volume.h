// The test volume: an in-memory DOS file system behind the platform services, for
// proving the DOS rules on the host. It has drives with a current directory each,
// directories in entry order, files with sizes and attribute bits, DOS wildcard
// search, and faults: the Nth call of a service fails, once or from then on, and a
// break can arrive during the Nth call of any service.
//
// Left out: dates and times, disk space, sharing and locking beyond a per-file
// refusal to delete, volume labels as entries, device names, long names, and the
// names DOS lists but cannot search for. KELVORA.COM's rules for the last two
// (its group search refused at its first step, platform/dos/dos_calls.S) are
// proven under DOSBox, on images holding such names and long-name entries.
// Assumed: single-threaded use; one run at a time through Run().
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "tests/suite/volume.h"  // the face it is one of: its RunResult and Service

namespace kelvora::testvol {

// Of the services every volume names, DOS has Write (40h), Listing (find first,
// 4Eh), Attributes and AttributeChange (43h), Removal (41h) and KeptCheck (which
// answers "changed" when it fails).
using testing::vol::RunResult;
using testing::vol::Service;

// Forgets every drive, file and fault; C becomes the only drive and the current one.
void Reset();
void AddDrive(char letter);
void SetCurrentDrive(char letter);
// The current directory of a drive, without drive or leading backslash ("GAMES").
void SetCurrentDirectory(char letter, const std::string& dir);
// Full paths such as "C:\GAMES\DLS"; names are stored upper-cased, in 8.3 form.
void MakeDirectory(const std::string& path);
void AddFile(const std::string& path, uint32_t size, uint8_t attributes = 0x20);
// RemoveFile of this file fails with access denied (as a file in use would).
void RefuseDeletion(const std::string& path);
// A search begun with this pattern (as the program passes it) fails at its first
// step with status, as DOS refuses a pattern it takes for an illegal path.
void RefuseSearch(const std::string& pattern, uint16_t status);

// The Nth call (from 1) of service fails with status; once, or from then on.
void FailNth(Service service, int nth, bool fromThenOn, uint16_t status = 5);
// A keyboard break is reported during the Nth call of any service: the call does
// nothing and the program ends with 255.
void BreakAtCall(int nth);
// Service calls made so far in this run, of every kind.
int CallCount();

bool Exists(const std::string& path);
uint8_t AttributesOf(const std::string& path);
// Names left in a directory, in entry order, with hidden and system ones.
std::vector<std::string> NamesIn(const std::string& dir);
// Full names removed, in the order they went.
const std::vector<std::string>& Removed();
// For each removal, how many bytes of standard output had been written before it.
const std::vector<size_t>& OutputBeforeRemoval();

// Runs the program with this command tail (as DOS gives it: at most 127 bytes, any
// byte value) and gives what it wrote and its code.
RunResult Run(const std::string& commandTail);

}  // namespace kelvora::testvol
