// The host's wildcard matcher against a reference written another way: a table of
// which prefixes of the name each prefix of the pattern can match.
#include <stddef.h>
#include <stdint.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/hosted/wildcard.h"

namespace {

char Fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool ReferencePart(const std::string& p, const std::string& n) {
  size_t optional = 0;  // the closing run of "?" may match fewer
  while (optional < p.size() && p[p.size() - 1 - optional] == '?') ++optional;
  std::string head = p.substr(0, p.size() - optional);
  // can[i][j]: head[0..i) matches n[0..j)
  std::vector<std::vector<bool>> can(head.size() + 1, std::vector<bool>(n.size() + 1, false));
  can[0][0] = true;
  for (size_t i = 1; i <= head.size(); ++i)
    for (size_t j = 0; j <= n.size(); ++j) {
      char c = head[i - 1];
      if (c == '*') {
        can[i][j] = can[i - 1][j] || (j > 0 && can[i][j - 1]);
      } else if (j > 0) {
        can[i][j] = can[i - 1][j - 1] && (c == '?' || Fold(c) == Fold(n[j - 1]));
      }
    }
  for (size_t j = 0; j <= n.size(); ++j)
    if (can[head.size()][j] && n.size() - j <= optional) return true;
  return false;
}

void Split(const std::string& s, std::string& name, std::string& ext) {
  size_t dot = s.rfind('.');
  name = dot == std::string::npos ? s : s.substr(0, dot);
  ext = dot == std::string::npos ? "" : s.substr(dot + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t cut = input.find('\0');
  if (cut == std::string::npos || input.size() > 200) return 0;
  std::string pattern = input.substr(0, cut), name = input.substr(cut + 1);
  std::string pn, pe, nn, ne;
  Split(pattern, pn, pe);
  Split(name, nn, ne);
  bool expected = ReferencePart(pn, nn) && ReferencePart(pe, ne);
  if (kelvora::WildcardMatches(pattern, name) != expected) std::abort();
  return 0;
}
