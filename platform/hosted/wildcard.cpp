#include "wildcard.h"

#include "common/text.h"

namespace kelvora {

namespace {

// The bytes of the character at n[i]: a valid UTF-8 sequence as Utf8LengthAt
// decides, or one byte where the name holds none (a Linux name need not be UTF-8),
// so that "?" stands for one character as the user sees it and as the report
// shows it.
size_t CharLengthAt(std::string_view n, size_t i) {
  size_t rest = n.size() - i;
  uint16_t length = Utf8LengthAt(TextView{n.data() + i, static_cast<uint16_t>(rest < 4 ? rest : 4)});
  return length ? length : 1;
}

bool SameCharAt(std::string_view p, size_t pi, std::string_view n, size_t ni) {
  size_t length = CharLengthAt(p, pi);
  return length == CharLengthAt(n, ni) && p.substr(pi, length) == n.substr(ni, length);
}

// Iterative match with one saved "*" position: linear in practice and never
// recursive, since a pattern comes from the command line.
bool PartMatches(std::string_view p, std::string_view n) {
  // A run of "?" closing the part may also match fewer characters: treat each of
  // those as "one character or none", which only matters at the end.
  size_t trailing = p.size();
  while (trailing > 0 && p[trailing - 1] == '?') --trailing;
  size_t pi = 0, ni = 0, starP = std::string_view::npos, starN = 0;
  while (ni < n.size()) {
    if (pi < trailing && p[pi] == '*') {
      starP = ++pi;
      starN = ni;
    } else if (pi < p.size() && p[pi] == '?') {
      ++pi;
      ni += CharLengthAt(n, ni);
    } else if (pi < p.size() && SameCharAt(p, pi, n, ni)) {
      pi += CharLengthAt(p, pi);
      ni += CharLengthAt(n, ni);
    } else if (starP != std::string_view::npos) {
      pi = starP;
      starN += CharLengthAt(n, starN);
      ni = starN;
    } else {
      return false;
    }
  }
  while (pi < trailing && p[pi] == '*') ++pi;
  // What is left of the pattern may only be the closing run of "?".
  return pi >= trailing;
}

void SplitAtLastDot(std::string_view s, std::string_view& name, std::string_view& ext) {
  size_t dot = s.rfind('.');
  name = dot == std::string_view::npos ? s : s.substr(0, dot);
  ext = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
}

}  // namespace

bool FoldedWildcardMatches(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") return true;  // the usual pattern, and every name matches it
  std::string_view pn, pe, nn, ne;
  SplitAtLastDot(pattern, pn, pe);
  SplitAtLastDot(name, nn, ne);
  return PartMatches(pn, nn) && PartMatches(pe, ne);
}

}  // namespace kelvora
