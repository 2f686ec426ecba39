// The JACK transport turned into steps on the sample clock: readings of the transport cycle by
// cycle (as JACK's process thread takes them, a simulated timebase master giving bar, beat and
// tick) go through the follower, onto the clock and through the clock thread's stepper, window
// by window with the clock's look-ahead. Every step must fall on the transport frame of its
// sixteenth (within the rounding of one frame), each sixteenth once, and a relocation must show
// as a jump to the matching sixteenth.
#include "midi/JackTransportGrid.h"
#include "audio/FrameTime.h"
#include "midi/JackClockMapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <ostream>
#include <vector>

using namespace steploom;

namespace {

constexpr int Period = 256;
constexpr int Lookahead = 64;

struct Master {
    double bpm = 120; // beat_type notes a minute
    double beatsPerBar = 4;
    double beatType = 4;
    bool lagging = false; // adds whole ticks cycle by cycle and so falls behind its frames
};

struct Reported {
    OutsideStep step;
    std::int64_t transportFrame; // where the step lies on the transport
};

// A JACK server, its transport and the clock, cycle by cycle.
struct Sim {
    int rate = 44100;
    std::optional<Master> master;
    double ownBpm = 120;
    std::int64_t server = 5'000'000; // the server's frame
    std::int64_t offset = 4'000'000; // server frame minus clock frame
    std::int64_t transport = 0;
    bool rolling = false;
    bool relocated = true;
    // A lagging master's own count.
    int bar = 1, beat = 1;
    double tick = 0;
    JackTransportFollower follower;
    GridStepper stepper;
    std::vector<Reported> steps;
    double lastBpm = 0;

    JackTransportReading read() {
        JackTransportReading r;
        r.rolling = rolling;
        r.serverFrame = server;
        r.transportFrame = transport;
        r.rate = rate;
        if (master) {
            const Master& m = *master;
            r.bbt = true;
            r.bpm = m.bpm;
            r.beatsPerBar = m.beatsPerBar;
            r.beatType = m.beatType;
            r.ticksPerBeat = 1920;
            if (!m.lagging || relocated) {
                const double beats = static_cast<double>(transport) * m.bpm / (60.0 * rate);
                const auto whole = static_cast<std::int64_t>(std::floor(beats));
                bar = static_cast<int>(whole / static_cast<std::int64_t>(m.beatsPerBar)) + 1;
                beat = static_cast<int>(whole % static_cast<std::int64_t>(m.beatsPerBar)) + 1;
                tick = (beats - static_cast<double>(whole)) * 1920;
                if (m.lagging) tick = std::floor(tick);
            }
            r.bar = bar;
            r.beat = beat;
            r.tick = tick;
        }
        return r;
    }

