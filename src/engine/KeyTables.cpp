/*
 * Builds note names and piano-key tables from a pitch-class table and the seven white-key semitone
 * steps, and converts between characters and key codes through fixed switch tables. The white and
 * black key arrays are each built once, on first use, by function-local statics. After that they
 * are only read.
 */
#include "engine/KeyTables.h"

namespace steploom {

namespace {

const char* const PitchNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
constexpr int WhiteSteps[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr char WhiteLetters[7] = {'C', 'D', 'E', 'F', 'G', 'A', 'B'};

// Key i has octave o = i / 7 and degree d = i % 7; the note is 12 * o plus that degree's semitone
// step. Key 0 is note 0, "C-1", and key 74 (o = 10, d = 4) is note 127, "G9", the top MIDI note.
std::array<PianoKey, 75> buildWhite() {
    std::array<PianoKey, 75> keys;
    for (int i = 0; i < 75; ++i) {
        const int o = i / 7, d = i % 7;
        keys[i].note = 12 * o + WhiteSteps[d];
        keys[i].name = std::string(1, WhiteLetters[d]) + std::to_string(o - 1);
    }
    return keys;
}

// Degrees 2 and 6 are skipped, so those entries keep note 0 and an empty name. Entry 73 (o = 10, d
// = 3) is note 126, "F#9", one semitone above its white key.
std::array<PianoKey, 74> buildBlack() {
    std::array<PianoKey, 74> keys;
    for (int i = 0; i < 74; ++i) {
        const int o = i / 7, d = i % 7;
        if (d == 2 || d == 6)
            continue;
        keys[i].note = 12 * o + WhiteSteps[d] + 1;
        keys[i].name = std::string(1, WhiteLetters[d]) + "#" + std::to_string(o - 1);
    }
    return keys;
}

} // namespace

std::string NoteName(int note) {
    if (note < 0 || note > 127)
        return "?";
    // The pitch class comes from note % 12 and the octave number is note / 12 - 1; for example, 60
    // gives "C" and 4, so "C4".
    return std::string(PitchNames[note % 12]) + std::to_string(note / 12 - 1);
}

const std::array<PianoKey, 75>& WhiteKeys() {
    static const std::array<PianoKey, 75> keys = buildWhite();
    return keys;
}

const std::array<PianoKey, 74>& BlackKeys() {
    static const std::array<PianoKey, 74> keys = buildBlack();
    return keys;
}

// Tab and carriage return pass through unchanged, and lower-case letters become their upper-case
// codes. Shifted symbols map to the unshifted character on the same key. Everything else,
// including upper-case letters and digits, gives 0.
std::int16_t CharToKeyCode(std::int16_t c) {
    if (c == 9 || c == 13)
        return c;
    if (c >= 'a' && c <= 'z')
        return static_cast<std::int16_t>(c - 32);
    switch (c) {
    case '!': return '1';
    case '@': return '2';
    // Adding 16 turns '#' (35) into '3' (51), and likewise '$' into '4' and '%' into '5'.
    case '#': case '$': case '%': return static_cast<std::int16_t>(c + 16);
    case '^': return '6';
    case '&': return '7';
    case '*': return '8';
    case '(': return '9';
    case ')': return '0';
    case '~': return '`';
    case '_': return '-';
    case '+': return '=';
    case '|': return '\\';
    case '{': return '[';
    case '}': return ']';
    case ':': return ';';
    case '"': return '\'';
    case '<': return ',';
    case '>': return '.';
    case '?': return '/';
    default: return 0;
    }
}

// Any nonzero shift counts as Shift held. With Shift, a digit gives its symbol from Shifted and a
// letter gives its lower-case character (key + 32). Unknown codes give 0.
std::int16_t KeyCodeToChar(std::int16_t key, std::int16_t shift) {
    const bool s = shift != 0;
    if (key == 9 || key == 13)
        return key;
    if (key >= '0' && key <= '9') {
        if (!s)
            return key;
        static constexpr char Shifted[10] = {')', '!', '@', '#', '$', '%', '^', '&', '*', '('};
        return Shifted[key - '0'];
    }
    if (key >= 'A' && key <= 'Z')
        return s ? static_cast<std::int16_t>(key + 32) : key;
    switch (key) {
    case 186: return s ? ':' : ';';
    case 187: return s ? '+' : '=';
    case 188: return s ? '<' : ',';
    case 189: return s ? '_' : '-';
    case 190: return s ? '>' : '.';
    case 191: return s ? '?' : '/';
    case 192: return s ? '~' : '&';
    case 219: return s ? '{' : '[';
    case 220: return s ? '|' : '\\';
    case 221: return s ? '}' : ']';
    case 222: return s ? '"' : '\'';
    default: return 0;
    }
}

} // namespace steploom
