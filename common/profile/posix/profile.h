// The POSIX target (Linux): "/" between components, no drives, names kept as they
// are on disk and split at their last dot, and nothing ever cut: the capacities are
// large enough for any path the system accepts, and a text that still does not fit
// makes the run search nothing.
#pragma once
#include <stdint.h>

namespace kelvora::profile {

inline constexpr uint16_t kDirText = 4096;          // PATH_MAX
inline constexpr uint16_t kNameText = 255;          // NAME_MAX
inline constexpr uint16_t kExtText = 255;
inline constexpr uint16_t kFoundName = 255;
inline constexpr uint16_t kPathText = kDirText + kFoundName + 2;
inline constexpr uint16_t kLineText = 2 * kPathText;  // a working directory and a spec
using TextRoom = uint16_t;

inline constexpr char kSeparator = '/';
inline constexpr char kAlternateSeparator = 0;  // none
inline constexpr bool kHasUncRoots = false;
inline constexpr bool kHasDrives = false;
inline constexpr bool kUpperCasesPaths = false;
inline constexpr bool kSplitsAtLastDot = true;
inline constexpr bool kCutsLongNames = false;
// Only a path beyond PATH_MAX is too long: treated like one that does not exist.
inline constexpr bool kNamesOverlongSpecs = false;
// Names are bytes, mostly UTF-8, shown on terminals that obey C1 controls.
inline constexpr bool kMasksC1Controls = true;
// An extension's characters are counted as UTF-8 characters, and a dash pasted from
// a document (U+2010 to U+2015, U+2212) starts an option as "-" does.
inline constexpr bool kTextIsUtf8 = true;
// An argument that is neither the specification, an extension nor an option is
// ignored with a note on standard error: a pattern a shell expanded arrives as
// the names it matched, the first of them taken for the specification; the note
// says to quote a pattern.
inline constexpr bool kNotesIgnoredArguments = true;
inline constexpr bool kShellExpandsPatterns = true;
// A specification without a wildcard that names nothing (a directory mistyped or
// missing) is named on standard error with the system's reason; a pattern that
// matches nothing stays silent.
inline constexpr bool kNamesSpecNamingNothing = true;
// "/" begins a path here, never a switch.
inline constexpr char kSwitchCharacter = 0;
// "a//.." must not remove "a": POSIX reads "//" as "/", so the text must too.
inline constexpr bool kDropsEmptyComponents = true;
// Other programs run beside this one: the copy to be kept is looked at again
// before each erasure.
inline constexpr bool kRunsAlone = false;
// A name is one entry: the system compares names byte for byte, and each file is
// erased as the very file compared. Groups still fold a to z, but "Game.zip" and
// "game.zip" are two files.
inline constexpr bool kNamesMayHaveTwins = false;
// Falling back to "/" would search a directory nobody named.
inline constexpr bool kRootWithoutCurrentDirectory = false;

using FileSize = int64_t;
using ArgumentIndex = uint32_t;  // argc is an int
using WideUnsigned = uint64_t;  // the widest number written in decimal
inline constexpr uint16_t kSizeText = 26;  // 19 digits and 6 commas

inline constexpr uint16_t kSearchStateBytes = 24;
// A size costs a system call per file here: it is asked for (ReadFileSize) only
// when two members of a group are to be compared.
inline constexpr bool kSizesComeWithSearch = false;

// The preview's record of simulated erasures: untouched pages cost nothing, so
// the table is sized for directories far larger than anyone keeps.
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
