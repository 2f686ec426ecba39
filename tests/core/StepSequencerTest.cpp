#include "EngineRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace steploom;
using steploom::test::EngineRig;

namespace {

struct ShownPatterns : EngineListener {
    std::vector<int> ranges;
    std::vector<int> cursor;
    void rangePatternReached(int p) override { ranges.push_back(p); }
    void stepCursorRequested(int s) override { cursor.push_back(s); }
};

struct Timed {
    Nanos when;
    std::uint32_t word;
    bool operator==(const Timed&) const = default;
};

std::vector<Timed> timed(EngineRig& rig) {
    std::vector<Timed> out;
    for (const auto& e : rig.midi())
        out.push_back({e.when / NanosPerMs, e.reset ? 0xFFFFFFFFu : e.word});
    return out;
}

} // namespace

TEST(StepSequencer, SynthNotesGetProgramChangeFirstAndReleaseOneStepLater) {
    EngineRig rig;
    Engine& e = *rig.engine;
    for (int s = 0; s < 16; ++s)
        MakeSynthCell(e.store.SynthCells[s][1], 1, 60 + s, 100);
    e.transport.play();
    rig.timers.advance(375);
    const std::uint32_t pc = ProgramChangeWord(1, 17);
    const auto on = [](int n) { return static_cast<std::uint32_t>(SynthNoteOnWord(1, n, 100)); };
    const auto off = [](int n) { return static_cast<std::uint32_t>(SynthNoteOffWord(1, n)); };
    // The first row sounds one period after Play; each release is due with the next step and
    // lands before its note-on, so a repeated key is not cut.
    const std::vector<Timed> expected = {{125, pc}, {125, on(60)}, {250, off(60)}, {250, pc},
                                         {250, on(61)}, {375, off(61)}, {375, pc}, {375, on(62)}};
    EXPECT_EQ(timed(rig), expected);
}

TEST(StepSequencer, KitHitSendsNoteOnAndOffBackToBackAndWavesRestart) {
    EngineRig rig;
    Engine& e = *rig.engine;
    MakeKitCell(e.store.KitCells[0][0], 36, 100);
    e.store.WaveTriggers[0][4] = -1;
    e.store.WaveTriggers[0][5] = -1; // no sample in slot 5: nothing happens
    rig.buffers.loaded[4] = true;
    e.transport.play();
    rig.timers.advance(125);
    EXPECT_EQ(rig.wordsAt(125), (std::vector<std::uint32_t>{6562969u, 9353u}));
    using Op = RecordingSoundBuffers::Op;
    ASSERT_EQ(rig.buffers.log.size(), 3u);
    EXPECT_EQ(rig.buffers.log[0].op, Op::Stop);
    EXPECT_EQ(rig.buffers.log[1].op, Op::Rewind);
    EXPECT_EQ(rig.buffers.log[2].op, Op::Play);
    for (const auto& c : rig.buffers.log) {
        EXPECT_EQ(c.slot, 4);
        EXPECT_EQ(c.when, 125 * NanosPerMs);
    }
}

TEST(StepSequencer, ReleaseDelaysRoundToNearestEven) {
    struct Case {
        int tempo;
        float length;
        int releaseMs;
    };
    for (const Case c : {Case{120, 1.0f, 125}, Case{240, 0.5f, 31}, Case{40, 15.95f, 5981}}) {
        EngineRig rig;
        Engine& e = *rig.engine;
        ASSERT_TRUE(e.transport.setTempo(c.tempo));
        MakeSynthCell(e.store.SynthCells[0][0], 0, 48, 90);
        e.store.SynthCells[0][0].length = c.length;
        e.transport.play();
        const int period = RoundMs(60000.0 / c.tempo / 4);
        rig.timers.advance(period + c.releaseMs);
        e.transport.stop();
        Nanos onAt = -1, offAt = -1;
        for (const auto& m : rig.midi()) {
            if (m.word == static_cast<std::uint32_t>(SynthNoteOnWord(0, 48, 90)) && onAt < 0)
                onAt = m.when;
            if (m.word == static_cast<std::uint32_t>(SynthNoteOffWord(0, 48)) && offAt < 0)
                offAt = m.when;
        }
        EXPECT_EQ(onAt, period * NanosPerMs) << c.tempo;
        EXPECT_EQ(offAt - onAt, c.releaseMs * NanosPerMs) << c.tempo;
    }
}

