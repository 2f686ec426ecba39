// The sequencers on an outside beat grid (a fake source standing for Link, the JACK transport
// or a MIDI clock): steps on the grid's exact moments at a tempo whose step is no whole number
// of milliseconds, Play on the next pattern boundary, relocations played at the matching step
// (and song entry), start and stop by the outside transport, the MIDI clock out on the grid,
// and the fall back to the project's own tempo when the grid goes quiet.
#include "EngineRig.h"
#include "SongFixture.h"

#include "audio/Mixer.h"
#include "audio/SampleClock.h"
#include "engine/Cells.h"
#include "engine/MidiClockOut.h"
#include "song/ModMIDI.h"
#include "song/SongPlayer.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <thread>
#include <vector>

using namespace steploom;
using namespace steploom::test;

namespace {

// Steps every 60 / bpm / 4 s from `origin`, position `base` + n for the n-th step. Keeps what
// it reported (without allocating, as a source on the audio thread must).
class FakeGrid final : public OutsideGrid {
public:
    double bpm = 133;
    Nanos origin = 0;
    std::int64_t base = 0;
    Nanos quietFrom = LLONG_MAX; // no steps from this moment on
    OutsideTransport state = OutsideTransport::Free;
    std::array<OutsideStep, 4096> reported{};
    int reportedCount = 0;

