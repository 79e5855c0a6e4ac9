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
// Windows reads "a\\b" as "a\b" (the leading "\\" of a share aside).
inline constexpr bool kDropsEmptyComponents = true;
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

}  // namespace kelvora::profile