TEST(StepSequencer, PlayRangesWrapWithinTheirPatterns) {
    struct Case {
        int displayed, length;
        const char* label;
        std::vector<int> shown; // pattern indexes the range moves to
    };
    const Case cases[] = {
        {2, 3, "Play 003-005", {3, 4, 2, 3}},     // patterns 3..5
        {97, 5, "Play 098-100", {98, 99, 97, 98}}, // limited to 98..100
    };
    for (const auto& c : cases) {
        EngineRig rig;
        Engine& e = *rig.engine;
        ShownPatterns shown;
        e.setListener(&shown);
        ASSERT_TRUE(e.setDisplayedPattern(c.displayed));
        ASSERT_TRUE(e.transport.setPlayRangeLength(c.length));
        EXPECT_EQ(e.transport.playRangeLabel(), c.label);
        MakeKitCell(e.store.KitCells[16 * (c.displayed + 1) + 3][0], 40, 1);
        e.transport.play();
        rig.run(125 * 16 * 4);
        EXPECT_EQ(shown.ranges, c.shown);
        // The second pattern of the range really sounded, at its step 3.
        EXPECT_EQ(rig.wordsAt(125 * (16 + 4)).size(), 2u);
        e.transport.stop();
        // The pattern that was playing stays on screen, and the label follows it.
        EXPECT_EQ(e.displayedPattern(), c.shown.back());
        EXPECT_EQ(e.vars.PatternStartRow.load(), 16 * c.shown.back());
    }
}

TEST(StepSequencer, TempoChangeReArmsAtTheNextTick) {
    EngineRig rig;
    Engine& e = *rig.engine;
    for (int s = 0; s < 16; ++s)
        MakeKitCell(e.store.KitCells[s][0], 36, 100);
    e.transport.play();
    rig.timers.advance(200);
    ASSERT_TRUE(e.transport.setTempo(240));
    EXPECT_FLOAT_EQ(e.vars.StepMilliseconds.load(), 62.5f);
    rig.timers.advance(300);
    std::vector<Nanos> ticks;
    for (const auto& m : rig.midi())
        if (m.word == 6562969u)
            ticks.push_back(m.when / NanosPerMs);
    // 125 and 250 keep the old period; from 250 on the steps are 62 ms apart.
    EXPECT_EQ(ticks, (std::vector<Nanos>{125, 250, 312, 374, 436, 498}));
    e.transport.stop();
    EXPECT_EQ(e.vars.StepTimerId.load(), 0u);
    EXPECT_FALSE(rig.timers.hasPending());
}

TEST(StepSequencer, MutesAreReadAtTheTickAndDoNotCutSoundingNotes) {
    EngineRig rig;
    Engine& e = *rig.engine;
    MakeSynthCell(e.store.SynthCells[0][2], 2, 50, 100);
    e.store.SynthCells[0][2].length = 4.0f;
    MakeSynthCell(e.store.SynthCells[1][2], 2, 51, 100);
    MakeKitCell(e.store.KitCells[2][0], 36, 100);
    e.transport.play();
    rig.timers.advance(130); // the first note sounds
    e.mixer.setMute(MuteKind::Synth, 2, true);
    e.mixer.setMute(MuteKind::Kit, 0, true);
    rig.timers.advance(1000);
    bool secondNote = false, kit = false, firstOff = false;
    for (const auto& m : rig.midi()) {
        secondNote |= m.word == static_cast<std::uint32_t>(SynthNoteOnWord(2, 51, 100));
        kit |= m.word == 6562969u;
        firstOff |= m.word == static_cast<std::uint32_t>(SynthNoteOffWord(2, 50)) &&
                    m.when == 625 * NanosPerMs;
    }
    EXPECT_FALSE(secondNote);
    EXPECT_FALSE(kit);
    EXPECT_TRUE(firstOff); // 4 steps after its note-on
}

TEST(StepSequencer, ThreeFourSkipsStepsTwelveToFifteenAndKeepsThem) {
    EngineRig rig;
    Engine& e = *rig.engine;
    for (int s = 0; s < 16; ++s)
        MakeKitCell(e.store.KitCells[s][0], 36 + (s >= 12 ? 1 : 0), 100);
    e.setPatternLastStep(11);
    e.transport.play();
    rig.timers.advance(125 * 24);
    int hits = 0;
    for (const auto& m : rig.midi()) {
        EXPECT_NE(m.word, static_cast<std::uint32_t>(KitNoteOnWord(37, 100)));
        hits += m.word == static_cast<std::uint32_t>(KitNoteOnWord(36, 100));
    }
    EXPECT_EQ(hits, 24);
    e.transport.stop();
    EXPECT_TRUE(IsSet(e.store.KitCells[15][0]));
}

