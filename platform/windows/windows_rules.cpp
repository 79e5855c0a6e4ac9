// The Win32 layer's rules that need no system call; see windows_rules.h.
#include "platform/windows/windows_rules.h"

#include "common/text.h"

namespace kelvora::windows {

namespace {

bool StartsWith(std::wstring_view s, std::wstring_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

bool AppendUtf8(std::string& out, const wchar_t* w, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = static_cast<uint16_t>(w[i]);
    if (c >= 0xD800 && c <= 0xDFFF) {
      uint32_t low = i + 1 < n ? static_cast<uint16_t>(w[i + 1]) : 0;
      if (c > 0xDBFF || low < 0xDC00 || low > 0xDFFF) return false;
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      ++i;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return true;
}

std::wstring WideOf(std::string_view s) {
  std::wstring out;
  for (size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    size_t rest = s.size() - i;
    // Which bytes make one character is Utf8LengthAt's rule, the report's and the
    // patterns' too; each byte outside a valid sequence is a character of its own.
    size_t n = Utf8LengthAt(TextView{s.data() + i, static_cast<uint16_t>(rest < 4 ? rest : 4)});
    uint32_t c = 0xFFFD;
    if (n == 0) {
      n = 1;
    } else {
      c = n == 1 ? b : b & (0x7F >> n);
      for (size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    i += n;
    if (c >= 0x10000) {
      out += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<wchar_t>(c);
    }
  }
  return out;
}

std::wstring LongFormOf(std::string_view full) {
  std::wstring w = WideOf(full);
  // A ":" past the drive would name a file's data stream, never a file or a folder.
  size_t colon = w.find(L':', StartsWith(w, L"\\\\?\\") ? 6 : 2);
  if (colon != std::wstring::npos) return std::wstring();
  if (StartsWith(w, L"\\\\?\\")) return w;
  if (w.size() >= 3 && w[1] == L':' && w[2] == L'\\' &&
      ((w[0] >= L'A' && w[0] <= L'Z') || (w[0] >= L'a' && w[0] <= L'z')))
    return L"\\\\?\\" + w;
  if (StartsWith(w, L"\\\\") && !StartsWith(w, L"\\\\.\\") && w.size() > 2)
    return L"\\\\?\\UNC\\" + w.substr(2);
  return std::wstring();
}

bool IsPlainName(std::string_view name) {
  // A listed name is a leaf, far within a TextView's length.
  if (HasWildcard(TextView{name.data(), static_cast<uint16_t>(name.size())})) return false;
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == ':' || c == '"' || c == '<' || c == '>' || c == '|' ||
        c == '\\')
      return false;
  return true;
}

hosted::FileFacts FactsOf(uint32_t serial, uint64_t size, uint64_t created, uint64_t written) {
  hosted::FileFacts facts{};
  facts.Size = static_cast<FileSize>(size);
  facts.Identity[0] = serial;
  facts.Identity[1] = created;
  facts.Identity[2] = written;
  return facts;
}

bool MayTakePart(uint32_t attributes) {
  const uint32_t never = kAttributeDirectory | kAttributeHidden | kAttributeSystem |
                         kAttributeReparsePoint | kAttributeDevice | kAttributeOffline |
                         kAttributeRecallOnOpen | kAttributeRecallOnDataAccess;
  return (attributes & never) == 0;
}

}  // namespace kelvora::windows
