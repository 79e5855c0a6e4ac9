// The DOS target: 8.3 names, drive letters, "\" between components, everything
// upper-cased, and the capacities a DOS path really has. The test volume uses this
// profile too, so that the DOS rules are proven on the host.
#pragma once
#include <stdint.h>

namespace kelvora::profile {

inline constexpr uint16_t kPathText = 79;
inline constexpr uint16_t kDirText = 67;
inline constexpr uint16_t kNameText = 8;
inline constexpr uint16_t kExtText = 4;
inline constexpr uint16_t kFoundName = 12;
inline constexpr uint16_t kLineText = 255;
// Every capacity fits a byte.
using TextRoom = uint8_t;

inline constexpr char kSeparator = '\\';
// DOS itself takes "/" for "\" in a path; read otherwise, "/DLS/*.*" would be searched
// in one directory and erased in another.
inline constexpr char kAlternateSeparator = '/';
inline constexpr bool kHasUncRoots = false;
inline constexpr bool kHasDrives = true;
inline constexpr bool kUpperCasesPaths = true;
// DOS names have one dot at most; a typed long name is split at its first.
inline constexpr bool kSplitsAtLastDot = false;
// DOS silently cuts a long name or extension to 8.3, in every component of a path;
// that cut stays inside the directory the user named, so it is harmless and kept,
// and the report shows the names DOS uses.
inline constexpr bool kCutsLongNames = true;
// The 79 and 67 characters of a DOS path are met by ordinary paths: a specification
// refused for its length is named on standard error.
inline constexpr bool kNamesOverlongSpecs = true;
// Names are code page text: bytes 0x80 to 0x9F are letters there.
inline constexpr bool kMasksC1Controls = false;
// Arguments are code page bytes too: an extension's characters are its bytes, and
// no byte is a Unicode dash.
inline constexpr bool kTextIsUtf8 = false;
// DOS programs take switches after "/"; an argument that begins with one is an
// option, so that "/N" or "/DRY-RUN" is never an operand that does nothing.
inline constexpr char kSwitchCharacter = '/';
// COMMAND.COM expands no pattern and keeps a quote as part of the word, so the note
// on ignored arguments, which names that case and advises quoting, would mislead
// here; its code would also take bytes the program does not have.
inline constexpr bool kNotesIgnoredArguments = false;
inline constexpr bool kShellExpandsPatterns = false;
// A specification that names nothing is passed over in silence, as DOS's own
// programs pass a search that finds nothing (and the bytes are not there).
inline constexpr bool kNamesSpecNamingNothing = false;
// DOS reads "D:\\DLS" as "D:\DLS"; the report shows the directory it searched.
inline constexpr bool kDropsEmptyComponents = true;
// Two entries may answer to one name: a disk editor's copy of an entry, or one
// edited to lower case (names compare without regard to case, a to z).
inline constexpr bool kNamesMayHaveTwins = true;
// Nothing runs beside the program: a file compared is still that file when it is
// erased (IsUnchanged is always true), so the look at the copy to be kept before
// each erasure is left out.
inline constexpr bool kRunsAlone = true;
// With no readable current directory DOS falls back to the drive's root.
inline constexpr bool kRootWithoutCurrentDirectory = true;

// FAT sizes are below 4 GB; unsigned keeps sizes from 2^31 on in order, and 32-bit
// arithmetic needs no helper library in 16-bit code.
using FileSize = uint32_t;
using ArgumentIndex = uint16_t;  // a 127-byte command tail holds 64 words at most
using WideUnsigned = uint32_t;  // the widest number written in decimal
inline constexpr uint16_t kSizeText = 14;  // 4,294,967,295

// The find record brings each file's size with it, at no cost.
inline constexpr bool kSizesComeWithSearch = true;

// The whole DOS disk transfer area: each record is its own search state.
inline constexpr uint16_t kSearchStateBytes = 43;

// The preview's record of simulated erasures: 768 names (three quarters of the
// slots) in 16 KB of the 64 KB segment that code, data and stack share: 2 KB of
// 16-bit slots and a pool larger than 768 names of 8.3 can fill.
inline constexpr uint32_t kPreviewSlots = 1024;
inline constexpr uint32_t kPreviewNameBytes = 14336;

// The member table of the group being pruned. Every member but a twin entry has an
// extension of its own from a 127-byte command tail, so a group has a few dozen at
// most: 64 of them take 1.5 KB of the segment. What does not fit is kept and named.
inline constexpr uint16_t kGroupMembers = 64;
using GroupRoom = uint16_t;

// No room for the archive readers: "--same-content" is an unknown option here.
inline constexpr bool kReadsArchives = false;

// A file is found again by its name alone: a search keeps nothing to point at,
// and the record holds no reference.
inline constexpr bool kSearchesHandOutRefs = false;

}  // namespace kelvora::profile