TEST(StepSequencer, SinglePassStopsAfterTheLastStepWithinAPoll) {
    EngineRig rig;
    Engine& e = *rig.engine;
    for (int s = 0; s < 16; ++s)
        MakeKitCell(e.store.KitCells[s][0], 36, 100);
    e.transport.singleLoop();
    ASSERT_TRUE(e.transport.pollActive());
    ASSERT_TRUE(e.transport.playing());
    // The window polls every 100 ms.
    int stoppedAt = -1;
    for (int t = 100; t <= 3000 && stoppedAt < 0; t += 100) {
        rig.timers.advance(100);
        e.transport.poll();
        if (!e.transport.playing())
            stoppedAt = t;
    }
    int hits = 0;
    for (const auto& m : rig.midi())
        hits += m.word == 6562969u;
    EXPECT_EQ(hits, 16);
    EXPECT_GE(stoppedAt, 2000);
    EXPECT_LE(stoppedAt, 2000 + 100);
    EXPECT_TRUE(e.transport.playEnabled());
    EXPECT_FALSE(e.transport.stopEnabled());
}

TEST(StepSequencer, StopWhileStoppedOnlySilences) {
    EngineRig rig;
    Engine& e = *rig.engine;
    e.setDisplayedPattern(4);
    e.transport.stop();
    const auto m = rig.midi();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_TRUE(m[0].reset);
    EXPECT_EQ(e.displayedPattern(), 4);
    EXPECT_TRUE(e.transport.playEnabled());
}

TEST(StepSequencer, CursorFollowsOnlyInWriteModeWithoutThePianoWindow) {
    EngineRig rig;
    Engine& e = *rig.engine;
    ShownPatterns shown;
    e.setListener(&shown);
    e.vars.WriteSynth.store(true);
    e.vars.CursorFollowBeats.store(true);
    e.transport.play();
    rig.run(250);
    e.vars.PianoOpen.store(true);
    rig.run(125);
    EXPECT_EQ(shown.cursor, (std::vector<int>{1, 2}));
}

TEST(Transport, LabelsAndRanges) {
    EngineRig rig;
    Engine& e = *rig.engine;
    EXPECT_EQ(e.transport.tempoLabel(), "Tempo 120");
    EXPECT_EQ(e.transport.playRangeLabel(), "Play 001-001");
    e.setDisplayedPattern(4);
    e.transport.setPlayRangeLength(3);
    EXPECT_EQ(e.transport.playRangeLabel(), "Play 005-007");
    e.transport.setPlayRangeLength(1);
    EXPECT_EQ(e.transport.playRangeLabel(), "Play 005-005");
    EXPECT_FALSE(e.transport.setPlayRangeLength(0));
    EXPECT_FALSE(e.transport.setPlayRangeLength(101));
    e.vars.Modified.store(0);
    EXPECT_FALSE(e.transport.setTempo(39));
    EXPECT_FALSE(e.transport.setTempo(241));
    EXPECT_FALSE(e.modified());
    EXPECT_TRUE(e.transport.setTempo(200));
    EXPECT_EQ(e.transport.tempoLabel(), "Tempo 200");
    EXPECT_FLOAT_EQ(e.vars.StepMilliseconds.load(), 75.0f);
    EXPECT_TRUE(e.modified());
    e.setPatternLastStep(11);
    e.setDisplayedPattern(11);
    EXPECT_EQ(e.vars.PatternEndRow.load(), 176 + 11);
}

