// The report lines the program is expected to write, laid out as it lays them out:
// verb, name padded to 40, size right-aligned in 9, " bytes", CR LF.
#pragma once
#include <string>

namespace kelvora::testing {

inline std::string Line(const std::string& verb, const std::string& name, const std::string& size) {
  std::string line = verb + ": " + name;
  while (line.size() < 9 + 40) line += ' ';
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
