// The hosted wildcard rule: the pattern and the name are each split at their last
// dot into a name part and an extension part (no dot: an empty extension) and the
// parts are matched separately. "*" matches any run of characters, none included;
// "?" any one character (a valid UTF-8 sequence, else one byte: common/text.h's
// Utf8LengthAt), and a run of "?" at the end of a part also matches fewer, down
// to none. Case is the OS layer's: both texts are folded by hosted::AppendFolded.
#pragma once
#include <string_view>

namespace kelvora {

// Both texts already folded; bytes compare exactly.
bool FoldedWildcardMatches(std::string_view pattern, std::string_view name);

}  // namespace kelvora
