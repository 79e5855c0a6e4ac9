// The seam between the hosted module (one directory's snapshot, its index, the
// group chains, the searches answered from it, and the wildcard rule) and the OS
// layer beneath it (POSIX, Windows). The hosted module implements the search,
// attribute and removal services of common/services.h on top of the functions
// below, behind the front that checks for a break and sends held output; each OS layer provides the first block and links with the module, so the
// choice is made at link time and nothing is called through a pointer.
//
// Assumes: one thread; one directory listed at a time (a search of another
// directory drops the snapshot and lists that one). A group of one file is taken
// as settled from the start, and a scan leaves out the files of settled groups, as
// HintSearchSettled allows: such files lead the walk nowhere. Once the core has
// named its extensions, a group search (one started while the walk's own search
// is open) returns only the members among its files. At most two files are held
// at a time, the copy kept and the member at hand, and none past its group.
#pragma once
#include <stdint.h>

#include <string>
#include <string_view>

#include "common/records.h"
#include "platform/hosted/own_status.h"

namespace kelvora::hosted {

// What tells one file from every other while the run lasts (POSIX: device, inode,
// change and birth time; Windows: volume serial and file index), in words only the
// OS layer reads; a file is unchanged while its facts are equal word for word.
inline constexpr int kIdentityWords = 4;
// Names counts the file's names (hard links) when its facts were read, where the
// OS layer tells (0 where it does not); it is no part of what tells files apart.
struct FileFacts {
  FileSize Size;
  uint64_t Identity[kIdentityWords];
  uint32_t Names;
};
// True while now, a file's facts read again, are those of the file compared: the
// same file, not written or replaced since.
inline bool IsStillTheFile(const FileFacts& now, const FileFacts& compared) {
  if (now.Size != compared.Size) return false;
  for (int i = 0; i < kIdentityWords; ++i)
    if (now.Identity[i] != compared.Identity[i]) return false;
  return true;
}

// ---- Provided by the OS layer ----

// Opens dir (the text as searched, separator at its end) and keeps it open for the
// facts and removals that follow; hands each regular file to ListEntry in listing order.
Status ListDirectory(const std::string& dir);
// Closes what ListDirectory opened; the snapshot is being dropped.
void CloseDirectory();
// A compared file, held open from its comparison to its removal where the OS layer
// can, so that what is checked before the removal is that very file (its number
// cannot pass to a new one while it is held); kNotHeld where the OS layer holds
// nothing. Holding asks nothing of the file: its bytes are read through
// OpenIfUnchanged.
using HeldFile = intptr_t;
inline constexpr HeldFile kNotHeld = -1;
// Opens leaf in the open directory, never through a link, and gives its facts;
// fails for a file that is gone, no regular file, or none that may take part.
Status HoldFile(std::string_view leaf, FileFacts& facts, HeldFile& held);
// Closes what HoldFile opened (nothing for kNotHeld).
void ReleaseFile(HeldFile held);
// kOk while held still has the facts expected and leaf still names it (with
// kNotHeld: while leaf has them); an OS layer may tell the name from the facts
// alone where a move of the name changes them (POSIX: the change time);
// kStatusChanged, or the system's failure.
Status CheckUnchanged(std::string_view leaf, HeldFile held, const FileFacts& expected);
// Removes leaf from the open directory only while it still names held with the
// facts expected: kOk, kStatusChanged, or the system's failure. Lets go of held,
// whatever the outcome.
Status RemoveIfUnchanged(std::string_view leaf, HeldFile held, const FileFacts& expected);
// True when a and b, both held, are two names of one file (changed or not).
bool AreOneFile(const FileFacts& a, const FileFacts& b);
// The attributes of a name that is not an entry of the snapshot (a directory, a
// file elsewhere).
Status AttributesOfUnlisted(std::string_view full, uint8_t& attributes);
// Opens leaf of the open directory for reading, never through a link, only while it
// still has the facts expected, and keeps it open until CloseOpened; its size.
Status OpenIfUnchanged(std::string_view leaf, const FileFacts& expected, FileSize& size);
// Reads from the file OpenIfUnchanged opened, at offset; got: how many bytes came.
Status ReadOpened(uint64_t offset, uint8_t* into, uint32_t count, uint32_t& got);
void CloseOpened();
// Appends name as the file system compares names (POSIX: a to z upper-cased), so
// that equal folded texts are names the system takes for one; "*", "?" and "."
// stay as they are, since patterns are folded too. A name all of ASCII must fold
// by upper-casing a to z alone: the snapshot folds such names itself.
void AppendFolded(std::string& out, std::string_view name);
// Ends the run with 255 when a break has arrived since the last service call.
void CheckBreak();
// True once a break has arrived (CheckBreak is then ending the run).
bool BreakArrived();
// Sends whatever standard output the OS layer holds back; called by the front
// before each check of a kept copy, each removal, each error text and the end, so
// that a file's report line is out before it goes.
void SendHeldOutput();

// ---- Behind the front (platform/hosted/front.cpp) ----

// The services of common/services.h that the front passes on, once it has checked
// for a break and sent what is held back: each has that service's contract. The
// hosted module answers the searches, attributes, sizes, checks, openings and
// removals; the OS layer the rest.
namespace behind {
Status FindFirstEntry(TextView pattern, uint8_t mask, FoundFile& record);
Status FindNextEntry(FoundFile& record);
Status GetAttributes(TextView name, uint8_t& attributes, FileRef ref);
Status RemoveFile(TextView name, FileRef ref);
Status ReadFileSize(TextView name, FileRef ref, FileSize& size);
bool IsUnchanged(TextView name, FileRef ref);
Status OpenForReading(TextView name, FileRef ref, FileSize& size);
Status ReadArchiveBytes(uint64_t offset, uint8_t* into, uint32_t count, uint32_t& got);
uint8_t CurrentDrive();
Status CurrentDirectory(uint8_t drive, LineText& directory);
Status CurrentUncDirectory(LineText& directory);
Status WriteText(TextView text);
Status WriteErrorText(TextView text);
void ShowProgress(TextView text);
[[noreturn]] void ExitWithCode(uint8_t code);
}  // namespace behind

// ---- Provided by the hosted module, for the OS layer ----

// Called by ListDirectory for each regular file it lists, with its facts when the
// listing brought them all (null: read by HoldFile once, when the file is first
// compared; an OS layer whose identity must be read then, not with the listing,
// passes null even when the listing gave the size).
void ListEntry(std::string_view name, const FileFacts* facts);
// Names a status of platform/hosted/own_status.h for AppendReason; false for a system's code.
bool AppendHostedReason(LineText& line, Status status);

}  // namespace kelvora::hosted
