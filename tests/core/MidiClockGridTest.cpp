// Following a MIDI beat clock: a fake stream of stamped Start, Stop, Continue, Song Position
// Pointer and Timing Clock events goes into the grid as the input threads hand them over, and
// the clock thread's windows ask for the steps, buffer by buffer.
#include "midi/MidiClockGrid.h"

#include "audio/FrameTime.h"
#include "audio/Mixer.h"
#include "audio/SampleClock.h"
#include "midi/ArrivalStamp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace steploom;
using Kind = MidiInputEvent::Kind;

namespace {

constexpr int Rate = 48000;
constexpr int Period = 256;

MidiInputEvent event(Kind kind, Nanos when, int position = 0) {
    MidiInputEvent e;
    e.kind = kind;
    e.when = when;
    e.songPosition = static_cast<std::uint16_t>(position);
    return e;
}

Nanos clockInterval(double bpm) {
    return std::llround(60.0 * NanosPerSecond / (bpm * MidiClockGrid::ClocksPerQuarter));
}

// The clock thread: windows of one period from where the last ended, each reaching one
// look-ahead block beyond the buffer, as a sound output asks.
struct ClockThread {
    explicit ClockThread(MidiClockGrid& g) : grid(g) {}
    MidiClockGrid& grid;
    Nanos bufferStart = 0;
    std::vector<OutsideStep> steps;

    void runUntil(Nanos end) {
        while (bufferStart < end) {
            const Nanos bufferEnd = bufferStart + nanosOfFrames(Period, Rate);
            OutsideStep out[8];
            const int n = grid.stepsDue(bufferStart, bufferEnd + nanosOfFrames(64, Rate), out, 8);
            steps.insert(steps.end(), out, out + n);
            bufferStart = bufferEnd;
        }
    }
};

} // namespace

// Every sixth clock after Start is a step, at that clock's stamp plus the delay, whatever the
// jitter of the stamps; each step once, in order, numbered from 0.
TEST(MidiClockGrid, StepsOnEverySixthClockPlusTheDelayDespiteJitter) {
    const Nanos delay = MidiClockGrid::delayFor(Period, Rate);
    MidiClockGrid grid(delay);
    ASSERT_TRUE(grid.start());
    ClockThread clock(grid);
    std::mt19937 random(7);
    std::uniform_int_distribution<Nanos> jitter(-2'000'000, 2'000'000); // ±2 ms
    const Nanos origin = 10 * NanosPerMs;
    grid.take(event(Kind::Start, origin));
    std::vector<Nanos> stamps;
    for (int k = 0; k < 6 * 40; ++k) {
        const Nanos stamp = origin + 3'000'000 + k * clockInterval(100) + jitter(random);
        stamps.push_back(stamp);
        // Handed over when it arrives: the clock thread has reached about its stamp.
        clock.runUntil(stamp);
        grid.take(event(Kind::Clock, stamp));
    }
    clock.runUntil(stamps.back() + delay + 10 * NanosPerMs);
    ASSERT_EQ(clock.steps.size(), 40u);
    for (std::size_t i = 0; i < clock.steps.size(); ++i) {
        EXPECT_EQ(clock.steps[i].time, stamps[6 * i] + delay) << "step " << i;
        EXPECT_EQ(clock.steps[i].sixteenth, static_cast<std::int64_t>(i));
    }
    EXPECT_EQ(grid.transport(), OutsideTransport::Rolling);
    EXPECT_EQ(grid.lateSteps(), 0u) << "one period plus the look-ahead is always in time";
    EXPECT_NEAR(grid.displayTempo(), 100.0, 0.5);
}

