/*
 * Checks the engine's lookup tables: MIDI note names, the white and black key rows of the piano,
 * the mapping between typed characters and key codes in both directions, and the General MIDI drum
 * and program names. Input out of range gives "?" for a note name and an empty string for an
 * instrument name.
 */
#include "engine/InstrumentNames.h"
#include "engine/KeyTables.h"

#include <gtest/gtest.h>

using namespace steploom;

// The octave is note / 12 - 1, so 0 is C-1 and 60 is C4; anything outside 0..127 gives "?".
TEST(KeyTables, NoteNames) {
    EXPECT_EQ(NoteName(0), "C-1");
    EXPECT_EQ(NoteName(1), "C#-1");
    EXPECT_EQ(NoteName(60), "C4");
    EXPECT_EQ(NoteName(127), "G9");
    EXPECT_EQ(NoteName(128), "?");
    EXPECT_EQ(NoteName(-1), "?");
}

TEST(KeyTables, WhiteAndBlackKeys) {
    const auto& w = WhiteKeys();
    EXPECT_EQ(w[0].note, 0);
    EXPECT_EQ(w[0].name, "C-1");
    EXPECT_EQ(w[7].note, 12);
    EXPECT_EQ(w[7].name, "C0");
    EXPECT_EQ(w[35].note, 60);
    EXPECT_EQ(w[35].name, "C4");
    EXPECT_EQ(w[74].note, 127);
    EXPECT_EQ(w[74].name, "G9");
    const auto& b = BlackKeys();
    EXPECT_EQ(b[0].note, 1);
    EXPECT_EQ(b[0].name, "C#-1");
    EXPECT_EQ(b[73].note, 126);
    EXPECT_EQ(b[73].name, "F#9");
    // The black row is indexed like the white row, entry i being the key just above white key i;
    // where no black key follows (E and B, e.g. index 2 is E-1 and 72 is E9) the entry stays note
    // 0 with an empty name.
    for (int i : {2, 6, 9, 13, 72}) {
        EXPECT_EQ(b[i].note, 0) << i;
        EXPECT_EQ(b[i].name, "") << i;
    }
    for (int i = 0; i < 74; ++i)
        if (!b[i].name.empty()) {
            EXPECT_EQ(b[i].note, w[i].note + 1);
            EXPECT_EQ(b[i].name, NoteName(b[i].note));
        }
}

TEST(KeyTables, CharToKeyCode) {
    // Only lowercase letters and shifted punctuation map: a letter to its uppercase code, a
    // shifted symbol to the unshifted character on the same key; uppercase letters, digits and
    // unshifted punctuation give 0, while tab and return pass through.
    const std::pair<int, int> cases[] = {
        {'a', 65}, {'z', 90}, {'A', 0}, {'1', 0}, {9, 9}, {13, 13}, {'!', '1'}, {'@', '2'},
        {'#', '3'}, {'$', '4'}, {'%', '5'}, {'^', '6'}, {'&', '7'}, {'*', '8'}, {'(', '9'},
        {')', '0'}, {'~', '`'}, {'_', '-'}, {'+', '='}, {'|', '\\'}, {'{', '['}, {'}', ']'},
        {':', ';'}, {'"', '\''}, {'<', ','}, {'>', '.'}, {'?', '/'}, {';', 0}, {'/', 0}};
    for (auto [c, code] : cases)
        EXPECT_EQ(CharToKeyCode(static_cast<std::int16_t>(c)), code) << c;
}

TEST(KeyTables, KeyCodeToChar) {
    struct Case {
        int key, shift, ch;
    };
    // Any nonzero shift, even -1, gives the lowercase letter or the shifted symbol; space and
    // function keys give 0.
    const Case cases[] = {
        {65, 0, 'A'}, {65, 1, 'a'}, {90, -1, 'z'}, {48, 0, '0'}, {48, 1, ')'}, {49, 1, '!'},
        {50, 1, '@'}, {51, 1, '#'}, {53, 1, '%'}, {54, 1, '^'}, {55, 1, '&'}, {56, 1, '*'},
        {57, 1, '('}, {186, 0, ';'}, {186, 1, ':'}, {187, 1, '+'}, {188, 0, ','}, {189, 1, '_'},
        {190, 1, '>'}, {191, 1, '?'}, {192, 0, '&'}, {192, 1, '~'}, {219, 1, '{'},
        {220, 0, '\\'}, {221, 1, '}'}, {222, 0, '\''}, {222, 1, '"'}, {9, 1, 9}, {13, 0, 13},
        {32, 0, 0}, {112, 0, 0}};
    for (auto c : cases)
        EXPECT_EQ(KeyCodeToChar(static_cast<std::int16_t>(c.key), static_cast<std::int16_t>(c.shift)),
                  c.ch)
            << c.key << "/" << c.shift;
}

TEST(InstrumentNames, DrumAndProgramNames) {
    EXPECT_EQ(DrumName(35), "Acoustic Bass Drum");
    EXPECT_EQ(DrumName(36), "Bass Drum 1");
    EXPECT_EQ(DrumName(69), "Cabasa");
    EXPECT_EQ(DrumName(81), "Open Triangle");
    EXPECT_EQ(DrumName(34), "");
    EXPECT_EQ(ProgramName(0), "Acoustic Grand Piano");
    EXPECT_EQ(ProgramName(17), "Percussive Organ");
    EXPECT_EQ(ProgramName(91), "Pad 4 (choir)");
    EXPECT_EQ(ProgramName(127), "Gunshot");
    EXPECT_EQ(ProgramName(128), "");
}