// The user moves to an earlier pattern, or picks a shorter beat, while the cursor is further
// on: the tick plays the row it holds, wraps, and playback goes on in the pattern now shown.
TEST(StepSequencer, MovingBackOrShorteningTheBeatWhilePlayingKeepsPlaying) {
    struct Case {
        const char* what;
        int startPattern;
        void (*change)(Engine&);
        int wrapsTo; // first row after the wrap
    };
    const Case cases[] = {
        {"earlier pattern", 2, [](Engine& e) { e.setDisplayedPattern(0); }, 0},
        {"three-four", 0, [](Engine& e) { e.setPatternLastStep(11); }, 0},
        {"two-four", 1, [](Engine& e) { e.setPatternLastStep(7); }, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EngineRig rig;
        Engine& e = *rig.engine;
        MakeKitCell(e.store.KitCells[c.wrapsTo][0], 36, 100);
        e.setDisplayedPattern(c.startPattern);
        e.transport.play();
        rig.run(125 * 13); // rows 0..12 of the pattern played; the cursor stands at step 13
        c.change(e);
        rig.run(125 * 40);
        int hits = 0;
        for (const auto& m : rig.midi())
            hits += m.word == static_cast<std::uint32_t>(KitNoteOnWord(36, 100));
        EXPECT_GE(hits, 3);
        EXPECT_TRUE(e.transport.playing());
        e.transport.stop();
    }
}

// Shift-click or right-click on Play while a pattern plays: the pattern ends its pass, then
// playback stops.
TEST(StepSequencer, PlayOnceWhilePlayingEndsWithThePass) {
    EngineRig rig;
    Engine& e = *rig.engine;
    e.transport.play();
    rig.run(125 * 20); // in the second pass, at step 4
    e.transport.playOnce();
    EXPECT_TRUE(e.transport.pollActive());
    int stoppedAt = -1;
    for (int t = 0; t < 3000 && stoppedAt < 0; t += 100) {
        rig.run(100);
        e.transport.poll();
        if (!e.transport.playing())
            stoppedAt = 125 * 20 + t + 100;
    }
    EXPECT_GE(stoppedAt, 125 * 32);
    EXPECT_LE(stoppedAt, 125 * 32 + 100);
}

// A length read from a damaged file never leaves its note hanging: the release comes at once
// (not a number, zero, negative) or after the longest note (huge); the stored length stays.
TEST(StepSequencer, DamagedNoteLengthsStillReleaseTheNote) {
    struct Case {
        float length;
        int releaseMs; // after the note-on
    };
    const Case cases[] = {{std::nanf(""), 1},     {0.0f, 1},      {-3.0f, 1},
                          {1e30f, cTimer::MaxDelayMs}, {INFINITY, cTimer::MaxDelayMs}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        EngineRig rig;
        Engine& e = *rig.engine;
        MakeSynthCell(e.store.SynthCells[0][1], 1, 60, 100);
        storeWord(e.store.SynthCells[0][1].length, c.length);
        e.transport.playOnce();
        rig.run(8000);
        const auto off = static_cast<std::uint32_t>(SynthNoteOffWord(1, 60));
        EXPECT_EQ(rig.wordsAt(125 + c.releaseMs), std::vector<std::uint32_t>{off});
        const float kept = loadWord(e.store.SynthCells[0][1].length);
        EXPECT_TRUE(std::isnan(c.length) ? std::isnan(kept) : kept == c.length);
    }
}

// A tick that falls inside an edit of the cells (the UI thread stopped between a cell's two
// words) must not pair one edit's note-on with another's note-off: it plays no note pair of
// that row, only its wave triggers, and the next tick plays normally.
TEST(StepSequencer, ATickDuringAnEditPlaysNoHalfWrittenNote) {
    EngineRig rig;
    Engine& e = *rig.engine;
    rig.buffers.loaded[2] = true;
    for (int row : {0, 1}) {
        MakeSynthCell(e.store.SynthCells[row][1], 1, 60, 100);
        MakeKitCell(e.store.KitCells[row][0], 36, 100);
        storeWord<WaveCell>(e.store.WaveTriggers[row][2], -1);
    }
    e.transport.play();
    {
        CellEdit edit; // still open when the first step is due
        storeWord(e.store.SynthCells[0][1].noteOn, SynthNoteOnWord(1, 64, 100));
        rig.run(125);
    }
    EXPECT_TRUE(rig.wordsAt(125).empty());
    EXPECT_EQ(rig.buffers.log.size(), 3u); // stop, rewind, play of the wave track
    EXPECT_EQ(rig.timers.droppedCount(), 2); // the kit and synth notes left out are counted
    rig.run(125);
    EXPECT_EQ(rig.wordsAt(250).size(), 4u); // kit on/off, program change, synth note-on
    EXPECT_EQ(rig.timers.droppedCount(), 2);
    e.transport.stop();
}
