/*
 * Turns note text into MIDI note numbers, keeping the octave of the last "O" in the parser between
 * calls. Reads past the end return 0, so a trailing "O" or letter takes no digit or accidental.
 */
#include "piano/NoteText.h"

namespace steploom {

std::vector<int> NoteTextParser::parse(const QString& text, int octaveShift, int tone) {
    static constexpr int LetterOffset[7] = {9, 11, 0, 2, 4, 5, 7}; // A..G
    std::vector<int> notes;
    const QString upper = text.toUpper();
    const auto at = [&](qsizetype i) { return i < upper.size() ? upper[i].unicode() : 0; };
    for (qsizetype i = 0; i < upper.size(); ++i) {
        const char16_t c = upper[i].unicode();
        if (c == u'O' && at(i + 1) >= u'0' && at(i + 1) <= u'6') {
            octave = (at(i + 1) - u'0') + octaveShift;
            ++i;
        } else if (c >= u'A' && c <= u'G') {
            int accidental = 0;
            const char16_t next = at(i + 1);
            if (next == u'#' || next == u'+')
                accidental = 1;
            else if (next == u'-')
                accidental = -1;
            if (accidental != 0)
                ++i;
            // With octave 3, shift 0 and tone 0, "A#" gives 3*12 + 0 + 9 + 1 + 24 = 70 and "C"
            // gives 60.
            const int note = octave * 12 + tone + LetterOffset[c - u'A'] + accidental + 24;
            if (note >= 0 && note <= 127)
                notes.push_back(note);
        }
    }
    return notes;
}

} // namespace steploom
