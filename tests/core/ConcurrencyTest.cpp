// Edits from the UI thread while the sequencer plays on a live output's audio thread (the null
// output, paced in real time, driving the sample clock). Run under ThreadSanitizer this proves
// the shared words are free of data races; in any build it checks that every note that was
// started is also ended, however the edits fall between a cell's two words.
#include "engine/Engine.h"
#include "audio/Mixer.h"
#include "audio/NullAudioOutput.h"
#include "midi/RecordingMidiOut.h"
#include "audio/SampleClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

using namespace steploom;

namespace {

struct CountingListener : EngineListener {
    int ranges = 0;
    void rangePatternReached(int) override { ranges++; }
};

// Notes still sounding after the log, in the order the words sound: a note-on starts a note,
// a note-off of the same channel and key ends one, a reset ends all.
int notesLeftSounding(std::vector<RecordingMidiOut::Entry> log) {
    std::stable_sort(log.begin(), log.end(),
                     [](const auto& a, const auto& b) { return a.when < b.when; });
    std::array<std::array<int, 128>, 16> on{};
    for (const auto& e : log) {
        if (e.reset) {
            on = {};
            continue;
        }
        const int status = e.word & 0xF0, channel = e.word & 0x0F, key = (e.word >> 8) & 0x7F;
        const int velocity = (e.word >> 16) & 0x7F;
        if (status == 0x90 && velocity > 0)
            ++on[channel][key];
        else if ((status == 0x80 || status == 0x90) && on[channel][key] > 0)
            --on[channel][key];
    }
    int left = 0;
    for (const auto& channel : on)
        for (int n : channel)
            left += n;
    return left;
}

} // namespace

TEST(Concurrency, EditingCellsMutesAndTempoWhileThePatternPlaysLive) {
    Mixer audio;
    SampleClock clock(audio);
    NullAudioOutput output(128);
    auto log = std::make_shared<RecordingMidiOut::Log>();
    CountingListener listener;
    {
        Engine engine(clock, audio);
        engine.setListener(&listener);
        engine.MidiOut.attach(std::make_unique<RecordingMidiOut>(log));
        ASSERT_TRUE(output.start(clock));
        engine.transport.setTempo(240);
        engine.transport.setPlayRangeLength(2);
        engine.setPatternLastStep(7);
        engine.transport.play();

        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        int i = 0;
        while (std::chrono::steady_clock::now() < end) {
            const int row = i % 32, t = i % 8;
            MakeKitCell(engine.store.KitCells[row][t], 35 + i % 40, 1 + i % 127);
            MakeSynthCell(engine.store.SynthCells[row][t], t, i % 128, 100);
            storeWord(engine.store.SynthCells[row][t].length, 0.25f + (i % 4));
            storeWord(engine.store.WaveTriggers[row][t], static_cast<WaveCell>(i % 2 ? -1 : 0));
            engine.mixer.setMute(static_cast<MuteKind>(i % 3), t, i % 5 == 0);
            engine.mixer.setSynthProgram(t, i % 128);
            engine.mixer.setKitVolume(t, i % 128);
            if (i % 50 == 0)
                engine.transport.setTempo(200 + i % 40);
            if (i % 200 == 0) // swap the device under the senders
                engine.MidiOut.attach(std::make_unique<RecordingMidiOut>(log));
            if (i % 25 == 0)
                engine.drainMailbox();
            ++i;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        engine.transport.stop();
        EXPECT_FALSE(engine.transport.playing());
        // The releases still pending sound their note-offs (the longest note is 4 steps).
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        engine.drainMailbox();
        // The engine goes while the clock still runs: its events are cancelled first.
    }
    output.stop();
    EXPECT_GT(log->snapshot().size(), 20u);
    EXPECT_GT(listener.ranges, 0);
    EXPECT_EQ(notesLeftSounding(log->snapshot()), 0);
    EXPECT_EQ(clock.lateEventCount(), 0u);
    EXPECT_EQ(clock.droppedEventCount(), 0u);
}

// Engines made and destroyed while a live output keeps the clock running, each destroyed at a
// different moment of its playback, with tempo changes that make the step tick re-arm itself:
// every timer event the engine owns is gone when its destructor returns. (Run under the
// address sanitizer, a callback into a destroyed engine is a use after free.)
TEST(Concurrency, EnginesDestroyedWhileTheClockRunsLeaveNoEventBehind) {
    Mixer audio;
    SampleClock clock(audio);
    NullAudioOutput output(64);
    ASSERT_TRUE(output.start(clock));
    auto log = std::make_shared<RecordingMidiOut::Log>();
    for (int trial = 0; trial < 24; ++trial) {
        auto engine = std::make_unique<Engine>(clock, audio);
        engine->MidiOut.attach(std::make_unique<RecordingMidiOut>(log));
        for (int row = 0; row < StepsPerPattern; ++row) {
            MakeKitCell(engine->store.KitCells[row][row % Tracks], 36, 100);
            MakeSynthCell(engine->store.SynthCells[row][row % Tracks], row % Tracks, 60, 100);
            storeWord(engine->store.SynthCells[row][row % Tracks].length, 3.0f);
        }
        engine->transport.setTempo(300);
        engine->transport.play();
        for (int i = 0; i < trial % 6; ++i) {
            std::this_thread::sleep_for(std::chrono::microseconds(3100 + 700 * trial));
            engine->transport.setTempo(300 - 10 * ((i + trial) % 5));
        }
        engine.reset();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    output.stop();
    EXPECT_EQ(clock.lateEventCount(), 0u);
    EXPECT_EQ(clock.droppedEventCount(), 0u);
}
