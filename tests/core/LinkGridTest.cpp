// The Link source without a network: the mapping between the sample clock and Link's host
// time, the sixteenths of a timeline, and a lone (never enabled) session read buffer by buffer
// as the clock thread reads it: every sixteenth once, in order, 60 / bpm / 4 s apart, and a
// tempo set from the tempo box followed at once.
#include "audio/FrameTime.h"
#include "audio/Mixer.h"
#include "audio/SampleClock.h"
#include "midi/LinkGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <vector>

using namespace steploom;

TEST(LinkGrid, TimeMapPlacesTheBufferOnLinksClockBothWays) {
    // The buffer starting at 1 s of the sample clock is heard at 5 s on the monotonic clock;
    // Link's raw clock reads 2 s less than the monotonic one.
    const auto map = LinkTimeMap::at(1'000'000'000, 5'000'000'000, -2'000'000'000);
    EXPECT_EQ(map.toLink(1'000'000'000), 3'000'000'000);
    EXPECT_EQ(map.toLink(1'010'000'123), 3'010'000'123);
    EXPECT_EQ(map.toSample(3'010'000'123), 1'010'000'123);
    EXPECT_EQ(map.toSample(map.toLink(987'654'321)), 987'654'321);
}

TEST(LinkGrid, OffsetFilterSmoothsCallbackJitterAndTakesJumps) {
    LinkOffsetFilter f;
    EXPECT_EQ(f.update(7'000'000), 7'000'000); // the first reading is taken as it is
    // Readings jittering by up to +-1 ms around 7 ms: the mapping moves by far less.
    Nanos lo = INT64_MAX, hi = INT64_MIN;
    for (int i = 0; i < 2000; ++i) {
        const Nanos jitter = ((i * 7919) % 2001 - 1000) * 1000;
        const Nanos out = f.update(7'000'000 + jitter);
        if (i > 200) {
            lo = std::min(lo, out);
            hi = std::max(hi, out);
        }
    }
    EXPECT_LE(hi - lo, 40'000); // from +-1 ms of jitter, two frames at 48000 Hz
    EXPECT_NEAR(static_cast<double>(lo + hi) / 2, 7e6, 20'000);
    // An output restarted: the new offset at once.
    EXPECT_EQ(f.update(-50'000'000), -50'000'000);
}

TEST(LinkGrid, SixteenthsOfATimeline) {
    struct Case {
        double bpm, beatAtRef;
        Nanos at;
        std::int64_t first;
    };
    // Reference at 10 s of Link time.
    for (const Case c : {Case{132, 3.3, 10'000'000'000, 14}, Case{132, 3.25, 10'000'000'000, 13},
                         Case{120, 0.0, 10'000'000'001, 1}, Case{133, -1.1, 9'000'000'000, -13}}) {
        const LinkSixteenths s{c.beatAtRef, 10'000'000'000, c.bpm};
        const std::int64_t n = s.firstAtOrAfter(c.at);
        EXPECT_EQ(n, c.first) << c.bpm << " " << c.beatAtRef;
        EXPECT_GE(s.timeOf(n), c.at);
        EXPECT_LT(s.timeOf(n - 1), c.at);
        EXPECT_NEAR(static_cast<double>(s.timeOf(n + 1) - s.timeOf(n)), 15e9 / c.bpm, 1.0);
    }
}

TEST(LinkGrid, ALoneSessionReportsEverySixteenthOnceAndFollowsTheTempoBox) {
    Mixer audio;
    SampleClock clock(audio);
    const int rate = clock.sampleRate();
    // The first 400 buffers lie in the past, so the tempo set after them takes effect about
    // where the reading has come.
    clock.noteBufferHeardAt(monotonicNow() - nanosOfFrames(400 * 256, rate));
    LinkGrid grid(clock, 132, /*needPeers=*/false);
    grid.setQuantum(4);
    std::vector<OutsideStep> steps;
    std::array<OutsideStep, 8> out{};
    std::int64_t frame = 0;
    const auto run = [&](int buffers) {
        for (int b = 0; b < buffers; ++b, frame += 256) {
            const int n = grid.stepsDue(nanosOfFrames(frame, rate),
                                        nanosOfFrames(frame + 256, rate), out.data(), 8);
            steps.insert(steps.end(), out.begin(), out.begin() + n);
        }
    };
    run(400); // 2.3 s
    EXPECT_DOUBLE_EQ(grid.displayTempo(), 132);
    const std::size_t at132 = steps.size();
    grid.setTempo(100);
    run(400);
    EXPECT_DOUBLE_EQ(grid.displayTempo(), 100);

    ASSERT_GE(at132, 18u);
    ASSERT_GE(steps.size(), at132 + 14);
    for (std::size_t i = 1; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].sixteenth, steps[i - 1].sixteenth + 1) << "step " << i;
        // Whole steps at one tempo: 60 / bpm / 4 s apart, to Link's microsecond (the step
        // across the change excepted).
        if (i < at132 || i > at132 + 1) {
            EXPECT_NEAR(static_cast<double>(steps[i].time - steps[i - 1].time),
                        15e9 / (i < at132 ? 132 : 100), 2000.0)
                << "step " << i;
        }
    }
    EXPECT_EQ(grid.peers(), 0);
}
