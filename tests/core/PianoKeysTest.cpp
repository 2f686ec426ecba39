/*
 * Tests for the piano's key layout, its name tables, note text and keyboard: how characters map to
 * keyboard positions in each mode, what each position is named, how note text becomes MIDI note
 * numbers, and which note a virtual key sounds through the test rig.
 */
#include "piano/NoteText.h"
#include "piano/PianoKeys.h"
#include "PianoRig.h"

#include <gtest/gtest.h>

using namespace steploom;
using steploom::test::PianoRig;

// ModeExact keeps letter case apart ('q' is 1, 'Q' is 8), while ModeNoShift folds it ('q' and 'Q'
// both give 8); 'A' and '\\' share position 42.
TEST(PianoKeys, KeyIndexOfFollowsTheModes) {
    struct Case {
        int character, mode, position;
    } cases[] = {
        {'Q', ModeShift, 1},    {'Q', ModeNoShift, 8},  {'q', ModeNoShift, 8},
        {'A', ModeNoShift, 42}, {'\\', ModeNoShift, 42}, {'q', ModeExact, 1},
        {'Q', ModeExact, 8},    {'A', ModeExact, 0},    {'/', ModeNoShift, 49},
        {'/', ModeShift, 22},   {'2', ModeShift, 29},   {'S', ModeShift, 38},
        {'L', ModeShift, 43},   {'\'', ModeShift, 44},  {'"', ModeShift, 44},
        {'.', ModeShift, 21},   {'@', ModeNoShift, 29},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyIndexOf(c.character, c.mode), c.position)
            << char(c.character) << " mode " << c.mode;
    // Only "no position" is checked here, through any value of 0 or below, not one exact result.
    EXPECT_LE(KeyIndexOf('A', ModeShift), 0);
    EXPECT_LE(KeyIndexOf('q', ModeShift), 0); // octave 1 has nothing lower
    // Tab lands on position 7 whatever the mode.
    for (int mode : {ModeExact, ModeNoShift, ModeShift})
        EXPECT_EQ(KeyIndexOf('\t', mode), 7);
}

TEST(PianoKeys, TablesNameEveryPosition) {
    EXPECT_EQ(NoteNameOf(1), QStringLiteral("O1C "));
    EXPECT_EQ(NoteNameOf(29), QStringLiteral("O1C#"));
    EXPECT_EQ(NoteNameOf(49), QStringLiteral("O5C "));
    // Position 49 is the last one named, so 50 has no name.
    EXPECT_TRUE(NoteNameOf(50).isEmpty());
    EXPECT_EQ(ButtonOfPosition(49), -1);
    EXPECT_EQ(BlackKeyLabel(13), QStringLiteral("\\ A"));
    EXPECT_EQ(OctaveRowLabel(27), QStringLiteral("B"));
    EXPECT_EQ(KeyTooltip(0, true), QStringLiteral("Claves")); // drum 75
    EXPECT_TRUE(KeyTooltip(0, false).isEmpty());
}

TEST(NoteText, NotesReachTheExtremesOfOctaveAndTone) {
    NoteTextParser p;
    // Each case pairs an octave shift with a tone shift that pushes the result to 0 or 120.
    EXPECT_EQ(p.parse(QStringLiteral("O3C "), OctaveShift(2), 0), std::vector<int>{60});
    EXPECT_EQ(p.parse(QStringLiteral("O1C "), OctaveShift(0), -12), std::vector<int>{0});
    EXPECT_EQ(p.parse(QStringLiteral("O5C "), OctaveShift(4), 12), std::vector<int>{120});
    // Accidentals, lower case, and the octave carried from the last "O".
    EXPECT_EQ(p.parse(QStringLiteral("o3c# d+ e- f"), 0, 0), (std::vector<int>{61, 63, 63, 65}));
    EXPECT_EQ(p.parse(QStringLiteral("G"), 0, 0), std::vector<int>{67});
    // Beyond the MIDI range nothing is sent.
    EXPECT_TRUE(p.parse(QStringLiteral("O6B#"), 2, 12).empty());
    EXPECT_TRUE(p.parse(QStringLiteral("O0C-"), -2, -12).empty());
}

TEST(PianoKeyboard, KeysOfTheKeyboardPlayTheirPositions) {
    struct Case {
        int vk, shiftState, note; // -1: nothing sounds
    } cases[] = {
        {'Q', 1, 36},                 // Shift+Q: O1C
        {'Q', 0, 48},                 // O2C
        {'A', 0, 68},                 // O3G#
        {PianoRig::Backslash, 0, 68}, // the same key
        {'A', 1, -1},
        {PianoRig::Tab, 0, 47},       // O1B
        {191, 0, 84},                 // "/": the top C
    };
    for (const Case& c : cases) {
        // A new rig for each case keeps earlier presses and their notes out of notesOn.
        PianoRig rig;
        // Shift is pressed first so that it is already held when the key arrives.
        if (c.shiftState & 1)
            rig.press(PianoRig::Shift, 1);
        rig.press(c.vk, c.shiftState);
        const auto on = rig.notesOn();
        if (c.note < 0)
            EXPECT_TRUE(on.empty()) << c.vk;
        else
            EXPECT_EQ(on, std::vector<int>{c.note}) << c.vk;
    }
}
