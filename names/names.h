// The file specification turned into a search pattern, and the parts of a name.
#pragma once
#include "common/records.h"

namespace kelvora {

// The search pattern for spec, and its directory in dir. Both come back empty when
// the specification cannot be searched as the user wrote it: then nothing is
// searched at all. The pattern is then also marked cut where the cause is to be
// named: a wildcard before the last component, and, where the profile says so, a
// specification too long (a directory or, where nothing may be cut, any part that
// does not fit).
PathText NormaliseSpec(const PathText& spec, DirText& dir);
// Why the last pattern marked cut searches nothing: kStatusUnusableSpec, or, where
// the profile has UNC roots, kStatusDevicePath.
extern Status UnusableSpecReason;
// The full path for text: drive, current directory, "." and ".." resolved as text.
LineText ExpandPath(const PathText& text);
// Why the working directory could not be read when a relative specification
// needed it (then nothing is searched); kOk otherwise.
extern Status WorkingDirectoryFailure;
// The drive whose own current directory that was, where the specification named
// one ("D:games"); 0 for the working directory itself.
extern char WorkingDirectoryDrive;
void SplitPath(const LineText& path, DirText& dir, NameText& name, ExtText& ext);

NameText BaseNameOf(const PathText& name);
// The base name of a found name (up to the dot that starts its extension), at most
// as long as a NameText, where it stands: no copy.
TextView BaseIn(TextView name);
// The extension of a found name (from the dot that starts it, the dot included;
// empty without one), at most as long as an ExtText, where it stands: no copy.
TextView ExtensionIn(TextView name);
// True when name has an extension and list (upper-cased extensions, each followed
// by ".") holds it: what makes a file a member of its group.
bool HasListedExtension(TextView list, TextView name);
bool IsDirectory(const LineText& name);

}  // namespace kelvora
