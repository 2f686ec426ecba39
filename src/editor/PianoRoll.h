// The piano-roll strip of the main window (PicKeys, 601 x 62 pixels): white keys 8 pixels wide
// from x = 0, the first a C; black bars from (6 + 8k, 1) to (10 + 8k, 40), none right of E and
// B. Turns a press position into the key struck. Pure functions: any thread.
#pragma once

#include <string>

namespace steploom {

constexpr int PianoRollWidth = 601;
constexpr int PianoRollHeight = 62;

// Whether pixel (x, y) of the strip belongs to a black key.
bool IsBlackKeyPixel(int x, int y);
// The note struck by a press at pixel (x, y), one octave above the key drawn there (the strip's
// first key plays C0); -1 when nothing sounds (far right or the top border).
int PianoRollNote(int x, int y);
// Name of the key struck at (x, y); empty when nothing sounds.
std::string PianoRollKeyName(int x, int y);

} // namespace steploom
