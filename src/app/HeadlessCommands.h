// The commands that run without a display:
//   steploom info FILE [--json]
//   steploom convert IN OUT
//   steploom export-midi FILE OUT.mid [--standard]
//   steploom render FILE OUT.wav [--song | --pattern N [--passes K]]
// Main thread, before any window exists.
#pragma once

namespace steploom {

// Runs the command named by argv[1]: returns its exit code (0 done, 2 bad input, with one line
// on stderr), or -1 when argv[1] is not one of these commands.
int runHeadlessCommand(int argc, char** argv);

} // namespace steploom
