// The rules of the Win32 layer that need no system call, apart so that the host
// can test them: UTF-8 and UTF-16, the "\\?\" form of a full name, which entries
// may take part by their attributes, what tells a file apart, and how a name is
// folded for comparison.
//
// Assumes: a wchar_t holds one UTF-16 unit (on the host it is wider, and only
// ever holds such a unit). Leaves out every system call: the fold is handed the
// system's own mapping and comparison.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>

#include "platform/hosted/hosted.h"

namespace kelvora::windows {

// Appends the UTF-8 form of w; false for an unpaired surrogate, which UTF-8 cannot
// carry (such a name could not be named again).
bool AppendUtf8(std::string& out, const wchar_t* w, size_t n);
// The UTF-16 form of UTF-8 text; each byte outside a valid sequence (by
// common/text.h's Utf8LengthAt) becomes U+FFFD (the program's own texts are always
// valid, so this only guards).
std::wstring WideOf(std::string_view s);

// The "\\?\" form of a full name: "C:\x" gives "\\?\C:\x", "\\server\share\x"
// gives "\\?\UNC\server\share\x", a name already in that form stays. Empty for
// anything else: a relative name, a device name ("\\.\") nobody may erase, a
// stream ("file:name").
std::wstring LongFormOf(std::string_view full);

// Whether a name the listing gave may take part by its text: none of the
// characters Windows keeps out of a name. Only a foreign file system (a Linux
// directory under Wine, a share served from one) can hold one: handed back to the
// system, "*" and "?" would be a pattern, a ":" would name a data stream of
// another file ("b:c.zip" is "c.zip" of "b"), and a control character (U+0001 to
// U+001F), '"', "<", ">", "|" or "\\" names no file it can open, though the
// listing shows it.
bool IsPlainName(std::string_view name);

// The attribute bits as the system documents them.
inline constexpr uint32_t kAttributeHidden = 0x2, kAttributeSystem = 0x4,
                          kAttributeDirectory = 0x10, kAttributeDevice = 0x40,
                          kAttributeReparsePoint = 0x400, kAttributeOffline = 0x1000,
                          kAttributeRecallOnOpen = 0x40000, kAttributeRecallOnDataAccess = 0x400000;

// What the attributes say about taking part: only plain files, visible and at
// hand; never a link, junction or cloud placeholder.
bool MayTakePart(uint32_t attributes);

// The facts that tell a file apart, the same from a listing and from a handle: the
// volume, the size, the creation and the last-write time (100 ns each). The file
// index is not in a listing; the final-name check on the handle stands in for it.
hosted::FileFacts FactsOf(uint32_t serial, uint64_t size, uint64_t created, uint64_t written);

// Folds w in place as the file system compares names: one UTF-16 unit at a time,
// by the system's own table, never a wider Unicode fold (NTFS takes "𐐨" and "𐐀"
// for two names, though Unicode gives them one upper case). upper(text) upper-cases
// a text in place by the system's table, false on failure; same(a, b) is the
// system's comparison ignoring case. A mapping the comparison does not confirm,
// unit by unit, is not taken, so folded texts that are equal are names the system
// takes for one. A surrogate is never folded: the file system gives it no case.
template <class Upper, class Same>
void FoldAsTheSystem(std::wstring& w, Upper upper, Same same) {
  std::wstring mapped = w;
  if (upper(mapped) && mapped.size() == w.size() && same(w, mapped)) {
    w = mapped;
    return;
  }
  for (wchar_t& unit : w) {
    uint32_t u = static_cast<uint32_t>(unit);
    if (u >= 0xD800 && u <= 0xDFFF) continue;
    std::wstring one(1, unit), up = one;
    if (upper(up) && up.size() == 1 && same(one, up)) unit = up[0];
  }
}

}  // namespace kelvora::windows