    void cycles(int n) {
        for (int i = 0; i < n; ++i) {
            const JackTransportReading r = read();
            relocated = false;
            const JackGridLine line = follower.follow(r, ownBpm);
            lastBpm = line.bpm;
            const std::int64_t clockStart = server - offset;
            const ClockGridLine onClock = placeOnClock(line, rate, nanosOfFrames(clockStart, rate));
            OutsideStep out[8];
            const int got =
                stepper.stepsDue(onClock, nanosOfFrames(clockStart, rate),
                                 nanosOfFrames(clockStart + Period + Lookahead, rate), out, 8);
            for (int k = 0; k < got; ++k)
                steps.push_back({out[k], transport + frameAt(out[k].time, rate) - clockStart});
            server += Period;
            if (rolling) {
                transport += Period;
                if (master && master->lagging) { // whole ticks a cycle, as simple masters do
                    tick += std::floor(Period * 1920 * master->bpm / (rate * 60.0));
                    while (tick >= 1920) {
                        tick -= 1920;
                        if (++beat > master->beatsPerBar) beat = 1, ++bar;
                    }
                }
            }
        }
    }
    void locate(std::int64_t frame) {
        transport = frame;
        relocated = true;
    }
};

struct Action {
    enum Kind { Run, Start, Stop, Locate, OwnTempo } kind;
    double value = 0; // cycles, frame or tempo
};

struct Case {
    const char* name;
    int rate;
    std::optional<Master> master;
    std::vector<Action> script;
    double quarterBpm;                 // the tempo the steps carry at the end
    std::vector<std::int64_t> jumpsTo; // sixteenths the position jumps to, in order
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Frames of a sixteenth at a quarter-note tempo.
double framesPerSixteenth(int rate, double bpm) {
    return rate * 60.0 / (bpm * 4.0);
}

class GridCases : public ::testing::TestWithParam<Case> {};

TEST_P(GridCases, StepsLieOnTheTransportFramesOfTheirSixteenths) {
    const Case& c = GetParam();
    Sim sim;
    sim.rate = c.rate;
    sim.master = c.master;
    double bpm = c.master ? c.master->bpm * 4 / c.master->beatType : sim.ownBpm;
    // Sixteenth 0 of the transport's current stretch: where the position is a linear function
    // of the frame (a master's tempo from frame 0; the own tempo carried on after a change).
    double originFrame = 0, originSixteenth = 0;
    std::vector<std::int64_t> jumps;
    for (const Action& a : c.script) {
        switch (a.kind) {
        case Action::Run: {
            const std::size_t before = sim.steps.size();
            sim.cycles(static_cast<int>(a.value));
            const double per = framesPerSixteenth(c.rate, bpm);
            for (std::size_t i = before; i < sim.steps.size(); ++i) {
                const Reported& s = sim.steps[i];
                const double expected =
                    originFrame + (static_cast<double>(s.step.sixteenth) - originSixteenth) * per;
                EXPECT_NEAR(static_cast<double>(s.transportFrame), expected, 1.0)
                    << c.name << ": sixteenth " << s.step.sixteenth;
                EXPECT_DOUBLE_EQ(s.step.bpm, bpm) << c.name;
                if (i > 0) {
                    const std::int64_t prev = sim.steps[i - 1].step.sixteenth;
                    EXPECT_GT(s.step.time, sim.steps[i - 1].step.time) << c.name;
                    if (s.step.sixteenth != prev + 1) jumps.push_back(s.step.sixteenth);
                }
            }
            break;
        }
        case Action::Start:
            sim.rolling = true;
            break;
        case Action::Stop:
            sim.rolling = false;
            break;
        case Action::Locate:
            sim.locate(static_cast<std::int64_t>(a.value));
            if (!c.master) originFrame = 0, originSixteenth = 0;
            break;
        case Action::OwnTempo: {
            // The position carries on from the current frame at the new tempo.
            const double per = framesPerSixteenth(c.rate, bpm);
            originSixteenth += (static_cast<double>(sim.transport) - originFrame) / per;
            originFrame = static_cast<double>(sim.transport);
            sim.ownBpm = bpm = a.value;
            break;
        }
        }
    }
    ASSERT_FALSE(sim.steps.empty()) << c.name;
    EXPECT_EQ(sim.steps.front().step.sixteenth, 0) << c.name << ": the start's own step";
    EXPECT_EQ(jumps, c.jumpsTo) << c.name;
    EXPECT_DOUBLE_EQ(sim.lastBpm, c.quarterBpm) << c.name;
}

// Bar 3 beat 2 of 4/4 is 9 beats from the origin; bar 2 of 3/4 is 3 beats; bar 2 of 6/8 is
// six eighths, three quarter notes.
const Case Cases[] = {
    {"150 BPM from bar 1", 44100, Master{150}, {{Action::Start}, {Action::Run, 400}}, 150, {}},
    {"a tempo between frames",
     48000,
     Master{137.3},
     {{Action::Start}, {Action::Run, 600}},
     137.3,
     {}},
    {"a locate to bar 3 beat 2",
     44100,
     Master{120},
     {{Action::Start}, {Action::Run, 100}, {Action::Locate, 9 * 22050}, {Action::Run, 100}},
     120,
     {36}},
    {"3/4 bars, a locate back to bar 2",
     44100,
     Master{100, 3},
     {{Action::Start}, {Action::Run, 500}, {Action::Locate, 3 * 26460}, {Action::Run, 100}},
     100,
     {12}},
    {"6/8 counted in quarter notes",
     44100,
     Master{120, 6, 8},
     {{Action::Start}, {Action::Run, 100}, {Action::Locate, 6 * 22050}, {Action::Run, 200}},
     60,
     {12}},
    {"a master whose ticks lag its frames",
     44100,
     Master{150, 4, 4, true},
     {{Action::Start}, {Action::Run, 1500}},
     150,
     {}},
    {"stop, locate while standing, start again",
     44100,
     Master{120},
     {{Action::Start},
      {Action::Run, 50},
      {Action::Stop},
      {Action::Run, 20},
      {Action::Locate, 16 * 5512 + 2756},
      {Action::Run, 20},
      {Action::Start},
      {Action::Run, 50}},
     120,
     {17}},
    {"no master: frames at the own tempo",
     44100,
     std::nullopt,
     {{Action::Start}, {Action::Run, 100}, {Action::Locate, 44100}, {Action::Run, 100}},
     120,
     {8}},
    {"no master: the own tempo changes while rolling",
     48000,
     std::nullopt,
     {{Action::Start}, {Action::Run, 100}, {Action::OwnTempo, 97.5}, {Action::Run, 300}},
     97.5,
     {}},
};

INSTANTIATE_TEST_SUITE_P(JackTransport, GridCases, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(JackTransportGrid, BarBeatAndTickNameSixteenthsInQuarterNotes) {
    struct Row {
        int bar, beat;
        double tick, beatsPerBar, beatType;
        double sixteenths;
    } rows[] = {
        {1, 1, 0, 4, 4, 0},   {3, 2, 0, 4, 4, 36}, {2, 1, 0, 3, 4, 12},
        {1, 2, 960, 4, 4, 6}, {2, 1, 0, 6, 8, 12}, {1, 3, 0, 2, 2, 16},
    };
    for (const Row& r : rows) {
        JackTransportReading reading;
        reading.bar = r.bar;
        reading.beat = r.beat;
        reading.tick = r.tick;
        reading.beatsPerBar = r.beatsPerBar;
        reading.beatType = r.beatType;
        EXPECT_DOUBLE_EQ(JackTransportFollower::sixteenthsOfBbt(reading), r.sixteenths)
            << r.bar << "|" << r.beat << "|" << r.tick;
    }
}

// The clock thread's side: overlapping windows report a step once; steps the clock has passed
// come once, at the window's start, the latest of them only.
TEST(JackTransportGrid, StepperReportsEachStepOnceAndPassedStepsAtTheWindowStart) {
    ClockGridLine line;
    line.rolling = true;
    line.timeline = 1;
    line.originTime = 1'000'000'000;
    line.originSixteenth = 10;
    line.nanosPerSixteenth = 100'000'000; // 150 BPM
    line.bpm = 150;
    line.startTime = line.originTime;
    GridStepper stepper;
    OutsideStep out[8];
    ASSERT_EQ(stepper.stepsDue(line, 1'000'000'000, 1'150'000'000, out, 8), 2);
    EXPECT_EQ(out[0].sixteenth, 10);
    EXPECT_EQ(out[0].time, 1'000'000'000);
    EXPECT_EQ(out[1].sixteenth, 11);
    EXPECT_EQ(out[1].time, 1'100'000'000);
    EXPECT_EQ(stepper.stepsDue(line, 1'100'000'000, 1'150'000'000, out, 8), 0);
    // The clock comes back after sixteenths 12 to 14 have passed: only 14, at the window start.
    ASSERT_EQ(stepper.stepsDue(line, 1'450'000'000, 1'550'000'000, out, 8), 2);
    EXPECT_EQ(out[0].sixteenth, 14);
    EXPECT_EQ(out[0].time, 1'450'000'000);
    EXPECT_EQ(out[1].sixteenth, 15);
    // A relocation begins a new timeline; a step of it at or before the last reported one is
    // left out rather than sounding twice in a row.
    line.timeline = 2;
    line.originTime = line.startTime = 1'490'000'000;
    line.originSixteenth = 40;
    ASSERT_EQ(stepper.stepsDue(line, 1'480'000'000, 1'700'000'000, out, 8), 2);
    EXPECT_EQ(out[0].sixteenth, 41);
    EXPECT_EQ(out[0].time, 1'590'000'000);
    EXPECT_EQ(out[1].sixteenth, 42);
    // A standing transport gives no steps.
    line.rolling = false;
    EXPECT_EQ(stepper.stepsDue(line, 1'800'000'000, 2'000'000'000, out, 8), 0);
}

} // namespace

// Where JACK's frames fall on the sample clock through the wall clock: single late or early
// readings (a callback that woke late, JACK's own estimate jittering) must not move the grid, a
// slow drift is followed without a jump, and a large move (the other device fell behind) is
// taken at once.
TEST(JackTransportGrid, WallClockPlacementIgnoresOutliersAndNeverJumpsForSmallMoves) {
    constexpr Nanos Base = 7 * NanosPerMs;
    PlacementFilter filter;
    Nanos placed = 0;
    for (int i = 0; i < 200; ++i)
        placed = filter.add(Base + (i % 2 ? 300 : -300));
    EXPECT_NEAR(placed, Base, 300);
    // Outliers of ten milliseconds either way, one cycle in ten.
    for (int i = 0; i < 300; ++i) {
        const Nanos reading = Base + (i % 10 == 3 ? 10 : i % 10 == 7 ? -10 : 0) * NanosPerMs;
        const Nanos before = placed;
        placed = filter.add(reading);
        EXPECT_LE(std::llabs(placed - before), PlacementFilter::MaxSlew);
        EXPECT_NEAR(placed, Base, 400) << "cycle " << i;
    }
    // A move of three milliseconds: followed, a few microseconds a cycle.
    Nanos worstMove = 0;
    for (int i = 0; i < 1000; ++i) {
        const Nanos before = placed;
        placed = filter.add(Base + 3 * NanosPerMs);
        worstMove = std::max<Nanos>(worstMove, std::llabs(placed - before));
    }
    EXPECT_EQ(placed, Base + 3 * NanosPerMs);
    EXPECT_LE(worstMove, PlacementFilter::MaxSlew);
    // The other device fell 150 ms behind: taken in one move once most readings say so.
    int cycles = 0;
    while (placed != Base + 153 * NanosPerMs && cycles < PlacementFilter::Window) {
        placed = filter.add(Base + 153 * NanosPerMs);
        ++cycles;
    }
    EXPECT_EQ(placed, Base + 153 * NanosPerMs);
    EXPECT_LE(cycles, PlacementFilter::Window / 2 + 1);
}