// Start, Stop, Continue and the Song Position Pointer: the sixteenth of each step.
TEST(MidiClockGrid, TransportMessagesSetThePosition) {
    struct Case {
        const char* what;
        // S start, C continue, X stop, c one clock, p<n> pointer to sixteenth n
        std::vector<std::string> script;
        std::vector<std::int64_t> sixteenths;
        OutsideTransport last;
    };
    const Case cases[] = {
        {"clocks without Start only measure the tempo",
         {"c", "c", "c"},
         {},
         OutsideTransport::Free},
        {"Start, two steps, Stop", {"S", "c6", "c6", "X", "c6"}, {0, 1}, OutsideTransport::Stopped},
        {"Stop at a step boundary, Continue goes on",
         {"S", "c6", "c6", "X", "c3", "C", "c6"},
         {0, 1, 2},
         OutsideTransport::Rolling},
        {"Stop inside a step, Continue starts the next sixteenth",
         {"S", "c6", "c2", "X", "C", "c1"},
         {0, 1, 2},
         OutsideTransport::Rolling},
        {"pointer while stopped, then Continue",
         {"p32", "C", "c6", "c6"},
         {32, 33},
         OutsideTransport::Rolling},
        {"pointer while rolling is ignored",
         {"S", "c6", "p32", "c6"},
         {0, 1},
         OutsideTransport::Rolling},
        {"Start after a pointer begins at 0 again",
         {"p32", "S", "c6"},
         {0},
         OutsideTransport::Rolling},
        {"a second Start relocates to 0",
         {"S", "c6", "c6", "X", "S", "c6"},
         {0, 1, 0},
         OutsideTransport::Rolling},
    };
    for (const Case& c : cases) {
        MidiClockGrid grid(0);
        grid.start();
        ClockThread clock(grid);
        Nanos t = 0;
        const Nanos interval = clockInterval(120);
        for (const std::string& s : c.script) {
            t += interval;
            if (s == "S") grid.take(event(Kind::Start, t));
            if (s == "C") grid.take(event(Kind::Continue, t));
            if (s == "X") grid.take(event(Kind::Stop, t));
            if (s[0] == 'p') grid.take(event(Kind::SongPosition, t, std::stoi(s.substr(1))));
            if (s[0] == 'c')
                for (int k = 0; k < (s.size() > 1 ? std::stoi(s.substr(1)) : 1); ++k, t += interval)
                    grid.take(event(Kind::Clock, t));
            clock.runUntil(t + 1);
        }
        std::vector<std::int64_t> got;
        for (const OutsideStep& step : clock.steps)
            got.push_back(step.sixteenth);
        EXPECT_EQ(got, c.sixteenths) << c.what;
        EXPECT_EQ(grid.transport(), c.last) << c.what;
    }
}

// The displayed tempo: the mean of the last 24 clock intervals. Jitter of single clocks averages
// out, a tempo change is followed within a quarter note, and a pause starts the measure afresh.
TEST(MidiClockGrid, DisplayTempoIsSmoothedOverAQuarterNote) {
    MidiClockGrid grid(0);
    grid.start();
    ClockThread clock(grid);
    EXPECT_EQ(grid.displayTempo(), 0.0) << "no tempo before a clock";
    std::mt19937 random(3);
    std::uniform_int_distribution<Nanos> jitter(-1'500'000, 1'500'000);
    Nanos t = 0;
    for (double bpm : {100.0, 173.0}) {
        Nanos exact = t;
        double worstSingle = 0;
        for (int k = 0; k < 48; ++k) {
            exact += clockInterval(bpm);
            const Nanos stamp = exact + jitter(random);
            grid.take(event(Kind::Clock, stamp));
            clock.runUntil(stamp + 1);
            if (k >= 24) {
                EXPECT_NEAR(grid.displayTempo(), bpm, bpm * 0.01) << bpm << " clock " << k;
                worstSingle = std::max(worstSingle, std::fabs(grid.displayTempo() - bpm));
            }
        }
        t = exact;
        std::printf("[ tempo ] %.0f BPM, ±1.5 ms jitter: displayed within %.2f BPM\n", bpm,
                    worstSingle);
    }
    // A pause of more than a second: the next clocks measure the new tempo alone.
    t += 2 * NanosPerSecond;
    for (int k = 0; k < 3; ++k, t += clockInterval(60))
        grid.take(event(Kind::Clock, t));
    clock.runUntil(t);
    EXPECT_NEAR(grid.displayTempo(), 60.0, 0.01);
    grid.stop();
    EXPECT_EQ(grid.displayTempo(), 0.0);
}

