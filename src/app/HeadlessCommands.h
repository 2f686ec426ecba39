// The commands that run without a display:
//   steploom info FILE [--json]
//   steploom convert IN OUT
//   steploom export-midi FILE OUT.mid [--standard]
//   steploom render FILE OUT.wav|OUT.flac [--song | --pattern N [--passes K]]
//                   [--format wav|flac] [--bits 16|24] [--rate 44100|48000] [--stems DIR]
//                   [--threads N]
// The command's options and file names may come in any order, and the program's global
// options (--soundfont=FILE and the others of a windowed start) before or after the command
// word. Main thread, before any window exists.
#pragma once

namespace steploom {

// Runs the command named by the first argument that is not a global option: returns its exit code
// (0 done, 2 bad input, with one line on stderr), or -1 when that is not one of these commands.
int runHeadlessCommand(int argc, char** argv);

} // namespace steploom
