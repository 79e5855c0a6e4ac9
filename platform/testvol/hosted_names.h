// What the hosted test volume takes from the system it stands in for: how names
// fold and split, which entries a listing hands over, what tells files apart, and
// the system's status codes. One of hosted_names_posix.cpp and
// hosted_names_windows.cpp is linked, beside the core of the same profile.
#pragma once
#include <stdint.h>

#include <string>
#include <string_view>

#include "common/records.h"
#include "platform/hosted/hosted.h"

namespace kelvora::hostedvol::names {

// The system's own codes for the outcomes the volume gives.
extern const Status kFileMissing;   // no such file in a directory that exists
extern const Status kPathMissing;   // a directory on the way is not there
extern const Status kNotADirectory; // a file where a directory is named
extern const Status kAccessDenied;

// The root every name starts from, as Reset() makes it ("/", "C:\").
extern const char* const kFirstRoot;
// The key a directory or entry is found by: its full name, without a separator at
// its end (a root keeps its own), folded where the system folds names.
std::string KeyOf(std::string_view full);
// Where the last component of full begins; npos for a root, which has none.
size_t LeafAt(std::string_view full);
// The leaf as the system compares it with another (folded or as it stands).
std::string LeafKey(std::string_view leaf);

// Whether a listing hands the entry over as a file that may take part, by its name
// and its attributes (see AddFile); a directory is never handed over.
bool IsListed(std::string_view leaf, uint32_t attributes);
// Whether the entry, once opened, is a regular file that may take part.
bool TakesPart(uint32_t attributes);
// Whether the listing brings each file's facts (else HoldFile reads them).
extern const bool kFactsWithListing;
// Whether a compared file is held open until its removal (else kNotHeld).
extern const bool kHoldsFiles;
// The facts of a file: identity counts up for each file made, its version each
// time it is written or replaced.
hosted::FileFacts FactsOf(uint64_t size, uint64_t identity, uint64_t version);
bool AreOneFile(const hosted::FileFacts& a, const hosted::FileFacts& b);
// The reason for a status of the system, as its OS layer words it.
void AppendSystemReason(LineText& line, Status status);

// The current directory and, on Windows, each drive's own (hosted_volume.h).
void ForgetPlaces();
void SetCurrentDirectory(const std::string& path);
void SetDriveDirectory(char letter, const std::string& dir);

// From the volume, for the places: whether a directory of this full name exists.
bool DirectoryExists(std::string_view full);

}  // namespace kelvora::hostedvol::names
