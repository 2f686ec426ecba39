/*
 * Maps a press on the piano-roll strip to a key. keyAt shifts x one octave right and tests for a
 * black-key bar first; otherwise it picks the white key under the pixel from the key tables.
 */
#include "editor/PianoRoll.h"

#include "engine/KeyTables.h"

namespace steploom {

namespace {
constexpr int BlackCount = 74;
// The strip repeats every octave; a press plays the key one octave (56 pixels) further right.
constexpr int OctaveShift = 56;

const PianoKey* keyAt(int x, int y) {
    const int X = x + OctaveShift;
    if (!IsBlackKeyPixel(X, y)) {
        // For example, x = 0 gives X = 56, which is white key 7. The top row, and X at 600 or
        // beyond, find no key.
        if (y > 0 && X >= 0 && X < 600) return &WhiteKeys()[static_cast<std::size_t>(X / 8)];
        return nullptr;
    }
    const PianoKey& k = BlackKeys()[static_cast<std::size_t>((X - 6) / 8)];
    return k.name.empty() ? nullptr : &k;
}
} // namespace

bool IsBlackKeyPixel(int x, int y) {
    if (x < 6 || x >= PianoRollWidth || y < 1 || y >= 40) return false;
    const int k = (x - 6) / 8;
    if ((x - 6) % 8 >= 4 || k >= BlackCount) return false;
    const int d = k % 7;
    // Slots 2 and 6 of each group of seven have no bar. For example, x = 22 gives slot 2, which is
    // white.
    return d != 2 && d != 6;
}

int PianoRollNote(int x, int y) {
    const PianoKey* k = keyAt(x, y);
    return k ? k->note : -1;
}

std::string PianoRollKeyName(int x, int y) {
    const PianoKey* k = keyAt(x, y);
    return k ? k->name : std::string();
}

} // namespace steploom
