// "Send MIDI Clock": Start with playback, 6 clocks a step on the step frames and between them,
// Stop on Stop, and a tempo change taken at the next step, as the sequencer takes it.
#include "EngineRig.h"

#include "engine/Cells.h"
#include "engine/MidiClockOut.h"
#include "engine/cTimer.h"
#include "audio/Mixer.h"
#include "audio/SampleClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

using namespace steploom;
using namespace steploom::test;

namespace {

struct ClockRig : EngineRig {
    MidiClockOut clock{timers, engine->vars, engine->MidiOut};
    ClockRig() {
        // A drum on every step shows where the sequencer's steps fall.
        for (int row = 0; row < StepsPerPattern; ++row)
            MakeKitCell(engine->store.KitCells[row][0], 38, 100);
        clock.setExternal(true);
        clock.setEnabled(true);
    }
    void play() {
        engine->transport.play();
        clock.follow(); // as the window does on every transport change
    }
    void stop() {
        engine->transport.stop();
        clock.follow();
    }
    // Moments of the real-time words (0xF8 clock, 0xFA start, 0xFC stop), in send order.
    std::vector<std::pair<std::uint32_t, Nanos>> realTime() {
        std::vector<std::pair<std::uint32_t, Nanos>> out;
        for (const auto& e : midi())
            if (!e.reset && e.word >= 0xF8 && e.word <= 0xFF) out.emplace_back(e.word, e.when);
        return out;
    }
    std::vector<Nanos> stepMoments() {
        std::vector<Nanos> out;
        for (const auto& e : midi())
            if (!e.reset && (e.word & 0xFF) == 0x99) out.push_back(e.when);
        return out;
    }
};

} // namespace

TEST(MidiClockOut, SixClocksPerStepOnTheStepFrames) {
    for (int tempo : {120, 240}) {
        ClockRig rig;
        ASSERT_TRUE(rig.engine->transport.setTempo(tempo));
        const Nanos step = static_cast<Nanos>(RoundMs(15000.0 / tempo)) * NanosPerMs;
        rig.timers.advance(3);
        rig.play();
        rig.run(static_cast<int>(11 * step / NanosPerMs) - 1); // ten whole steps
        rig.stop();
        const auto words = rig.realTime();
        ASSERT_GE(words.size(), 2u);
        EXPECT_EQ(words.front(), std::make_pair(MidiClockOut::StartWord, 3 * NanosPerMs));
        // Ten steps: 60 clocks, the first with the first step, evenly spaced, none late.
        std::vector<Nanos> clocks;
        for (const auto& [word, when] : words)
            if (word == MidiClockOut::ClockWord) clocks.push_back(when);
        ASSERT_EQ(clocks.size(), 60u) << "tempo " << tempo;
        for (std::size_t i = 0; i < clocks.size(); ++i) {
            const Nanos ideal = 3 * NanosPerMs + step + step * static_cast<Nanos>(i) / 6;
            EXPECT_EQ(clocks[i], ideal) << "clock " << i << " at tempo " << tempo;
        }
        // 24 per quarter note: a quarter note is four steps.
        EXPECT_EQ(clocks[24] - clocks[0], 4 * step);
        EXPECT_EQ(words.back().first, MidiClockOut::StopWord);
        EXPECT_GE(words.back().second, clocks.back());
        EXPECT_EQ(words.back().second, rig.timers.now());
        // The clock's first word of every step lands on the sequencer's step.
        const auto steps = rig.stepMoments();
        for (std::size_t s = 0; s < steps.size() && s < 10; ++s)
            EXPECT_EQ(clocks[s * 6], steps[s]);
        // Nothing after Stop.
        rig.run(500);
        EXPECT_EQ(rig.realTime().size(), words.size());
    }
}

