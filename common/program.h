// Program-wide values: written by the entry before the walk, read afterwards, except
// the two failure flags, which only ever go from false to true during a run.
#pragma once
#include "records.h"

namespace kelvora {

extern LineText ExtensionList;  // ".ZIP.ARJ." : the accepted arguments and a closing dot
extern PathText FileSpec;       // the normalised search pattern
extern DirText SpecDir;         // its directory, with the separator at its end

// Once a write to standard output fails, nothing more is written there; the run
// goes on, since a full disk must not leave a group half pruned.
extern bool OutputFailed;
// Some member that should have gone is still there; the run ends with code 2.
extern bool ErasureFailed;

}  // namespace kelvora
