// The services the core asks of the system it runs on: one flat list, a one-line
// contract each. One implementation is linked per target (posix/, windows/, dos/,
// testvol/); the core never knows which. Names handed in are full texts; each
// platform makes its own zero-terminated copy and cuts it to what the system accepts.
// A service that acts on a member takes, beside its name, the reference its search
// handed out (ref): the name decides, and a reference that does not mark it is
// passed over.
#pragma once
#include <stdint.h>

#include "common/records.h"

namespace kelvora {

// Starts a search for pattern ("*" and "?" in its last component, matched without
// regard to case) and fills record with the first match; kOk or a failure code.
// With kOrdinaryFiles only ordinary files come back (read-only ones included).
Status FindFirstEntry(TextView pattern, uint8_t mask, FoundFile& record);
// Continues the search held in record, independent of every other open search; a
// file removed since the search began is not returned. Each file comes with its
// name and, where the profile hands them out, its reference (FoundFile::Ref).
Status FindNextEntry(FoundFile& record);
// A hint, which a platform may ignore, as the hosted ones use it and DOS does not:
// the search in record ran to its end, and a new one would lead its caller to act
// on none of its entries (it acted on none, or every file it erased is gone), and
// nothing the caller does can change that answer; a platform may then answer
// the same search at once with no entries, and leave those entries out of later
// searches of a wider pattern (they lead the walk nowhere). A group search that can
// return at most one file is as good as settled.
void HintSearchSettled(FoundFile& record);

// A hint, which a platform may ignore: names the extensions that make a file a
// member (list: upper-cased, each followed by "."); a group search ("NAME.*") may
// then leave out every file that is not one.
void HintMemberExtensions(TextView list);

// True when a and b are one name to the file system: compared as it compares names
// (without regard to case), so that a group holds exactly the files of its base name.
bool AreOneName(TextView a, TextView b);

// The attribute bits of a file or directory; fails for a missing name, a bad drive
// and a name holding "*" or "?"; ref, where a search returned name, or none.
Status GetAttributes(TextView name, uint8_t& attributes, FileRef ref = FileRef{});
// Sets the attribute bits of a file (the program only ever clears them all).
Status SetAttributes(TextView name, uint8_t attributes);
// Deletes one file, and nothing else: never a directory, never through a link.
Status RemoveFile(TextView name, FileRef ref);
// The size of a file a search returned, read once and kept; where the profile's
// kSizesComeWithSearch is false sizes come only this way, FoundFile::Size unset.
Status ReadFileSize(TextView name, FileRef ref, FileSize& size);
// True while name is still the very file a search returned (not gone, replaced or
// changed since); always true where nothing runs beside the program.
bool IsUnchanged(TextView name, FileRef ref);

// Opens name, a member a search returned and a size was read for, to read its
// bytes (ReadArchiveBytes): the very file the fence compares, never through a link;
// fails when it is gone or is no longer that file. One is open at a time.
Status OpenForReading(TextView name, FileRef ref, FileSize& size);
// Closes what OpenForReading opened.
void CloseForReading();
// True when a and b, both sized, are two names of one file (hard links).
bool AreNamesOfOneFile(TextView a, FileRef aRef, TextView b, FileRef bRef);
// Reads up to count bytes at offset of the file open for reading; got says how many
// (fewer only at its end).
Status ReadArchiveBytes(uint64_t offset, uint8_t* into, uint32_t count, uint32_t& got);
// Memory for a decoder's window and tables: count bytes, good until the next call
// for the same slot (one workspace a slot at a time); fails where the system
// cannot give that much. Slot 0 is the decoders'; slot 1 holds a 7z header that
// was packed, read while the decoders' slot decodes the entries it lists.
inline constexpr uint8_t kDecoderSlot = 0;
inline constexpr uint8_t kHeaderSlot = 1;
inline constexpr uint8_t kWorkspaceSlots = 2;
Status TakeWorkspace(uint32_t count, uint8_t*& bytes, uint8_t slot = kDecoderSlot);
// Fills key with values drawn anew each run, that nobody outside can foresee;
// fails, key unset, where the system gives none.
Status DrawRandomKey(uint64_t key[2]);

// The current drive, 0 for A (always 0 where there are no drives).
uint8_t CurrentDrive();
// The current directory of drive (1 for A) without drive or leading separator,
// empty at the root; fails for an invalid drive.
Status CurrentDirectory(uint8_t drive, LineText& directory);
// Where the profile has UNC roots, and only there: the current directory when it is
// on a share, whole ("\\server\share\dir", no separator at its end); fails when it
// is on a drive.
Status CurrentUncDirectory(LineText& directory);

// The number of command-line arguments, the program's name not counted.
ArgumentIndex ArgumentCount();
// Argument i, numbered from 1; empty beyond the count.
LineText ArgumentText(ArgumentIndex i);

// Writes text to standard output, unchanged and in order; what a platform holds back
// is out before its next IsUnchanged, RemoveFile, error text or normal end.
Status WriteText(TextView text);
// Writes text to standard error.
Status WriteErrorText(TextView text);

// Where standard error is a terminal, and only there: writes text over the line it
// shows, a progress line rewritten in place; an empty text clears it. Never into a
// file or a pipe.
void ShowProgress(TextView text);
// Milliseconds since a moment before the run began, for how long a check has taken.
uint64_t ElapsedMilliseconds();

// Ends the program with code; a keyboard break ends it the same way with 255.
[[noreturn]] void ExitWithCode(uint8_t code);

// True when status, from a search's first step, says its directory could not be
// read (missing, not a directory, not permitted), not that nothing matched.
bool IsDirectoryUnreadable(Status status);
// True when status says the name is not there (so nothing is left to erase).
bool IsMissing(Status status);
// Appends why a call failed, as a person reads it.
void AppendReason(LineText& line, Status status);
// The status to report for a member whose name reaches another entry (a directory,
// a hidden or system entry) than the ordinary file a search returned.
extern const Status kStatusReachesOtherEntry;
// The status to report for a member left, with its whole group, because the file
// system takes it for the name of the copy to be kept (two entries of one name).
// Where nothing runs beside the program (DOS), the other entry a name reaches can
// only be its twin: there both statuses are one code, and say so.
extern const Status kStatusTwinEntry;
// Where the profile does not run alone, and only there: the status to report for a
// member left because the copy to be kept is gone or changed.
extern const Status kStatusKeptCopyChanged;
// The status to report for a specification that searches nothing as typed: too
// long for the system, or a wildcard before its last component.
extern const Status kStatusUnusableSpec;
// Where the profile has UNC roots, and only there: the status to report for a
// specification in the device namespace ("\\?\GLOBALROOT\...", "\\.\C:"), which
// names neither a drive nor a share.
extern const Status kStatusDevicePath;

}  // namespace kelvora