// A clock that reaches the grid after its step's time has passed (a stalled input thread):
// the step comes at the earliest moment not yet passed and is counted; nothing is lost or
// reported twice. Events are ignored while the grid does not listen.
TEST(MidiClockGrid, LateStepsComeAtOnceAndAreCounted) {
    MidiClockGrid grid(nanosOfFrames(Period + 64, Rate));
    grid.take(event(Kind::Start, 0)); // not started yet: ignored
    OutsideStep out[4];
    EXPECT_EQ(grid.stepsDue(0, NanosPerMs, out, 4), 0);
    grid.start();
    grid.take(event(Kind::Start, 0));
    grid.take(event(Kind::Clock, NanosPerMs));
    // The clock thread has moved on 100 ms meanwhile.
    const Nanos from = 100 * NanosPerMs, to = 106 * NanosPerMs;
    EXPECT_EQ(grid.stepsDue(50 * NanosPerMs, from, out, 4), 1);
    EXPECT_EQ(out[0].time, 50 * NanosPerMs);
    EXPECT_EQ(grid.lateSteps(), 1u);
    EXPECT_EQ(grid.stepsDue(from, to, out, 4), 0) << "reported once";
    // At most `max` a window; the rest in the next.
    for (int k = 0; k < 18; ++k)
        grid.take(event(Kind::Clock, to + k));
    EXPECT_EQ(grid.stepsDue(to, to + NanosPerSecond, out, 2), 2);
    EXPECT_EQ(grid.stepsDue(to, to + NanosPerSecond, out, 2), 1);
    EXPECT_EQ(out[0].sixteenth, 3);
}

// An ALSA clock placed through the wall clock: a steady sender stays steady on the sample clock
// even when the sound output renders in bursts (four buffers at once, as PulseAudio delivers
// them), and every stamp lies at or after the clock's horizon at arrival, so the grid's delay
// of one period keeps its step in the future. Stamping with the horizon instead would move
// the clocks by up to a burst.
TEST(ArrivalStamp, SteadyArrivalsStaySteadyAndAfterTheHorizonThroughBursts) {
    Mixer audio;
    SampleClock clock(audio);
    ASSERT_TRUE(clock.setSampleRate(Rate));
    const Nanos block = nanosOfFrames(Period, Rate);
    const Nanos burst = 4 * block, latency = 30 * NanosPerMs, origin = NanosPerSecond;
    const Nanos gap = clockInterval(100);
    std::vector<float> out(2 * Period);
    ArrivalStamp stamp;
    Nanos nextBurst = origin, nextClock = origin + 3 * NanosPerMs;
    std::vector<Nanos> stamps;
    Nanos worstHorizonJump = 0, lastHorizon = -1;
    while (stamps.size() < 100) {
        if (nextBurst <= nextClock) {
            for (int j = 0; j < 4; ++j) {
                clock.noteBufferHeardAt(nextBurst + latency + j * block);
                clock.process(out.data(), Period);
            }
            nextBurst += burst;
            continue;
        }
        const Nanos horizon = clock.now();
        const Nanos s = stamp.stamp(clock, nextClock);
        EXPECT_GE(s, horizon) << "clock " << stamps.size();
        if (lastHorizon >= 0) worstHorizonJump = std::max(worstHorizonJump, horizon - lastHorizon);
        lastHorizon = horizon;
        stamps.push_back(s);
        nextClock += gap;
    }
    // Once the first burst has shown the lead, the spacing is the sender's to the frame.
    for (std::size_t k = 8; k < stamps.size(); ++k)
        EXPECT_NEAR(static_cast<double>(stamps[k] - stamps[k - 1]), static_cast<double>(gap),
                    static_cast<double>(nanosOfFrames(1, Rate)))
            << "clock " << k;
    EXPECT_GT(worstHorizonJump, gap + block) << "the horizon itself moves in bursts";
    EXPECT_EQ(stamp.leadFrames() % SampleClock::LookaheadFrames, 0);
}
