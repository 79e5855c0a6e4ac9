// The hosted wildcard rule as a test asks it: both texts folded as the OS layer
// folds names, then matched. The snapshot folds once per listing and asks
// FoldedWildcardMatches itself.
#pragma once
#include <string>
#include <string_view>

#include "platform/hosted/hosted.h"
#include "platform/hosted/wildcard.h"

namespace kelvora {

inline bool WildcardMatches(std::string_view pattern, std::string_view name) {
  std::string p, n;
  hosted::AppendFolded(p, pattern);
  hosted::AppendFolded(n, name);
  return FoldedWildcardMatches(p, n);
}

}  // namespace kelvora
