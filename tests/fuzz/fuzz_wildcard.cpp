// The host's wildcard matcher against a reference written another way: a table of
// which prefixes of the name each prefix of the pattern can match.
#include <stddef.h>
#include <stdint.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/wildcard_matches.h"

namespace {

char Fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// The bytes of the character at s[i]: a UTF-8 sequence whose value needs all its
// bytes (no overlong form), is no surrogate and is at most U+10FFFF; else one byte.
// Decoded to its value here, where the product checks the leading bytes instead.
size_t SequenceLength(const std::string& s, size_t i) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  if (n == 1 || i + n > s.size()) return 1;
  uint32_t c = b & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    unsigned char t = static_cast<unsigned char>(s[i + k]);
    if ((t & 0xC0) != 0x80) return 1;
    c = (c << 6) | (t & 0x3F);
  }
  const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < least[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 1;
  return n;
}

// The characters of s, folded.
std::vector<std::string> Characters(const std::string& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    size_t n = SequenceLength(s, i);
    std::string c = s.substr(i, n);
    for (char& x : c) x = Fold(x);
    out.push_back(c);
    i += n;
  }
  return out;
}

bool ReferencePart(const std::string& pattern, const std::string& name) {
  std::vector<std::string> p = Characters(pattern), n = Characters(name);
  size_t optional = 0;  // the closing run of "?" may match fewer
  while (optional < p.size() && p[p.size() - 1 - optional] == "?") ++optional;
  std::vector<std::string> head(p.begin(), p.end() - optional);
  // can[i][j]: head[0..i) matches n[0..j)
  std::vector<std::vector<bool>> can(head.size() + 1, std::vector<bool>(n.size() + 1, false));
  can[0][0] = true;
  for (size_t i = 1; i <= head.size(); ++i)
    for (size_t j = 0; j <= n.size(); ++j) {
      const std::string& c = head[i - 1];
      if (c == "*") {
        can[i][j] = can[i - 1][j] || (j > 0 && can[i][j - 1]);
      } else if (j > 0) {
        can[i][j] = can[i - 1][j - 1] && (c == "?" || c == n[j - 1]);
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
