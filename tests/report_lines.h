// The report lines the program is expected to write, laid out as it lays them out:
// verb, name padded to 40 columns as a terminal shows them, size right-aligned in
// 9, " bytes", CR LF.
#pragma once
#include <locale.h>
#include <stddef.h>
#include <wchar.h>

#include <string>

namespace kelvora::testing {

// The characters of s as the hosted programs count them for the columns: a valid
// UTF-8 sequence is one, and so is every other byte. (Code page names in the DOS
// tests are ASCII, where a byte is a character either way.)
inline size_t CharactersIn(const std::string& s) {
  size_t count = 0;
  for (size_t i = 0; i < s.size(); ++count) {
    auto at = [&](size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
    unsigned c = at(0);
    size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 1;
    unsigned low = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80, high = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
    bool valid = n > 1 && at(1) >= low && at(1) <= high;
    for (size_t k = 2; valid && k < n; ++k) valid = (at(k) & 0xC0) == 0x80;
    i += valid ? n : 1;
  }
  return count;
}

// The columns s takes on a terminal, by the C library's own wcwidth in a UTF-8
// locale: a combining mark none, an East Asian wide letter two; a byte outside
// valid UTF-8 (and anything wcwidth will not measure) one. The program keeps its
// own table; this is the terminal's word for it.
inline size_t ColumnsIn(const std::string& s) {
  static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  locale_t was = uselocale(utf8);
  size_t columns = 0;
  mbstate_t state{};
  for (size_t i = 0; i < s.size();) {
    wchar_t w = 0;
    size_t n = mbrtowc(&w, s.data() + i, s.size() - i, &state);
    if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2) || n == 0) {
      state = mbstate_t{};
      ++columns;
      ++i;
      continue;
    }
    int width = wcwidth(w);
    columns += width < 0 ? 1 : static_cast<size_t>(width);
    i += n;
  }
  uselocale(was);
  return columns;
}

inline std::string Line(const std::string& verb, const std::string& name, const std::string& size) {
  std::string line = verb + ": " + name;
  for (size_t shown = ColumnsIn(line); shown < 9 + 40; ++shown) line += ' ';
  std::string field = size;
  while (field.size() < 9) field = " " + field;
  return line + field + " bytes\r\n";
}
inline std::string Erasing(const std::string& name, const std::string& size) {
  return Line("Erasing", name, size);
}
// The closing line of a group, with the empty line after it.
inline std::string Keeping(const std::string& name, const std::string& size) {
  return Line("Keeping", name, size) + "\r\n";
}

}  // namespace kelvora::testing
