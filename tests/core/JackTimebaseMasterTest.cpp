// What the program publishes as JACK timebase master: frames and the engine's steps turned into
// bar, beat and tick (1920 to a quarter-note beat) at its tempo and beats per bar.
#include "midi/JackTimebaseMaster.h"

#include <jack/types.h>

#include <gtest/gtest.h>

using namespace steploom;

namespace {

TEST(JackTimebaseMaster, FramesBecomeBarBeatAndTickAtTheTempo) {
    struct Row {
        std::int64_t frame;
        double bpm;
        int rate, beatsPerBar;
        int bar, beat, tick;
    } rows[] = {
        {0, 120, 48000, 4, 1, 1, 0},
        {48000 * 2, 120, 48000, 4, 2, 1, 0},        // four beats: bar 2
        {48000 * 2 - 1, 120, 48000, 4, 1, 4, 1919}, // the last frame of bar 1
        {36000, 120, 48000, 4, 1, 2, 960},          // a beat and a half
        {44100 * 3, 100, 44100, 3, 2, 3, 0},        // 5 beats of 3/4
        {44100 * 60, 123, 44100, 4, 31, 4, 0},      // a minute at 123: 123 beats
        {44100 * 60, 123, 44100, 2, 62, 2, 0},
        {22050 * 7 + 11025, 60, 44100, 4, 1, 4, 1440}, // 3.75 beats
    };
    for (const Row& r : rows) {
        const JackBbt b = JackTimebaseMaster::bbtOf(
            JackTimebaseMaster::sixteenthsOfFrame(r.frame, r.bpm, r.rate), r.beatsPerBar);
        EXPECT_EQ(b.bar, r.bar) << r.frame << " at " << r.bpm;
        EXPECT_EQ(b.beat, r.beat) << r.frame << " at " << r.bpm;
        EXPECT_EQ(b.tick, r.tick) << r.frame << " at " << r.bpm;
        EXPECT_DOUBLE_EQ(b.barStartTick, (r.bar - 1) * r.beatsPerBar * 1920.0);
    }
}

TEST(JackTimebaseMaster, PlayingEngineIsCarriedOnBetweenStepsAndPublished) {
    TimebaseFeed::Position p;
    p.playing = true;
    p.sixteenth = 17; // bar 2 beat 1, a sixteenth in
    p.time = 3'000'000'000;
    // 150 BPM: a sixteenth every 100 ms; half a sixteenth after the step, a quarter of a beat
    // plus an eighth of one.
    const double s = JackTimebaseMaster::sixteenthsAt(p, 150, 3'050'000'000);
    EXPECT_DOUBLE_EQ(s, 17.5);
    p.playing = false;
    EXPECT_DOUBLE_EQ(JackTimebaseMaster::sixteenthsAt(p, 150, 9'000'000'000), 17.0);

    jack_position_t pos{};
    pos.valid = JackBBTFrameOffset;
    JackTimebaseMaster::publish(pos, s, 4, 150);
    EXPECT_TRUE(pos.valid & JackPositionBBT);
    EXPECT_FALSE(pos.valid & JackBBTFrameOffset) << "the position is for the cycle's start";
    EXPECT_EQ(pos.bar, 2);
    EXPECT_EQ(pos.beat, 1);
    EXPECT_EQ(pos.tick, 1920 * 3 / 8);
    EXPECT_DOUBLE_EQ(pos.tick_double, 1920 * 3 / 8.0);
    EXPECT_FLOAT_EQ(pos.beats_per_bar, 4);
    EXPECT_FLOAT_EQ(pos.beat_type, 4);
    EXPECT_DOUBLE_EQ(pos.ticks_per_beat, 1920);
    EXPECT_DOUBLE_EQ(pos.beats_per_minute, 150);
    EXPECT_DOUBLE_EQ(pos.bar_start_tick, 4 * 1920);
    // Before the origin (a step not yet reached) stays at bar 1 beat 1.
    JackTimebaseMaster::publish(pos, -3, 3, 90);
    EXPECT_EQ(pos.bar, 1);
    EXPECT_EQ(pos.beat, 1);
    EXPECT_EQ(pos.tick, 0);
}

} // namespace
