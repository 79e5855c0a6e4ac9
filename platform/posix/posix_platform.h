// What the host program's main() hands the POSIX platform before the run.
#pragma once

namespace kelvora::posix {

// Keeps the arguments, turns SIGINT into a break the next service call acts on,
// and makes a vanished reader of standard output a failed write.
void StartUp(int argc, char** argv);

}  // namespace kelvora::posix
