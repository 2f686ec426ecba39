// A headless engine for tests: virtual clock, recorded MIDI words, recorded buffer commands.
#pragma once

#include "engine/Engine.h"
#include "midi/RecordingMidiOut.h"
#include "audio/SoundBuffers.h"
#include "audio/VirtualTimerService.h"

#include <memory>
#include <vector>

namespace steploom::test {

struct EngineRig {
    VirtualTimerService timers;
    RecordingSoundBuffers buffers;
    std::shared_ptr<RecordingMidiOut::Log> log = std::make_shared<RecordingMidiOut::Log>();
    std::unique_ptr<Engine> engine;

    EngineRig() {
        engine = std::make_unique<Engine>(timers, buffers);
        engine->MidiOut.attach(std::make_unique<RecordingMidiOut>(log));
    }

    std::vector<RecordingMidiOut::Entry> midi() { return log->snapshot(); }
    // Runs the clock for `ms`, carrying out the sequencer's requests every millisecond as the
    // window's mailbox timer does.
    void run(int ms) {
        for (int i = 0; i < ms; ++i) {
            timers.advance(1);
            engine->drainMailbox();
        }
    }
    // Words sent at virtual time `ms`.
    std::vector<std::uint32_t> wordsAt(int ms) {
        std::vector<std::uint32_t> out;
        for (const auto& e : log->snapshot())
            if (e.when == ms * NanosPerMs)
                out.push_back(e.reset ? 0xFFFFFFFFu : e.word);
        return out;
    }
};

} // namespace steploom::test
