// The records and constants every part of the program shares.
#pragma once
#include <stdint.h>

#include "profile.h"
#include "text.h"

namespace kelvora {

using PathText = BoundedText<profile::kPathText>;    // a spec, a pattern, a full name
using DirText = BoundedText<profile::kDirText>;      // a directory with its separator
using NameText = BoundedText<profile::kNameText>;    // a base name
using ExtText = BoundedText<profile::kExtText>;      // an extension with its dot
using FoundName = BoundedText<profile::kFoundName>;  // a name as a search returns it
using LineText = BoundedText<profile::kLineText>;    // everything else
using SizeText = BoundedText<profile::kSizeText>;

using FileSize = profile::FileSize;
// Wide enough for every argument the system can hand over, so no count ever wraps.
using ArgumentIndex = profile::ArgumentIndex;

// 0 is success; anything else is the platform's own code for a failure. Callers
// test for 0 and hand any other value back to the platform to name or classify.
using Status = uint16_t;
inline constexpr Status kOk = 0;

inline constexpr uint8_t kAttrReadOnly = 0x01;
inline constexpr uint8_t kAttrHidden = 0x02;
inline constexpr uint8_t kAttrSystem = 0x04;
inline constexpr uint8_t kAttrDirectory = 0x10;
inline constexpr uint8_t kAttrArchive = 0x20;
// Searching with the archive bit alone yields only ordinary files: the system leaves
// out hidden, system, directory and label entries unless the mask asks for them.
inline constexpr uint8_t kOrdinaryFiles = kAttrArchive;

// What a search hands out beside a name, so that a platform keeping what it listed
// finds that file again without looking its name up: the core keeps it with the
// member and hands it back with the name to size, check, open and remove it. Its
// words are the platform's alone; all zero, it marks nothing, and the name alone
// is asked. Never a licence: the platform still takes the name for the truth, and
// still checks the file is the one compared before it is removed. Empty where
// searches hand out none (DOS finds a file by its name, and carries nothing).
template <bool HandsOut>
struct FileRefOf {
  uint32_t Words[2];
};
template <>
struct FileRefOf<false> {};
using FileRef = FileRefOf<profile::kSearchesHandOutRefs>;

struct FoundFile {
  // The platform's alone. Aligned for the pointers a platform may keep there, and
  // no more: an alignment beyond the stack's makes every function holding a record
  // realign its frame, which in 16-bit code costs bytes in each of them.
  alignas(void*) unsigned char State[profile::kSearchStateBytes];
  uint8_t Attr;
  uint32_t Time;  // packed DOS date and time; carried, never used
  FileSize Size;
  FoundName Name;
  [[no_unique_address]] FileRef Ref;
};

}  // namespace kelvora
