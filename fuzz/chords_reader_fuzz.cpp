// Fuzzes the reader of the custom chords file (chords.txt) and the chords it yields: the input
// is the file; the notes of every chord read are checked on every key, and the first two chords
// are played on four keys of the piano with a chord delay, on an engine with a virtual clock and
// recording MIDI, until the chord notes have sounded. The engine is made once: an input without
// a chord line (most of them) costs only the read, so the fuzzer spends its time on the reader
// and on inputs that play.
#include "engine/Engine.h"
#include "piano/PianoKeyboard.h"
#include "piano/PianoKeys.h"
#include "piano/PianoSounds.h"
#include "platform/RecordingMidiOut.h"
#include "platform/SoundBuffers.h"
#include "platform/VirtualTimerService.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <memory>

using namespace steploom;

namespace {

struct Rig {
    VirtualTimerService timers;
    RecordingSoundBuffers buffers;
    std::shared_ptr<RecordingMidiOut::Log> log = std::make_shared<RecordingMidiOut::Log>();
    Engine engine{timers, buffers};
    Rig() { engine.MidiOut.attach(std::make_unique<RecordingMidiOut>(log)); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QStringList chords = ReadCustomChords(text);
    if (chords.size() > MaxCustomChords) __builtin_trap();
    for (const QString& line : chords)
        if (line.size() > MaxChordLineLength || line.size() < ChordMarkerColumn ||
            line[ChordMarkerColumn - 1] != QLatin1Char('C'))
            __builtin_trap();

    // The chord notes of every key stay on the piano's keys.
    for (qsizetype i = 0; i < chords.size() && i < 8; ++i)
        for (char key : ChordScale)
            for (const ChordNote& n : ChordNotes(BuiltInChordCount + static_cast<int>(i), chords[i],
                                                 static_cast<unsigned char>(key)))
                if (n.character != 0 && IndexIn(ChordScale, n.character) == 0) __builtin_trap();

    if (chords.isEmpty()) return 0;

    // Played with a delay: no crash, and every word is a well-formed short message.
    static Rig rig;
    VirtualTimerService& timers = rig.timers;
    rig.log->clear();
    {
        PianoKeyboard piano(rig.engine);
        piano.setCustomChords(chords);
        piano.setChordDelay(1);
        piano.setReverb(false);
        const int items = std::min<int>(piano.chordCount(), BuiltInChordCount + 2);
        for (int item = BuiltInChordCount; item < items; ++item) {
            piano.setChord(item);
            for (int p = 1; p <= PianoPositions; p += 12) {
                piano.mousePressed(ButtonOfPosition(p) >= 0 ? ButtonOfPosition(p) : 0);
                timers.advance(5);
                piano.drainChordNotes();
                piano.mouseReleased();
            }
        }
        timers.advance(10000);
        piano.drainChordNotes();
    }
    for (const auto& e : rig.log->snapshot())
        if (!e.reset && ((e.word & 0x80u) == 0 || (e.word & 0x80'8000u) != 0 || e.word > 0xFFFFFFu))
            __builtin_trap();
    return 0;
}
