// The note and key tables shared by the piano-roll editor and the keyboard commands:
// note names, the 75 white keys and 74 black keys of the full MIDI range, and the key under a
// point of the piano-roll strip. Built once, read-only: any thread.
#pragma once

#include <string>

namespace steploom {

struct PianoKey {
    int note = 0;     // MIDI note number
    std::string name; // "C4", "F#2"; empty for the missing black keys right of E and B
};

// "C-1" .. "G9" for 0..127, "?" otherwise.
std::string NoteName(int note);
// White key i (0..74): C-1 = note 0 .. G9 = note 127. Out of range: an empty key.
const PianoKey& WhiteKey(int index);
// Black key right of white key i (0..73); empty right of E and B.
const PianoKey& BlackKey(int index);

// The piano-roll strip (601 x 62 pixels): white keys 8 pixels wide from x = 0, the first a C;
// black bars from (6 + 8k, 1) to (10 + 8k, 40), none right of E and B.
constexpr int PianoRollWidth = 601;
constexpr int PianoRollHeight = 62;
bool IsBlackKeyPixel(int x, int y);
// The note struck by a press at pixel (x, y) of the strip, one octave above the key drawn
// there (the strip starts at C0); -1 when nothing sounds (far right or the top border).
int PianoRollNote(int x, int y);
// Name of the key struck at (x, y); empty when nothing sounds.
std::string PianoRollKeyName(int x, int y);

} // namespace steploom
