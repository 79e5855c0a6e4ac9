#include "common/records.h"
#include "names.h"
#include "platform/services.h"

namespace kelvora {

namespace {

constexpr char kSep = profile::kSeparator;

bool IsSeparatorOrDrive(char c) { return c == kSep || (profile::kHasDrives && c == ':'); }

char UpperLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// The component ".." never climbs above: a drive ("C:") on DOS, the root on the host.
bool IsRootComponent(TextView out, int32_t lastSep) {
  if (lastSep < 0) return true;
  return profile::kHasDrives && out.Length > 0 && out.Chars[out.Length - 1] == ':';
}

// Rewrites path component by component: "." goes, ".." takes the one before with it.
LineText ResolvedComponents(const LineText& path) {
  LineText out;
  TextView rest = View(path);
  int32_t sep = FirstIndexOf(rest, kSep);
  Append(out, sep < 0 ? rest : Slice(rest, 0, static_cast<uint16_t>(sep)));
  while (sep >= 0) {
    rest = Slice(rest, static_cast<uint16_t>(sep + 1));
    sep = FirstIndexOf(rest, kSep);
    TextView part = sep < 0 ? rest : Slice(rest, 0, static_cast<uint16_t>(sep));
    if (Equal(part, View("."))) continue;
    if (part.Length == 0 && profile::kDropsEmptyComponents) continue;
    if (Equal(part, View(".."))) {
      int32_t lastSep = LastIndexOf(View(out), kSep);
      if (!IsRootComponent(View(out), lastSep)) out.Length = static_cast<uint16_t>(lastSep);
      continue;
    }
    AppendChar(out, kSep);
    Append(out, part);
  }
  out.Cut = out.Cut || path.Cut;
  return out;
}

bool EndsAtRoot(const LineText& path) {
  return profile::kHasDrives ? LastChar(path) == ':' : path.Length == 0;
}

}  // namespace

bool IsDirectory(const LineText& name) {
  uint8_t attributes = 0;
  return GetAttributes(View(name), attributes) == kOk && (attributes & kAttrDirectory);
}

namespace {

// Asked of the path that will be searched, after "." and ".." were resolved as text:
// asked of the raw text, the system would resolve them through links and could
// answer for another directory than the one searched. A root needs no asking.
bool NamesDirectory(const LineText& spec) {
  PathText text;
  Assign(text, spec);
  LineText full = ExpandPath(text);
  return !full.Cut && (LastChar(full) == kSep || IsDirectory(full));
}

}  // namespace

LineText ExpandPath(const PathText& text) {
  LineText full;
  TextView rest = View(text);
  uint8_t drive = 0;
  if (profile::kHasDrives) {
    if (rest.Length >= 2 && rest.Chars[1] == ':') {
      char letter = UpperLetter(rest.Chars[0]);
      drive = static_cast<uint8_t>(letter - 'A');
      AppendChar(full, letter);
      rest = Slice(rest, 2);
    } else {
      drive = CurrentDrive();
      AppendChar(full, static_cast<char>('A' + drive));
    }
    AppendChar(full, ':');
  }
  if (rest.Length == 0 || rest.Chars[0] != kSep) {
    AppendChar(full, kSep);
    LineText current;
    if (CurrentDirectory(static_cast<uint8_t>(drive + 1), current) == kOk) {
      Append(full, current);
      if (current.Length) AppendChar(full, kSep);
    } else if (!profile::kRootWithoutCurrentDirectory) {
      full.Cut = true;  // unusable: the root would be a directory nobody named
    }
  }
  Append(full, rest);
  if (profile::kUpperCasesPaths) UpperCaseInPlace(full);
  LineText resolved = ResolvedComponents(full);
  if (EndsAtRoot(resolved)) AppendChar(resolved, kSep);
  return resolved;
}

void SplitPath(const LineText& path, DirText& dir, NameText& name, ExtText& ext) {
  TextView whole = View(path);
  int32_t end = LastIndexOf(whole, kSep);
  if (profile::kHasDrives) {
    int32_t colon = LastIndexOf(whole, ':');
    if (colon > end) end = colon;
  }
  uint16_t nameStart = static_cast<uint16_t>(end + 1);
  Assign(dir, Slice(whole, 0, nameStart));
  TextView rest = Slice(whole, nameStart);
  int32_t dot = profile::kSplitsAtLastDot ? LastIndexOf(rest, '.') : FirstIndexOf(rest, '.');
  Assign(name, dot < 0 ? rest : Slice(rest, 0, static_cast<uint16_t>(dot)));
  Clear(ext);
  if (dot >= 0) Assign(ext, Slice(rest, static_cast<uint16_t>(dot)));
  // A cut of the whole path reaches every part.
  if (path.Cut) dir.Cut = name.Cut = ext.Cut = true;
}

PathText NormaliseSpec(const PathText& spec, DirText& dir) {
  Clear(dir);
  PathText nothing;
  // A specification longer than a path can be is refused whole: cutting it could
  // end it inside a directory name and so point at another directory.
  if (spec.Cut) return nothing;
  LineText s;
  Assign(s, spec);
  if (s.Length == 0) Assign(s, "*.*");
  if (!IsSeparatorOrDrive(LastChar(s)) && NamesDirectory(s)) AppendChar(s, kSep);
  if (IsSeparatorOrDrive(LastChar(s))) Append(s, "*.*");
  PathText cutToPath;
  Assign(cutToPath, s);

  DirText d;
  NameText n;
  ExtText x;
  SplitPath(ExpandPath(cutToPath), d, n, x);
  // A directory cut short is another directory: search nothing rather than that.
  if (d.Cut) return nothing;
  if (!profile::kCutsLongNames && (cutToPath.Cut || n.Cut || x.Cut)) return nothing;

  PathText pattern;
  Assign(pattern, d);
  Append(pattern, n);
  Append(pattern, x);
  if (pattern.Cut && !profile::kCutsLongNames) return nothing;
  dir = d;
  return pattern;
}

}  // namespace kelvora
