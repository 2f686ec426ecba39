// Note names and the key tables shared by the piano-roll editor, the main window's keyboard
// commands and the piano window: `NoteName`, `WhiteKeys`, `BlackKeys`, `CharToKeyCode` and
// `KeyCodeToChar` (key codes are Windows virtual-key codes, which the windows produce from Qt
// key events through one mapping table). Pure functions and constant tables: any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace steploom {

struct PianoKey {
    std::int32_t note = 0;
    std::string name; // empty for the missing black keys (right of E and B)
};

// "C4" for 60, "C#-1" for 1, "?" outside 0..127.
std::string NoteName(int note);

// 75 white keys from the lowest C: entry i has octave i / 7 and degree i % 7.
const std::array<PianoKey, 75>& WhiteKeys();
// 74 black keys, entry i lying right of white key i; empty at degrees 2 and 6 (E, B).
const std::array<PianoKey, 74>& BlackKeys();

// Key producing the character on a US layout ("a" -> 65), or 0.
std::int16_t CharToKeyCode(std::int16_t character);
// Character of a virtual key; note the inverted case: letters give upper case without Shift.
std::int16_t KeyCodeToChar(std::int16_t keyCode, std::int16_t shift);

} // namespace steploom
