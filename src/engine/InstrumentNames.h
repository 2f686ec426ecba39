// The program's names of the General MIDI drum notes 35..81 and programs 0..127.
#pragma once

#include <string>

namespace steploom {

// Name of percussion note 35..81; empty outside.
std::string DrumName(int note);
// Name of program 0..127; empty outside.
std::string ProgramName(int program);

} // namespace steploom
