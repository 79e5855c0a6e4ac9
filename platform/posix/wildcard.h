// The host's wildcard rule: the pattern and the name are each split at their last
// dot into a name part and an extension part (no dot: an empty extension) and the
// parts are matched separately, without regard to case (a to z only). "*" matches
// any run of characters, none included; "?" any one character, and a run of "?" at
// the end of a part also matches fewer, down to none.
#pragma once
#include <string_view>

namespace kelvora {

inline char FoldedLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool WildcardMatches(std::string_view pattern, std::string_view name);

}  // namespace kelvora