    bool start() override { return true; }
    void stop() override {}
    Nanos timeOf(std::int64_t k) const {
        return origin + static_cast<Nanos>(std::llround(static_cast<double>(k) * 15e9 / bpm));
    }
    int stepsDue(Nanos from, Nanos to, OutsideStep* out, int max) override {
        int count = 0;
        for (; count < max; ++next) {
            const Nanos t = timeOf(next);
            if (t >= to || t >= quietFrom) break;
            if (t < from) continue;
            out[count] = {t, base + next, bpm};
            if (reportedCount < static_cast<int>(reported.size()))
                reported[reportedCount++] = out[count];
            ++count;
        }
        return count;
    }
    OutsideTransport transport() const override { return state; }
    double displayTempo() const override { return bpm; }
    // The next step is at position `position` (a relocation).
    void jumpNextTo(std::int64_t position) { base = position - next; }
    // The position reported at moment `t` (-1: none).
    std::int64_t positionAt(Nanos t) const {
        for (int i = 0; i < reportedCount; ++i)
            if (reported[i].time == t) return reported[i].sixteenth;
        return -1;
    }

private:
    std::int64_t next = 0;
};

// Plays as the window does when the outside transport starts or stops.
struct OutsideListener : EngineListener {
    Engine* engine = nullptr;
    void outsideTransportChanged(bool rolling) override {
        if (rolling)
            engine->transport.playFromOutside();
        else
            engine->transport.stop();
    }
};

struct Hit {
    Nanos when;
    int step; // the pattern step whose cell sounded
};

// A kit hit on every step of the first pattern, its velocity the step number + 1.
struct GridRig : EngineRig {
    FakeGrid grid;
    OutsideListener listener;
    explicit GridRig(int lastStep = 15) {
        engine->setPatternLastStep(lastStep);
        for (int s = 0; s < StepsPerPattern; ++s)
            MakeKitCell(engine->store.KitCells[s][0], 38, s + 1);
        listener.engine = engine.get();
        engine->setListener(&listener);
    }
    std::vector<Hit> hits() {
        std::vector<Hit> out;
        for (const auto& m : midi())
            if (!m.reset && (m.word & 0xFF) == 0x99)
                out.push_back({m.when, static_cast<int>((m.word >> 16) & 0x7F) - 1});
        return out;
    }
};

TEST(OutsideGrid, StepsOnTheGridsExactMomentsFromThePatternBoundary) {
    GridRig rig;
    // 133 BPM: a step of 112.78... ms, which whole milliseconds cannot hold.
    rig.grid.origin = 7'300'001;
    rig.grid.base = 5; // the grid is mid-bar when the program joins
    rig.engine->grid.follow(&rig.grid);
    rig.run(400);
    ASSERT_TRUE(rig.engine->grid.following());
    const Nanos pressed = rig.timers.now();
    rig.engine->transport.play();
    rig.run(4000);

    const auto hits = rig.hits();
    ASSERT_GE(hits.size(), 16u);
    std::int64_t previous = -1;
    for (const Hit& h : hits) {
        const std::int64_t position = rig.grid.positionAt(h.when);
        ASSERT_GE(position, 0) << "a step off the grid at " << h.when;
        EXPECT_EQ(h.step, position % 16) << "at position " << position;
        if (previous >= 0) {
            EXPECT_EQ(position, previous + 1);
        }
        previous = position;
    }
    // The first step waits for the next pattern boundary after Play.
    EXPECT_EQ(rig.grid.positionAt(hits[0].when) % 16, 0);
    EXPECT_GT(hits[0].when, pressed);
    EXPECT_LE(hits[0].when - pressed, 16 * rig.grid.timeOf(1) - 16 * rig.grid.timeOf(0));
}

// A synth note held for two steps lasts two of the grid's steps (133 BPM: 225.6 ms), not two
// of the project's own (120 BPM: 250 ms).
TEST(OutsideGrid, SynthNotesLastTheGridsSteps) {
    GridRig rig;
    ASSERT_EQ(rig.engine->transport.tempo(), 120);
    MakeSynthCell(rig.engine->store.SynthCells[0][2], 2, 60, 100);
    rig.engine->store.SynthCells[0][2].length = 2.0f;
    rig.engine->grid.follow(&rig.grid);
    rig.run(400);
    rig.engine->transport.play();
    rig.run(3000);
    Nanos on = -1, off = -1;
    for (const auto& m : rig.midi()) {
        if (m.reset) continue;
        if ((m.word & 0xFF) == 0x92 && ((m.word >> 16) & 0x7F) != 0 && on < 0) on = m.when;
        else if (on >= 0 && off < 0 &&
                 ((m.word & 0xFF) == 0x82 || ((m.word & 0xFF) == 0x92 && ((m.word >> 16) & 0x7F) == 0)))
            off = m.when;
    }
    ASSERT_GE(on, 0);
    ASSERT_GT(off, on);
    EXPECT_NEAR(static_cast<double>(off - on) / 1e6, 2 * 15000.0 / rig.grid.bpm, 1.0);
}

TEST(OutsideGrid, ARelocationPlaysTheMatchingStepOfThePattern) {
    struct Case {
        int lastStep;          // 15, 11, 7: 4/4, 3/4, 2/4
        std::int64_t jumpTo;   // the grid's position after the jump
        int expectedStep;
    };
    for (const Case c : {Case{15, 16 * 7 + 9, 9}, Case{11, 12 * 5 + 7, 7}, Case{7, 8 * 40 + 3, 3},
                         Case{15, 2, 2}}) {
        GridRig rig(c.lastStep);
        rig.engine->grid.follow(&rig.grid);
        rig.run(50);
        rig.engine->transport.play();
        rig.run(2500);
        const std::size_t before = rig.hits().size();
        ASSERT_GE(before, 3u) << "lastStep " << c.lastStep;
        rig.grid.jumpNextTo(c.jumpTo);
        rig.run(400);
        const auto hits = rig.hits();
        ASSERT_GE(hits.size(), before + 2) << "lastStep " << c.lastStep;
        EXPECT_EQ(hits[before].step, c.expectedStep) << "jump to " << c.jumpTo;
        EXPECT_EQ(hits[before + 1].step, (c.expectedStep + 1) % (c.lastStep + 1));
    }
}

TEST(OutsideGrid, TheOutsideTransportStartsOnItsFirstStepAndStops) {
    GridRig rig;
    rig.grid.state = OutsideTransport::Stopped;
    rig.grid.quietFrom = 0; // a stopped transport reports no steps
    rig.engine->grid.follow(&rig.grid);
    rig.run(300);
    EXPECT_FALSE(rig.engine->transport.playing());

    // The transport rolls from bar 1 half a millisecond from now: its first step sounds,
    // although the window hears of the start only after it.
    rig.grid.state = OutsideTransport::Rolling;
    rig.grid.origin = rig.timers.now() + 500'000;
    rig.grid.quietFrom = LLONG_MAX;
    rig.run(1000);
    EXPECT_TRUE(rig.engine->transport.playing());
    auto hits = rig.hits();
    ASSERT_GE(hits.size(), 8u);
    EXPECT_EQ(hits[0].when, rig.grid.origin);
    for (std::size_t i = 0; i < hits.size(); ++i)
        EXPECT_EQ(hits[i].step, static_cast<int>(i) % 16);

    const Nanos stopped = rig.timers.now();
    rig.grid.state = OutsideTransport::Stopped;
    rig.grid.quietFrom = stopped;
    rig.run(1000);
    EXPECT_FALSE(rig.engine->transport.playing());
    EXPECT_EQ(rig.hits().size(), hits.size());
}

TEST(OutsideGrid, PlaybackFallsBackToItsOwnTempoWhenTheGridGoesQuiet) {
    GridRig rig;
    rig.engine->grid.follow(&rig.grid);
    rig.run(50);
    rig.engine->transport.play();
    rig.run(3000);
    const Nanos quiet = rig.timers.now();
    rig.grid.quietFrom = quiet;
    rig.run(3000);
    EXPECT_FALSE(rig.engine->grid.following());
    std::vector<Nanos> after;
    for (const Hit& h : rig.hits())
        if (h.when >= quiet) after.push_back(h.when);
    // After two and a half quiet outside steps the project's 120 BPM (125 ms steps) takes
    // over with its next tick.
    ASSERT_GE(after.size(), 18u);
    EXPECT_LE(after[0] - quiet, 5 * 15'000'000'000 / 133 / 2 + 125 * NanosPerMs);
    for (std::size_t i = 1; i < after.size(); ++i)
        EXPECT_EQ(after[i] - after[i - 1], 125 * NanosPerMs);
}

TEST(OutsideGrid, MidiClockOutSendsSixClocksAStepOnTheOutsideTempo) {
    GridRig rig;
    MidiClockOut clock{rig.timers, rig.engine->vars, rig.engine->MidiOut};
    clock.followGrid(&rig.engine->grid);
    clock.setExternal(true);
    clock.setEnabled(true);
    rig.engine->grid.follow(&rig.grid);
    rig.run(50);
    rig.engine->transport.play();
    clock.follow();
    rig.run(4000);
    rig.engine->transport.stop();
    clock.follow();

    std::vector<Nanos> clocks;
    for (const auto& m : rig.midi())
        if (!m.reset && m.word == MidiClockOut::ClockWord) clocks.push_back(m.when);
    const auto hits = rig.hits();
    ASSERT_GE(hits.size(), 16u);
    // The clock begins with the pattern's first step, not before.
    ASSERT_GE(clocks.size(), 6 * (hits.size() - 1));
    const double stepNanos = 15e9 / rig.grid.bpm;
    for (std::size_t s = 0; s + 1 < hits.size(); ++s) {
        EXPECT_EQ(clocks[6 * s], hits[s].when) << "step " << s;
        for (int k = 1; k < 6; ++k)
            EXPECT_NEAR(static_cast<double>(clocks[6 * s + k] - hits[s].when),
                        stepNanos * k / 6, 1.0)
                << "step " << s << " clock " << k;
    }
}

TEST(OutsideGrid, ASongRelocationStartsTheMatchingEntry) {
    SongProject p;
    p.song({1, 2, 3});
    // Pattern n's step s: instrument 40 + n, velocity s + 1.
    for (int pattern = 1; pattern <= 3; ++pattern)
        for (int s = 0; s < 16; ++s)
            MakeKitCell(p.engine.store.KitCells[(pattern - 1) * 16 + s][0], 40 + pattern, s + 1);
    auto log = std::make_shared<RecordingMidiOut::Log>();
    p.engine.MidiOut.attach(std::make_unique<RecordingMidiOut>(log));
    ModMIDI midi;
    SongPlayer player(p.engine, midi);
    FakeGrid grid;
    p.engine.grid.follow(&grid);
    p.timers.advance(50);
    ASSERT_TRUE(player.PlaySong(false, 0));
    p.timers.advance(2000); // the song starts on the grid's bar 1 (at 1.8 s)
    const std::size_t before = log->snapshot().size();
    // Bar 2 (the third entry) step 6, and later bar 4: past the end of the looping song, so
    // entry 1 (bar 3 is entry 0 again, as the song loops from entry 0).
    grid.jumpNextTo(2 * 16 + 6);
    p.timers.advance(150);
    const auto hitAfter = [&](std::size_t from) {
        const auto all = log->snapshot();
        for (std::size_t i = from; i < all.size(); ++i)
            if (!all[i].reset && (all[i].word & 0xFF) == 0x99)
                return std::pair<int, int>((all[i].word >> 8) & 0x7F,
                                           static_cast<int>((all[i].word >> 16) & 0x7F) - 1);
        return std::pair<int, int>(-1, -1);
    };
    EXPECT_EQ(hitAfter(before), std::make_pair(43, 6));
    const std::size_t middle = log->snapshot().size();
    grid.jumpNextTo(4 * 16 + 11);
    p.timers.advance(150);
    EXPECT_EQ(hitAfter(middle), std::make_pair(42, 11));
    player.Stop();
}

// The outside transport starts the song where the grid stands: its next step plays the matching
// entry and step, with no bar lost to the next pattern boundary; a Play of the user's still
// waits for the boundary and starts at its entry.
TEST(OutsideGrid, AnOutsideStartJoinsTheSongWhereTheGridStands) {
    for (const bool outside : {true, false}) {
        SCOPED_TRACE(outside ? "outside start" : "the user's Play");
        SongProject p;
        p.song({1, 2, 3});
        for (int pattern = 1; pattern <= 3; ++pattern)
            for (int s = 0; s < 16; ++s)
                MakeKitCell(p.engine.store.KitCells[(pattern - 1) * 16 + s][0], 40 + pattern,
                            s + 1);
        auto log = std::make_shared<RecordingMidiOut::Log>();
        p.engine.MidiOut.attach(std::make_unique<RecordingMidiOut>(log));
        ModMIDI midi;
        SongPlayer player(p.engine, midi);
        FakeGrid grid;
        grid.base = 2 * 16 + 5; // the transport rolls from bar 3, step 6
        p.engine.grid.follow(&grid);
        p.timers.advance(50);
        player.setJoinOutsideStart(outside);
        ASSERT_TRUE(player.PlaySong(false, 0));
        player.setJoinOutsideStart(false);
        const Nanos started = p.timers.now();
        p.timers.advance(2000);
        Nanos first = -1;
        std::pair<int, int> hit{-1, -1};
        for (const auto& m : log->snapshot()) {
            if (!m.reset && (m.word & 0xFF) == 0x99) {
                first = m.when;
                hit = {(m.word >> 8) & 0x7F, static_cast<int>((m.word >> 16) & 0x7F) - 1};
                break;
            }
        }
        const Nanos step = static_cast<Nanos>(15e9 / grid.bpm);
        if (outside) {
            EXPECT_EQ(hit.first, 43); // the third entry
            EXPECT_LE(first - started, step + 1);
        } else {
            EXPECT_EQ(hit, std::make_pair(41, 0)); // the first entry, on the next boundary
            EXPECT_GT(first - started, 5 * step);
        }
        player.Stop();
    }
}

// On the real sample clock, buffers rendered on an audio thread: each step's words carry the
// grid's exact moment (sub-millisecond) and none is late.
TEST(OutsideGrid, OnTheSampleClockStepsCarryTheGridsExactMoments) {
    Mixer audio;
    SampleClock timers(audio);
    auto log = std::make_shared<RecordingMidiOut::Log>();
    FakeGrid grid;
    grid.origin = 1'234'567;
    {
        Engine engine(timers, audio);
        engine.MidiOut.attach(std::make_unique<RecordingMidiOut>(log));
        for (int row = 0; row < StepsPerPattern; ++row)
            MakeKitCell(engine.store.KitCells[row][0], 38, 100);
        timers.attachDriver();
        engine.grid.follow(&grid);
        std::vector<float> out(2 * 256);
        const auto buffer = [&] { std::thread([&] { timers.process(out.data(), 256); }).join(); };
        for (int i = 0; i < 10; ++i)
            buffer();
        engine.transport.play();
        for (int i = 0; i < 700; ++i)
            buffer();
        engine.transport.stop();
        engine.grid.follow(nullptr);
        timers.detachDriver();
    }
    int steps = 0;
    for (const auto& e : log->snapshot()) {
        if (e.reset || (e.word & 0xFF) != 0x99) continue;
        ++steps;
        EXPECT_GE(grid.positionAt(e.when), 0) << "a step off the grid at " << e.when;
    }
    EXPECT_GE(steps, 16);
    EXPECT_EQ(timers.lateEventCount(), 0u);
}

} // namespace
