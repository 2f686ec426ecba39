/*
 * Builds the white-key and black-key tables once, on first use, and maps notes and strip pixels to
 * keys. NoteName, WhiteKey and BlackKey read the tables, or give "?" or an empty key when the
 * index is out of range. PianoRollNote and PianoRollKeyName both go through keyAt. keyAt shifts
 * the press one octave right, tests the black bars first with IsBlackKeyPixel, and otherwise takes
 * the white key under the point.
 */
#include "editor/NoteTables.h"

#include <array>

namespace steploom {

namespace {

constexpr int WhiteCount = 75;
constexpr int BlackCount = 74;
constexpr int Degrees[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr const char* Letters[7] = {"C", "D", "E", "F", "G", "A", "B"};

struct Tables {
    std::array<PianoKey, WhiteCount> white;
    std::array<PianoKey, BlackCount> black;
    Tables() {
        for (int i = 0; i < WhiteCount; ++i) {
            // There are seven white keys per octave: o picks the octave and d the degree. Example
            // i = 30: o = 4, d = 2, note 48 + 4 = 52, name "E3". The last key, i = 74, gives note
            // 127, "G9".
            const int o = i / 7, d = i % 7;
            white[i].note = 12 * o + Degrees[d];
            white[i].name = std::string(Letters[d]) + std::to_string(o - 1);
        }
        for (int i = 0; i < BlackCount; ++i) {
            const int d = i % 7;
            // No black key sits right of E (d = 2) or B (d = 6). Those entries keep an empty name
            // and note 0, which keyAt treats as no key.
            if (d == 2 || d == 6)
                continue;
            black[i].note = white[i].note + 1;
            black[i].name = std::string(Letters[d]) + "#" + std::to_string(i / 7 - 1);
        }
    }
};

const Tables& tables() {
    // The function-local static is built on the first call and then shared, read-only, by every
    // lookup.
    static const Tables t;
    return t;
}

const PianoKey emptyKey{};

// The strip repeats every octave; a press plays the key one octave (56 pixels) further right.
constexpr int OctaveShift = 56;

} // namespace

std::string NoteName(int note) {
    static constexpr const char* Names[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                              "F#", "G",  "G#", "A",  "A#", "B"};
    if (note < 0 || note > 127)
        return "?";
    // For note 60: 60 % 12 = 0 and 60 / 12 - 1 = 4, giving "C4".
    return std::string(Names[note % 12]) + std::to_string(note / 12 - 1);
}

const PianoKey& WhiteKey(int index) {
    return index >= 0 && index < WhiteCount ? tables().white[index] : emptyKey;
}

const PianoKey& BlackKey(int index) {
    return index >= 0 && index < BlackCount ? tables().black[index] : emptyKey;
}

bool IsBlackKeyPixel(int x, int y) {
    if (x < 6 || x >= PianoRollWidth || y < 1 || y >= 40)
        return false;
    const int k = (x - 6) / 8;
    // Only the first 4 of each 8 pixels from x = 6 lie on a bar. For x = 14: k = 1 and the offset
    // is 0, so the pixel is on the bar right of D.
    if ((x - 6) % 8 >= 4 || k >= BlackCount)
        return false;
    const int d = k % 7;
    return d != 2 && d != 6;
}

static const PianoKey* keyAt(int x, int y) {
    const int X = x + OctaveShift;
    if (!IsBlackKeyPixel(X, y)) {
        // Below the top row and left of pixel 600, the press hits white key X / 8. For x = 0: X =
        // 56, white key 7, note 12.
        if (y > 0 && X < 600 && X >= 0)
            return &WhiteKey(X / 8);
        return nullptr;
    }
    const PianoKey& k = BlackKey((X - 6) / 8);
    return k.name.empty() ? nullptr : &k;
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
