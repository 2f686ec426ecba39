// Fuzzes the playing of the chords read from the custom chords file (chords.txt): the input is
// the file; the first chord read is played on four keys of the piano with a chord delay, on an
// engine with a virtual clock and recording MIDI, until the chord notes have sounded. The
// engine is made once, and an input without a chord line costs only the read. The reader
// itself, with the notes of every chord, has its own faster target (chords_reader).
#include "engine/Engine.h"
#include "piano/PianoKeyboard.h"
#include "piano/PianoKeys.h"
#include "piano/PianoSounds.h"
#include "midi/RecordingMidiOut.h"
#include "audio/SoundBuffers.h"
#include "audio/VirtualTimerService.h"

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
        // The first chord read is played: every custom chord goes through the same code.
        piano.setChord(BuiltInChordCount);
        for (int p = 1; p <= PianoPositions; p += 12) {
            piano.mousePressed(ButtonOfPosition(p) >= 0 ? ButtonOfPosition(p) : 0);
            timers.advance(5);
            piano.drainChordNotes();
            piano.mouseReleased();
        }
        timers.advance(10000);
        piano.drainChordNotes();
    }
    for (const auto& e : rig.log->snapshot())
        if (!e.reset && ((e.word & 0x80u) == 0 || (e.word & 0x80'8000u) != 0 || e.word > 0xFFFFFFu))
            __builtin_trap();
    return 0;
}
