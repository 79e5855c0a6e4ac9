// The Windows target: "\" between components ("/" read as "\" too), drive letters
// and UNC shares, names kept as they are on disk and split at their last dot, and
// nothing ever cut. Texts are UTF-8; the capacities hold 4,096 characters of a
// directory even where each takes three bytes, and every system call uses the
// "\\?\" form, so the old 260-character limit never applies. A text that still
// does not fit makes the run search nothing.
#pragma once
#include <stdint.h>

namespace kelvora::profile {

inline constexpr uint16_t kDirText = 3 * 4096;
inline constexpr uint16_t kNameText = 3 * 255;  // 255 UTF-16 units, 3 bytes each at most
inline constexpr uint16_t kExtText = kNameText;
inline constexpr uint16_t kFoundName = kNameText;
inline constexpr uint16_t kPathText = kDirText + kFoundName + 2;
inline constexpr uint16_t kLineText = 2 * kPathText;  // a working directory and a spec
using TextRoom = uint16_t;

inline constexpr char kSeparator = '\\';
// Windows itself takes "/" for "\"; the report shows "\" whichever was typed.
inline constexpr char kAlternateSeparator = '/';
inline constexpr bool kHasDrives = true;
// "\\server\share" is a root of its own: no drive, and ".." never climbs above it.
inline constexpr bool kHasUncRoots = true;
// Only the drive letter is upper-cased; the rest stays as the user wrote it.
inline constexpr bool kUpperCasesPaths = false;
inline constexpr bool kSplitsAtLastDot = true;
inline constexpr bool kCutsLongNames = false;
// Only a path beyond what the texts hold is too long: treated like one that does
// not exist.
inline constexpr bool kNamesOverlongSpecs = false;
// Names are UTF-8 here; a C1 control would reach a terminal that obeys it.
inline constexpr bool kMasksC1Controls = true;
// An extension's characters are counted as UTF-8 characters, and a dash pasted from
// a document (U+2010 to U+2015, U+2212) starts an option as "-" does.
inline constexpr bool kTextIsUtf8 = true;
// An argument that is neither the specification, an extension nor an option is
// ignored with a note on standard error. Neither cmd.exe nor PowerShell expands a
// pattern; what splits into arguments here is a name with spaces left unquoted
// ("C:\My Downloads"), and the note says so.
inline constexpr bool kNotesIgnoredArguments = true;
inline constexpr bool kShellExpandsPatterns = false;
// A specification without a wildcard that names nothing (a directory mistyped or
// missing) is named on standard error with the system's reason; a pattern that
// matches nothing stays silent.
inline constexpr bool kNamesSpecNamingNothing = true;
// "/" starts a switch here, as for the system's own programs; a specification that
// goes on past a second separator ("/dls/*.*") is still a path.
inline constexpr char kSwitchCharacter = '/';
// Windows reads "a\\b" as "a\b" (the leading "\\" of a share aside).
inline constexpr bool kDropsEmptyComponents = true;
// Other programs run beside this one: the copy to be kept is looked at again
// before each erasure.
inline constexpr bool kRunsAlone = false;
// A case-sensitive directory may hold names that the system otherwise takes for
// one, such as "a.zip" and "A.ZIP".
inline constexpr bool kNamesMayHaveTwins = true;
// Falling back to the root would search a directory nobody named.
inline constexpr bool kRootWithoutCurrentDirectory = false;

using FileSize = int64_t;
using ArgumentIndex = uint32_t;  // CommandLineToArgvW counts in an int
using WideUnsigned = uint64_t;  // the widest number written in decimal
inline constexpr uint16_t kSizeText = 26;  // 19 digits and 6 commas

inline constexpr uint16_t kSearchStateBytes = 24;
// A listing brings every file's size with its name, at no cost per file.
inline constexpr bool kSizesComeWithSearch = true;

// As on Linux: untouched pages cost nothing, so the record is sized far beyond
// any real directory.
inline constexpr uint32_t kPreviewSlots = 1048576;
inline constexpr uint32_t kPreviewNameBytes = 50331648;

// The member table of the group being pruned: far beyond any real directory, in
// pages that cost nothing until used (a member takes some 270 bytes). What does
// not fit is kept and named.
inline constexpr uint32_t kGroupMembers = 131072;
using GroupRoom = uint32_t;

// "--same-content" reads the members' archive headers: the first this many members
// of a group are compared, the rest kept, unread, and named.
inline constexpr bool kReadsArchives = true;
inline constexpr uint16_t kContentMembers = 256;

// A search hands out a reference to its snapshot's entry beside each name, so that
// sizing, checking, opening and removing a member find it without a look-up.
inline constexpr bool kSearchesHandOutRefs = true;

}  // namespace kelvora::profile