TEST(MidiClockOut, TempoChangeTakesEffectAtTheNextStep) {
    ClockRig rig;
    rig.play(); // tempo 120: 125 ms steps
    rig.run(130);
    ASSERT_TRUE(rig.engine->transport.setTempo(240)); // mid-step 1 (125..250)
    rig.run(500);
    rig.stop();
    std::vector<Nanos> clocks;
    for (const auto& [word, when] : rig.realTime())
        if (word == MidiClockOut::ClockWord) clocks.push_back(when);
    ASSERT_GE(clocks.size(), 24u);
    // The step sounding at 130 ms (125..250) keeps its 125 ms; the next one lasts 62 ms.
    EXPECT_EQ(clocks[0], 125 * NanosPerMs);
    EXPECT_EQ(clocks[5], 125 * NanosPerMs + 125 * NanosPerMs * 5 / 6);
    EXPECT_EQ(clocks[6], 250 * NanosPerMs);
    EXPECT_EQ(clocks[7], 250 * NanosPerMs + 62 * NanosPerMs / 6);
    EXPECT_EQ(clocks[12], 312 * NanosPerMs);
    EXPECT_EQ(clocks[18], 374 * NanosPerMs);
    // Still with the sequencer's steps.
    const auto steps = rig.stepMoments();
    ASSERT_GE(steps.size(), 4u);
    for (std::size_t s = 0; s < 4; ++s)
        EXPECT_EQ(clocks[s * 6], steps[s]);
}

TEST(MidiClockOut, OnlyWhenEnabledAndToAnExternalPort) {
    ClockRig rig;
    rig.clock.setEnabled(false);
    rig.play();
    rig.run(300);
    EXPECT_TRUE(rig.realTime().empty());
    // Switched on while playing: Start now, then the clock.
    rig.clock.setEnabled(true);
    rig.run(300);
    ASSERT_FALSE(rig.realTime().empty());
    EXPECT_EQ(rig.realTime().front().first, MidiClockOut::StartWord);
    // The built-in synth is chosen: Stop, and nothing more.
    rig.clock.setExternal(false);
    const auto count = rig.realTime().size();
    EXPECT_EQ(rig.realTime().back().first, MidiClockOut::StopWord);
    rig.run(300);
    rig.stop();
    rig.play();
    rig.run(300);
    EXPECT_EQ(rig.realTime().size(), count);
}

// Live, the window starts the clock a moment after the step timer, and the audio thread may
// render a buffer in between: the clock still keeps to the steps' frames instead of running one
// buffer behind them.
TEST(MidiClockOut, StartedABufferAfterTheStepTimerItKeepsToTheStepGrid) {
    Mixer audio;
    SampleClock timers(audio);
    auto log = std::make_shared<RecordingMidiOut::Log>();
    std::vector<Nanos> clocks, steps;
    {
        Engine engine(timers, audio);
        engine.MidiOut.attach(std::make_unique<RecordingMidiOut>(log));
        MidiClockOut clock(timers, engine.vars, engine.MidiOut);
        for (int row = 0; row < StepsPerPattern; ++row)
            MakeKitCell(engine.store.KitCells[row][0], 38, 100);
        clock.setExternal(true);
        clock.setEnabled(true);
        ASSERT_TRUE(engine.transport.setTempo(240));
        timers.attachDriver();
        std::vector<float> out(2 * 256);
        // One buffer on the audio thread, as a sound card calls back.
        const auto buffer = [&] { std::thread([&] { timers.process(out.data(), 256); }).join(); };
        buffer();
        engine.transport.play();
        buffer();
        clock.follow();
        for (int i = 0; i < 100; ++i)
            buffer();
        engine.transport.stop();
        clock.follow();
        timers.detachDriver();
    }
    for (const auto& e : log->snapshot()) {
        if (!e.reset && e.word == MidiClockOut::ClockWord) clocks.push_back(e.when);
        if (!e.reset && (e.word & 0xFF) == 0x99) steps.push_back(e.when);
    }
    ASSERT_GE(steps.size(), 8u);
    ASSERT_GE(clocks.size(), 6 * steps.size() - 6);
    for (std::size_t s = 0; s + 1 < steps.size(); ++s)
        EXPECT_EQ(clocks[6 * s], steps[s]) << "step " << s;
}
