// Which SoundFont the built-in synth loads: the one the user named (--soundfont or the
// setting) when that file exists, else the first installed General MIDI SoundFont.
// Any thread (reads the file system only).
#pragma once

#include <string>
#include <vector>

namespace steploom {

// The installed General MIDI SoundFonts looked for, in order of preference.
const std::vector<std::string>& DefaultSoundFonts();

// requested when it names an existing file, else the first default that exists; "" if none.
std::string FindSoundFont(const std::string& requested = {});

// What start-up tells the user about the built-in synth: "" when `chosen` (FindSoundFont's
// answer for `requested`) is the file asked for and it loaded; else one line per problem (the
// named file is missing and another is used, none is installed, or `chosen` is no usable
// SoundFont) saying that the program carries on.
std::string SoundFontNotice(const std::string& requested, const std::string& chosen, bool loaded);

} // namespace steploom
