// The note texts the piano plays ("O3C O3E O3G "): an "O" with a digit 0..6 sets the octave
// (shifted by the octave option), a letter A..G is a note, "#" or "+" after it raises it and
// "-" lowers it by a semitone, anything else is skipped. Case does not matter. Pure functions:
// any thread.
#pragma once

#include <QString>

#include <vector>

namespace steploom {

struct NoteTextParser {
    // The octave of the last "O" read; it carries over to the next text.
    int octave = 3;

    // MIDI note numbers of `text`: octave x 12 + tone + the letter's semitone + accidental + 24.
    // A note outside 0..127 (a hand-written text with an extreme octave, tone and accidental)
    // is left out rather than sent as a broken message.
    std::vector<int> parse(const QString& text, int octaveShift, int tone);
};

} // namespace steploom
