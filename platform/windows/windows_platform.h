// What the Windows program's main() hands the Win32 platform before the run.
#pragma once

namespace kelvora::windows {

// Reads the command line (GetCommandLineW, split as CommandLineToArgvW splits it,
// kept as UTF-8), finds out whether each output is a console, and turns Ctrl-C and
// Ctrl-Break into a break the next service call acts on.
void StartUp();

}  // namespace kelvora::windows
