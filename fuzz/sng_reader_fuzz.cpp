// Fuzzes the piano song file (.sng) reader and the replay of what it reads: the input is the
// file, read with the reader's size cap as the song slot and as the robot melody, and both are
// replayed for a bounded number of clock ticks on an engine with a virtual clock and recording
// MIDI (a Ctrl step on the way). A text may end inside a time mark or a key entry; the replay
// must stay inside it.
#include "engine/Engine.h"
#include "piano/PianoKeyboard.h"
#include "piano/PianoRecorder.h"
#include "piano/SongText.h"
#include "platform/Prompts.h"
#include "platform/RecordingMidiOut.h"
#include "platform/SoundBuffers.h"
#include "platform/VirtualTimerService.h"
#include "song/ModMIDI.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <memory>

using namespace steploom;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir dir;
    if (!dir.isValid()) return 0;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("song1.sng"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    const SongText text = ReadSongText(path);
    if (text.size() > MaxSongFileBytes || static_cast<std::size_t>(text.size()) > size)
        __builtin_trap();

    VirtualTimerService timers;
    RecordingSoundBuffers buffers;
    auto log = std::make_shared<RecordingMidiOut::Log>();
    auto engine = std::make_unique<Engine>(timers, buffers);
    engine->MidiOut.attach(std::make_unique<RecordingMidiOut>(log));
    {
        PianoKeyboard piano(*engine);
        ModMIDI midi;
        ScriptedPrompts prompts;
        PianoRecorder rec(piano, midi, prompts, dir.path());
        piano.setReverb(false);
        // The song slot reads the file itself; the robot gets the same text.
        rec.start();
        if (rec.player(SongKind).text != text) __builtin_trap();
        rec.player(RobotKind).text = text;
        rec.setTempoBar(1000); // no waits: every tick plays a group
        rec.setPlay(true);
        rec.setRobotPlay(true);
        for (int i = 0; i < 200; ++i) {
            rec.tick();
            for (int kind : {SongKind, RobotKind}) {
                const ReplayState& s = rec.player(kind);
                if (s.position < 0 || s.position > s.text.size() + 1) __builtin_trap();
            }
        }
        rec.normalTempo();
        rec.ctrlKey();
        rec.tick();
        rec.StopAll();
    }
    for (const auto& e : log->snapshot())
        if (!e.reset && ((e.word & 0x80u) == 0 || (e.word & 0x80'8000u) != 0 || e.word > 0xFFFFFFu))
            __builtin_trap();
    return 0;
}
