#include "common/records.h"
#include "names.h"
#include "common/services.h"

namespace kelvora {

// The specification goes through one text, worked in place: expanded to a full
// path, its "." and ".." resolved, its last component split off. Each step only
// ever shortens what follows the point it writes at, so no step needs a copy.

namespace {

constexpr char kSep = profile::kSeparator;

// Where a directory part ends: at a separator, or after the drive "C:" that can
// only stand at the start. A ":" anywhere else is an ordinary character of a name
// (which DOS then refuses), never the end of a directory.
bool EndsDirectoryAt(TextView path, uint16_t end) {
  return path.Chars[end - 1] == kSep || (profile::kHasDrives && end == 2 && path.Chars[1] == ':');
}

// Rewrites a full path after its root of `root` characters (the drive "C:" on DOS,
// the empty text before the first "/" on the host, or a UNC root "\\server\share"),
// component by component: "." goes, ".." takes the component before it along but
// never climbs above the root.
void ResolveComponents(LineText& path, uint16_t root) {
  char* c = path.Chars;
  uint16_t length = path.Length;
  uint16_t write = root;
  uint16_t read = root;
  while (read < length) {  // c[read] is a separator
    uint16_t start = ++read;
    while (read < length && c[read] != kSep) ++read;
    uint16_t n = static_cast<uint16_t>(read - start);
    if (n == 1 && c[start] == '.') continue;
    if (n == 0 && profile::kDropsEmptyComponents) continue;
    if (n == 2 && c[start] == '.' && c[start + 1] == '.') {
      uint16_t back = write;
      while (back > root && c[back - 1] != kSep) --back;
      if (back > root) write = static_cast<uint16_t>(back - 1);
      continue;
    }
    c[write++] = kSep;
    // Where names are 8.3, DOS cuts each component as it resolves the path: to 8
    // characters before its first dot and 4 from it on, so that the report names
    // the directory DOS searches, not the one typed.
    uint16_t room = profile::kCutsLongNames ? 8 : n;
    for (uint16_t i = 0, used = 0; i < n; ++i) {
      char ch = c[start + i];
      if (profile::kCutsLongNames && ch == '.' && room == 8) room = 4, used = 0;
      if (used++ < room) c[write++] = ch;
    }
  }
  path.Length = write;
}

bool BeginsWithTwoSeparators(TextView t) {
  return t.Length >= 2 && t.Chars[0] == kSep && t.Chars[1] == kSep;
}

// The length of "\\server\share" at the start of t, or 0 when either name is missing.
uint16_t UncRootLength(TextView t) {
  if (!BeginsWithTwoSeparators(t)) return 0;
  uint16_t at = 2;
  while (at < t.Length && t.Chars[at] != kSep) ++at;
  if (at == 2 || at == t.Length) return 0;
  uint16_t shareAt = ++at;
  while (at < t.Length && t.Chars[at] != kSep) ++at;
  return at > shareAt ? at : 0;
}

// A UNC path typed whole, or a relative one taken from a current directory on a
// share; false when neither applies and the drive rules do. A share named without
// both of its names is unusable, so the result is marked cut.
bool ExpandedOnShare(TextView rest, LineText& full, uint16_t& root) {
  if (BeginsWithTwoSeparators(rest)) {
    Append(full, rest);
    root = UncRootLength(View(full));
    if (root == 0) full.Cut = true;
    return true;
  }
  if (rest.Length >= 2 && rest.Chars[1] == ':') return false;
  LineText current;
  bool onShare = false;
  // Only a target with shares has the service; elsewhere the call is never compiled.
  if constexpr (profile::kHasUncRoots) onShare = CurrentUncDirectory(current) == kOk;
  if (!onShare) return false;
  root = UncRootLength(View(current));
  if (root == 0) {
    full.Cut = true;
  } else if (rest.Length > 0 && rest.Chars[0] == kSep) {
    Append(full, Slice(View(current), 0, root));
  } else {
    Append(full, current);
    AppendChar(full, kSep);
  }
  Append(full, rest);
  return true;
}

// "\\?\" only asks the system to take a full name as it stands, and every name
// already reaches the system in that form; its "?" is no wildcard. So the prefix
// goes and the name is the plain one: "\\?\D:\x" is "D:\x", and
// "\\?\UNC\srv\share" is "\\srv\share". Only a drive or a share may follow it.
[[maybe_unused]] void DropLongFormPrefix(PathText& typed) {
  TextView t = View(typed);
  if (!BeginsWithTwoSeparators(t) || t.Length < 4 || t.Chars[2] != '?' || t.Chars[3] != kSep) return;
  uint16_t from = 0, count = 0;
  if (t.Length >= 6 && t.Chars[5] == ':' && UpperCaseOf(t.Chars[4]) >= 'A' && UpperCaseOf(t.Chars[4]) <= 'Z') {
    count = 4;
  } else if (t.Length >= 8 && EqualFolded(Slice(t, 4, 4), View("UNC\\"))) {
    from = 2;
    count = 6;
  } else {
    return;
  }
  for (uint16_t i = from; i + count < typed.Length; ++i) typed.Chars[i] = typed.Chars[i + count];
  typed.Length = static_cast<uint16_t>(typed.Length - count);
}

// "\\?\" or "\\.\" and what follows: the system's own namespaces, once a drive or a
// share in the long form has been read as the plain name.
[[maybe_unused]] bool IsDevicePath(TextView t) {
  return BeginsWithTwoSeparators(t) && t.Length >= 4 && (t.Chars[2] == '?' || t.Chars[2] == '.') &&
         t.Chars[3] == kSep;
}

}  // namespace

bool IsDirectory(const LineText& name) {
  uint8_t attributes = 0;
  return GetAttributes(View(name), attributes) == kOk && (attributes & kAttrDirectory);
}

constinit Status WorkingDirectoryFailure = kOk;
constinit Status UnusableSpecReason = kOk;
constinit char WorkingDirectoryDrive = 0;

LineText ExpandPath(const PathText& text) {
  LineText full;
  TextView rest = View(text);
  uint16_t root = 0;
  if (profile::kHasUncRoots && ExpandedOnShare(rest, full, root)) {
    ResolveComponents(full, root);
    if (full.Length == root) AppendChar(full, kSep);  // the share's root
    return full;
  }
  // A drive is a letter: any other character before ":" would reach DOS as drive
  // number 0, which function 47h reads as the current drive.
  bool isDrive = true;
  uint8_t drive = 1;
  char typed = 0;  // the drive named in text, if any
  if (profile::kHasDrives) {
    char letter = static_cast<char>('A' + CurrentDrive());
    if (rest.Length >= 2 && rest.Chars[1] == ':') {
      letter = typed = UpperCaseOf(rest.Chars[0]);
      rest = Slice(rest, 2);
    }
    isDrive = letter >= 'A' && letter <= 'Z';
    drive = static_cast<uint8_t>(letter - 'A' + 1);
    const char driveName[2] = {letter, ':'};
    AppendChars(Any(full), driveName, 2);
  }
  if (rest.Length == 0 || rest.Chars[0] != kSep) {
    AppendChar(full, kSep);
    LineText current;
    Status status = kOk;
    if (isDrive && (status = CurrentDirectory(drive, current)) == kOk) {
      Append(full, current);
      if (current.Length) AppendChar(full, kSep);
    } else if (!profile::kRootWithoutCurrentDirectory) {
      full.Cut = true;  // unusable: the root would be a directory nobody named
      WorkingDirectoryFailure = status;  // removed, or deeper than a path can say
      WorkingDirectoryDrive = typed;     // or, "D:games", no drive D at all
    }
  }
  Append(full, rest);
  if (profile::kUpperCasesPaths) UpperCaseInPlace(full);
  ResolveComponents(full, profile::kHasDrives ? 2 : 0);
  // Only the root is left ("C:" on DOS, nothing on the host): it keeps its separator.
  if (full.Length == (profile::kHasDrives ? 2 : 0)) AppendChar(full, kSep);
  return full;
}

namespace {

// The length of path's directory part: up to its last separator, or its drive.
uint16_t DirectoryLengthOf(const LineText& path) {
  uint16_t start = path.Length;
  while (start > 0 && !EndsDirectoryAt(View(path), start)) --start;
  return start;
}

}  // namespace

void SplitPath(const LineText& path, DirText& dir, NameText& name, ExtText& ext) {
  const char* c = path.Chars;
  uint16_t length = path.Length;
  uint16_t start = DirectoryLengthOf(path);
  // DOS names have one dot at most, so a typed long name ends at its first; a host
  // name keeps its dots in the base, and only the last one starts the extension.
  uint16_t dot = length;
  for (uint16_t i = start; i < length; ++i)
    if (c[i] == '.' && (dot == length || profile::kSplitsAtLastDot)) dot = i;
  Assign(dir, TextView{c, start});
  Assign(name, TextView{c + start, static_cast<uint16_t>(dot - start)});
  Assign(ext, TextView{c + dot, static_cast<uint16_t>(length - dot)});
  // A cut of the whole path reaches every part.
  if (path.Cut) dir.Cut = name.Cut = ext.Cut = true;
}

PathText NormaliseSpec(const PathText& spec, DirText& dir) {
  dir.Length = 0;  // empty; its capacity comes with the directory found
  PathText pattern;
  bool wildcard = false;
  if constexpr (profile::kHasUncRoots) UnusableSpecReason = kStatusUnusableSpec;
  // A specification longer than a path can be is refused whole: cutting it could
  // end it inside a directory name and so point at another directory.
  if (!spec.Cut) {
    PathText typed = spec;
    if (profile::kAlternateSeparator)
      for (uint16_t i = 0; i < typed.Length; ++i)
        if (typed.Chars[i] == profile::kAlternateSeparator) typed.Chars[i] = kSep;
    // Only a system with shares has the long form. What is left of one names
    // neither a drive nor a share ("\\?\GLOBALROOT\Device\...", "\\?\Volume{...}",
    // "\\.\C:"): such a path is not searched, and named for what it is.
    if constexpr (profile::kHasUncRoots) {
      DropLongFormPrefix(typed);
      if (IsDevicePath(View(typed))) {
        UnusableSpecReason = kStatusDevicePath;
        pattern.Cut = true;
        return pattern;
      }
    }
    if (typed.Length == 0) Assign(typed, "*.*");
    LineText full = ExpandPath(typed);
    // No current directory to start from (DOS falls back to the root, and its
    // texts are never cut here): the platform names that itself.
    if (!profile::kRootWithoutCurrentDirectory && full.Cut) return pattern;
    // The directory question is asked of the path that will be searched, after "."
    // and ".." were resolved as text: asked of the raw text, the system would resolve
    // them through links and could answer for another directory. A root, and a text
    // that ends in a separator or a drive, need no asking.
    if (EndsDirectoryAt(View(typed), typed.Length) || LastChar(full) == kSep ||
        IsDirectory(full)) {
      if (LastChar(full) != kSep) AppendChar(full, kSep);
      Append(full, "*.*");
    }

    DirText d;
    NameText n;
    ExtText x;
    // Where names are cut, every component of the expanded path is 8.3 already,
    // its last one too: the pattern is the path itself. Nor is that path ever cut
    // there: a drive's current directory, with its drive and separators, fits a
    // DirText, and the specification a PathText.
    if constexpr (profile::kCutsLongNames) {
      static_assert(profile::kLineText >= profile::kDirText + profile::kPathText + 3);
      Assign(d, TextView{full.Chars, DirectoryLengthOf(full)});
      Assign(pattern, full);
    } else {
      SplitPath(full, d, n, x);
      Assign(pattern, d);
      Append(pattern, n);
      Append(pattern, x);
    }
    // A directory cut short is another directory, and a wildcard before the last
    // component is one directory to nobody (DOS would search the first it matches
    // and erase wherever the name leads): search nothing rather than either.
    wildcard = HasWildcard(View(d));
    if (!d.Cut && !wildcard && (profile::kCutsLongNames || !(n.Cut || x.Cut || pattern.Cut))) {
      dir = d;
      return pattern;
    }
  }
  // Marked cut, so that the entry can say why nothing is searched.
  Clear(pattern);
  pattern.Cut = profile::kNamesOverlongSpecs || wildcard;
  return pattern;
}

}  // namespace kelvora
