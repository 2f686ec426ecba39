// Fuzzes the piano song file (.sng) reader and the replay of what it reads: the input is the
// file, read with the reader's size cap as the song slot, and replayed for a bounded number of
// clock ticks on an engine with a virtual clock and recording MIDI (a Ctrl step on the way). A
// text may end inside a time mark or a key entry; the replay must stay inside it. The engine,
// the piano and the recorder are made once; each input is replayed for one pass of its groups
// (at most 200 ticks), so an input costs about as much as it holds. An input of even length is
// replayed as the song, one of odd length as the robot melody: both players walk the text with
// the same code, and one replay per input keeps the campaign fast.
#include "engine/Engine.h"
#include "piano/PianoKeyboard.h"
#include "piano/PianoRecorder.h"
#include "piano/SongText.h"
#include "system/Prompts.h"
#include "midi/RecordingMidiOut.h"
#include "audio/SoundBuffers.h"
#include "audio/VirtualTimerService.h"
#include "song/ModMIDI.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

using namespace steploom;

namespace {

struct Rig {
    QTemporaryDir dir;
    VirtualTimerService timers;
    RecordingSoundBuffers buffers;
    std::shared_ptr<RecordingMidiOut::Log> log = std::make_shared<RecordingMidiOut::Log>();
    Engine engine{timers, buffers};
    PianoKeyboard piano{engine};
    ModMIDI midi;
    ScriptedPrompts prompts;
    PianoRecorder rec{piano, midi, prompts, dir.path()};
    Rig() {
        engine.MidiOut.attach(std::make_unique<RecordingMidiOut>(log));
        piano.setReverb(false);
        rec.start();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Rig rig;
    if (!rig.dir.isValid()) return 0;
    PianoRecorder& rec = rig.rec;
    {
        QFile file(rec.SlotFileName(SongKind, rec.songSlot()));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    // The song slot reads the file itself; the robot gets the same text.
    const SongText text = rec.LoadSlot(SongKind);
    if (text.size() > MaxSongFileBytes || static_cast<std::size_t>(text.size()) > size ||
        text != QByteArray(reinterpret_cast<const char*>(data),
                           static_cast<qsizetype>(std::min<std::size_t>(size, MaxSongFileBytes))))
        __builtin_trap();
    rig.log->clear();
    rec.setTempoBar(1000); // no waits: every tick plays a group
    const int kind = size % 2 == 0 ? SongKind : RobotKind;
    rec.player(kind).text = text;
    if (kind == SongKind)
        rec.setPlay(true);
    else
        rec.setRobotPlay(true);
    const int ticks = std::min<int>(200, static_cast<int>(text.count('|')) + 2);
    for (int i = 0; i < ticks; ++i) {
        rec.tick();
        const ReplayState& s = rec.player(kind);
        if (s.position < 0 || s.position > s.text.size() + 1) __builtin_trap();
    }
    rec.normalTempo();
    rec.ctrlKey();
    rec.tick();
    rec.StopAll();
    rig.timers.advance(1000);
    for (const auto& e : rig.log->snapshot())
        if (!e.reset && ((e.word & 0x80u) == 0 || (e.word & 0x80'8000u) != 0 || e.word > 0xFFFFFFu))
            __builtin_trap();
    return 0;
}
