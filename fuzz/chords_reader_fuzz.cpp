// Fuzzes the reader of the custom chords file (chords.txt): the input is the file; every chord
// read must be a chord line, and its notes must stay on the piano's keys. Nothing is played, so
// an input costs only the read and the notes; the playing of what is read has its own target
// (chords_play) on the same corpus.
#include "piano/PianoKeys.h"
#include "piano/PianoSounds.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

using namespace steploom;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QStringList chords = ReadCustomChords(text);
    if (chords.size() > MaxCustomChords) __builtin_trap();
    for (const QString& line : chords)
        if (line.size() > MaxChordLineLength || line.size() < ChordMarkerColumn ||
            line[ChordMarkerColumn - 1] != QLatin1Char('C'))
            __builtin_trap();

    // The chord notes stay on the piano's keys: every chord on the keys at both ends of the
    // scale, where a pattern runs past the last key, and on every eighth key between.
    for (qsizetype i = 0; i < chords.size() && i < 8; ++i)
        for (std::size_t k = 0; k < ChordScale.size(); ++k) {
            if (k > 2 && k + 12 < ChordScale.size() && k % 8 != 0) continue;
            for (const ChordNote& n : ChordNotes(BuiltInChordCount + static_cast<int>(i), chords[i],
                                                 static_cast<unsigned char>(ChordScale[k])))
                if (n.character != 0 && IndexIn(ChordScale, n.character) == 0) __builtin_trap();
        }
    return 0;
}
