// The JACK transport with peers no one here wrote, through a private JACK server (dummy
// driver, 44100 Hz, 256-frame periods):
// - jack_transport becomes timebase master, sets 150 BPM, plays, relocates and stops; the
//   program's transport reader (in the JACK sound output's cycle, driving the sample clock)
//   reports its steps on the clock thread. Each step is checked against the transport frame a
//   separate JACK client of the test saw in the same cycle: 60/150/4 s apart, on the frame of
//   its sixteenth, a jump to the matching sixteenth at the relocation, nothing after the stop.
// - The program as timebase master (tempo 123, 4/4, playing) while jack_transport rolls the
//   transport: jack_showtime and the test's client read its bar, beat, tick and tempo.
// Skipped with the reason when jackd or the tools are missing or the server does not start.
#include "audio/AudioOutput.h"
#include "audio/DeviceTiming.h"
#include "audio/FrameTime.h"
#include "audio/JackAudioOutput.h"
#include "audio/Mixer.h"
#include "audio/SampleClock.h"
#include "midi/JackTimebaseMaster.h"
#include "midi/JackTransportGrid.h"

#include "PrivateJack.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>

#include <jack/jack.h>
#include <jack/transport.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

using namespace steploom;
using steploom::test::waitFor;

namespace {

constexpr int Rate = 44100;
constexpr int Period = 256;

void pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Calls the grid on the clock thread as the sequencer does at each buffer (the tap runs inside
// the clock's process(), before the frames it is given count as rendered) and keeps the steps.
struct StepTap final : MixTap {
    StepTap(SampleClock& c, OutsideGrid& g) : clock(c), grid(g) {}
    void tapped(const float*, int frames) override {
        const std::int64_t start = clock.position();
        OutsideStep out[8];
        const int got = grid.stepsDue(
            nanosOfFrames(start, Rate),
            nanosOfFrames(start + frames + SampleClock::LookaheadFrames, Rate), out, 8);
        for (int i = 0; i < got; ++i) {
            const int at = count.load(std::memory_order_relaxed);
            if (at == static_cast<int>(steps.size())) break;
            steps[static_cast<std::size_t>(at)] = out[i];
            count.store(at + 1, std::memory_order_release);
        }
    }
    SampleClock& clock;
    OutsideGrid& grid;
    std::array<OutsideStep, 4096> steps{};
    std::atomic<int> count{0};
};

// A JACK client of the test that writes down the transport of every cycle.
struct TransportMonitor {
    struct Cycle {
        std::int64_t serverFrame;
        std::int64_t transportFrame;
        bool rolling;
        bool bbt;
        int bar, beat;
        double tick, bpm, beatsPerBar;
    };
    jack_client_t* client = nullptr;
    std::vector<Cycle> cycles = std::vector<Cycle>(40000);
    std::atomic<int> count{0};
    FrameCounter64 frames;

    bool open() {
        jack_status_t status{};
        client = jack_client_open("transport monitor", JackNoStartServer, &status);
        if (!client) return false;
        jack_set_process_callback(client, &TransportMonitor::process, this);
        return jack_activate(client) == 0;
    }
    ~TransportMonitor() {
        if (client) jack_client_close(client);
    }
    static int process(jack_nframes_t, void* self) {
        auto* m = static_cast<TransportMonitor*>(self);
        jack_position_t pos{};
        const jack_transport_state_t state = jack_transport_query(m->client, &pos);
        const int at = m->count.load(std::memory_order_relaxed);
        if (at == static_cast<int>(m->cycles.size())) return 0;
        const double tick = (pos.valid & JackTickDouble) ? pos.tick_double : pos.tick;
        m->cycles[static_cast<std::size_t>(at)] = {
            m->frames.update(jack_last_frame_time(m->client)),
            pos.frame,
            state == JackTransportRolling,
            (pos.valid & JackPositionBBT) != 0,
            pos.bar,
            pos.beat,
            tick,
            pos.beats_per_minute,
            pos.beats_per_bar};
        m->count.store(at + 1, std::memory_order_release);
        return 0;
    }
    // The cycle whose frames hold server frame `f`, or nullptr.
    const Cycle* at(std::int64_t f) const {
        const int n = count.load(std::memory_order_acquire);
        for (int i = n - 1; i >= 0; --i) {
            const Cycle& c = cycles[static_cast<std::size_t>(i)];
            if (c.serverFrame <= f) return f < c.serverFrame + Period ? &c : nullptr;
        }
        return nullptr;
    }
    // Whether the transport jumped at the start of this cycle.
    bool jumped(const Cycle* c) const {
        if (c == &cycles[0]) return true;
        const Cycle& prev = *(c - 1);
        return c->transportFrame - prev.transportFrame !=
               (prev.rolling ? c->serverFrame - prev.serverFrame : 0);
    }
};

class JackTransport : public test::PrivateJackTest {
protected:
    void SetUp() override {
        startServer({"jack_transport", "jack_showtime", "stdbuf"}, Rate, Period);
        if (IsSkipped()) return;
        ASSERT_TRUE(output.start(clock)) << output.failure();
        ASSERT_TRUE(monitor.open()) << "the test's own JACK client did not open";
    }
    void TearDown() override {
        output.stop();
        PrivateJackTest::TearDown();
    }
    // Starts jack_transport, reading its commands from the test.
    void startTransportTool() {
        transportTool.setProcessChannelMode(QProcess::MergedChannels);
        ASSERT_TRUE(startHelper(transportTool, "jack_transport", {}));
        pause(500);
    }
    void say(const char* command) {
        transportTool.write(command);
        transportTool.write("\n");
        transportTool.waitForBytesWritten(1000);
    }

    Mixer audio;
    SampleClock clock{audio};
    JackAudioOutput output;
    TransportMonitor monitor;
    QProcess transportTool, showtime;
};

} // namespace

// Where the transport is read and where the sound plays:
// - in the JACK sound output's own cycle;
// - by a JACK client of the reader's own, beside the JACK sound output: it runs in the same
//   cycles but in an order of the server's choosing, so a start or relocation can reach the
//   clock a cycle after the clock rendered that cycle, and the first step of a stretch comes
//   at most a period late (at the start of the window that sees it);
// - by a client of its own while the sound plays on another device (here the null output,
//   paced by the monotonic clock): the grid reaches the sample clock through the wall clock.
// Every other step lies on its frame all the same.
enum class Reader { InOutputCycle, OwnClient, SoundElsewhere };

class JackTransportFollow : public JackTransport, public ::testing::WithParamInterface<Reader> {};

TEST_P(JackTransportFollow, FollowsStartTempoRelocationAndStopOfJackTransport) {
    const Reader reader = GetParam();
    const bool inOutputCycle = reader == Reader::InOutputCycle;
    Mixer elsewhereAudio;
    SampleClock elsewhere(elsewhereAudio);
    std::unique_ptr<AudioOutput> nullOutput;
    if (reader == Reader::SoundElsewhere) {
        nullOutput = makeAudioOutput("null", Period);
        ASSERT_TRUE(nullOutput && nullOutput->start(elsewhere));
    }
    SampleClock& clock = reader == Reader::SoundElsewhere ? elsewhere : this->clock;
    JackTransportGrid grid(clock, inOutputCycle ? &output : nullptr);
    ASSERT_TRUE(grid.start()) << grid.failure();
    StepTap tap(clock, grid);
    ASSERT_TRUE(clock.attachTap(&tap));
    startTransportTool();
    EXPECT_EQ(grid.transport(), OutsideTransport::Stopped);

    say("master");
    say("tempo 150");
    pause(300);
    say("play");
    EXPECT_TRUE(waitFor([&] { return grid.transport() == OutsideTransport::Rolling; }, 2000));
    pause(3000);
    const double rollingTempo = grid.displayTempo();
    say("stop");
    EXPECT_TRUE(waitFor([&] { return grid.transport() == OutsideTransport::Stopped; }, 2000));
    pause(300);
    const int atStop = tap.count.load();
    pause(700);
    const int whileStopped = tap.count.load() - atStop;
    // jack_transport (JACK 1.9.21) hangs in its timebase callback when the transport is
    // relocated while rolling, and the server's graph stalls with it: it is relocated while
    // it stands, and the jump shows when it plays on.
    say("locate 441000"); // 10 s: sixteenth 100 at 150 BPM
    pause(300);
    say("play");
    EXPECT_TRUE(waitFor([&] { return grid.transport() == OutsideTransport::Rolling; }, 2000));
    pause(1500);
    say("stop");
    EXPECT_TRUE(waitFor([&] { return grid.transport() == OutsideTransport::Stopped; }, 2000));
    say("quit");
    clock.detachTap();
    grid.stop();

    EXPECT_DOUBLE_EQ(rollingTempo, 150);
    EXPECT_EQ(whileStopped, 0) << "steps while the transport stood";
    const int n = tap.count.load();
    ASSERT_GT(atStop, 20) << "too few steps while jack_transport played";
    const std::int64_t offset = this->clock.deviceFrameOffset();
    // The server frame a step of the sample clock falls on: exact beside the JACK output;
    // through the wall clock for the sound elsewhere, as the program's JACK MIDI port does.
    const Nanos jackMinusMonotonic = static_cast<Nanos>(jack_get_time()) * 1000 - monotonicNow();
    const std::int64_t lastServerFrame =
        monitor.cycles[static_cast<std::size_t>(monitor.count.load() - 1)].serverFrame;
    const auto serverFrameOf = [&](std::int64_t frame) -> std::int64_t {
        if (reader != Reader::SoundElsewhere) return frame + offset;
        const Nanos wall = clock.wallTimeOfFrame(frame) + jackMinusMonotonic;
        return unwrapNear(
            lastServerFrame,
            jack_time_to_frames(monitor.client, static_cast<jack_time_t>(wall / 1000)));
    };
    const double framesPerSixteenth = Rate * 60.0 / (150 * 4);
    // One tick of jack_transport's bar/beat/tick (1920 a beat) in frames: the finest position
    // it states, so the finest a follower can anchor on.
    const double tick = Rate * 60.0 / (150 * 1920.0);
    int spaced = 0, jumps = 0, checked = 0;
    double worstSpacing = 0, worstPlace = 0, worstFirst = 0;
    std::int64_t jumpedTo = -1;
    bool lastWasFirst = false;
    for (int i = 0; i < n; ++i) {
        const OutsideStep& s = tap.steps[static_cast<std::size_t>(i)];
        const std::int64_t frame = frameAt(s.time, Rate);
        EXPECT_DOUBLE_EQ(s.bpm, 150) << "step " << i;
        bool first = i == 0;
        if (i > 0) {
            const OutsideStep& p = tap.steps[static_cast<std::size_t>(i - 1)];
            if (s.sixteenth == p.sixteenth + 1) {
                const double gap = static_cast<double>(frame - frameAt(p.time, Rate));
                if (inOutputCycle || !lastWasFirst) {
                    worstSpacing = std::max(worstSpacing, std::fabs(gap - framesPerSixteenth));
                    ++spaced;
                }
            } else {
                ++jumps;
                jumpedTo = s.sixteenth;
                first = true;
            }
        }
        lastWasFirst = first;
        const std::int64_t serverFrame = serverFrameOf(frame);
        const TransportMonitor::Cycle* c = monitor.at(serverFrame);
        if (c && c->rolling && !monitor.jumped(c)) {
            const double transportFrame =
                static_cast<double>(c->transportFrame + (serverFrame - c->serverFrame));
            const double off = std::fabs(transportFrame - s.sixteenth * framesPerSixteenth);
            if (first && !inOutputCycle) {
                worstFirst = std::max(worstFirst, off);
            } else {
                worstPlace = std::max(worstPlace, off);
                ++checked;
            }
        }
    }
    std::printf("[ follow ] %d steps (%d before the stop), %d spaced checks, worst spacing "
                "error %.2f frames; %d placed on the transport, worst %.2f frames from the "
                "frame of their sixteenth (one tick of the master is %.2f frames); jumps %d, "
                "to sixteenth %lld\n",
                n, atStop, spaced, worstSpacing, checked, worstPlace, tick, jumps,
                static_cast<long long>(jumpedTo));
    if (!inOutputCycle)
        std::printf("[ follow ] the first step of a stretch: worst %.0f frames late\n", worstFirst);
    // Through the wall clock a frame of one device is known on the other only to the jitter of
    // both clocks' estimates (the test places the steps by one estimate of the null output's
    // timing, the program by the latest of many), and a start reaches a device that renders a
    // buffer ahead after that buffer. On this shared machine (load 7 to 10 on two cores) that
    // jitter measured 1 to 15 frames between steps and 6 to 111 frames on the transport: the
    // limits are a millisecond between steps, five on the transport and two periods for the
    // first step, which still catch a grid that slips. When the other device falls behind (an
    // underrun), its sound carries on later against JACK's frames and the grid moves with it:
    // the figures are then reported and not checked.
    const bool viaWall = reader == Reader::SoundElsewhere;
    const std::uint64_t otherUnderruns = viaWall ? elsewhere.underrunCount() : 0;
    if (viaWall)
        std::printf("[ follow ] %llu underruns of the null output during the run\n",
                    static_cast<unsigned long long>(otherUnderruns));
    EXPECT_GT(spaced, 40);
    EXPECT_GT(checked, 40);
    if (otherUnderruns == 0) {
        EXPECT_LE(worstFirst, viaWall ? 2 * Period : Period);
        EXPECT_LE(worstSpacing, viaWall ? 1e-3 * Rate : 1.0) << "steps not 60/150/4 s apart";
        EXPECT_LE(worstPlace, viaWall ? 5e-3 * Rate : tick + 1.0)
            << "steps off the transport's sixteenths";
    }
    EXPECT_GE(jumps, 1);
    EXPECT_TRUE(jumpedTo == 100 || jumpedTo == 101) << "the relocation landed on " << jumpedTo;
    const int xruns = PrivateJackTest::xruns();
    std::printf("[ server ] %d xrun reports from jackd during the run\n", xruns);
}

TEST_F(JackTransport, PublishesBarBeatAndTempoAsTimebaseMaster) {
    TimebaseFeed feed;
    feed.setTempo(123);
    feed.setBeatsPerBar(4);
    // The engine plays: its step 0 sounds now.
    const Nanos origin = clock.now();
    feed.playingAt(0, origin);
    JackTimebaseMaster master(clock, feed);
    ASSERT_TRUE(master.become(output.jackClient())) << master.failure();
    startTransportTool();
    say("play");
    showtime.setProcessChannelMode(QProcess::MergedChannels);
    // Line-buffered, so nothing it printed is lost when it is stopped.
    ASSERT_TRUE(startHelper(showtime, "stdbuf", {"-oL", test::tool("jack_showtime")}));
    // jack_showtime prints a line as often as it can; what it says is read a piece at a time
    // (each line names its own frame, so a line that waited in the pipe is as good as new).
    QString text;
    for (int i = 0; i < 15; ++i) {
        pause(200);
        showtime.waitForReadyRead(100);
        text += QString::fromLocal8Bit(showtime.readAll());
    }
    say("stop");
    pause(300);
    test::stopProcess(showtime);
    say("quit");
    master.release();

    // What jack_showtime printed while the transport rolled ("frame = F ... state: Rolling
    // BBT: bar|beat|tick"): the beats it shows advance at 123 BPM against the frames. Its
    // first rolling frame is left out: JACK calls a timebase master only while the transport
    // rolls, so the first rolling cycle still shows what the master said before the start.
    const QRegularExpression shownLine(
        QStringLiteral("frame = (\\d+).*state: Rolling.*BBT:\\s*(\\d+)\\|(\\d+)\\|(\\d+)"));
    struct Shown {
        long long frame;
        double beats;
    };
    std::vector<Shown> shown;
    for (const QString& line : text.split('\n')) {
        const QRegularExpressionMatch m = shownLine.match(line);
        if (!m.hasMatch()) continue;
        const Shown sh{m.captured(1).toLongLong(), (m.captured(2).toInt() - 1) * 4.0 +
                                                       (m.captured(3).toInt() - 1) +
                                                       m.captured(4).toInt() / 1920.0};
        if (shown.empty() || shown.back().frame != sh.frame) shown.push_back(sh);
    }
    ASSERT_GT(shown.size(), 20u) << "jack_showtime showed no rolling position";
    const Shown& first = shown[1];
    const Shown& last = shown.back();
    const double shownBpm =
        (last.beats - first.beats) / static_cast<double>(last.frame - first.frame) * Rate * 60;
    std::printf("[ showtime ] %zu rolling positions, from %.4f to %.4f beats over %lld frames: "
                "%.3f BPM\n",
                shown.size(), first.beats, last.beats, last.frame - first.frame, shownBpm);
    EXPECT_NEAR(shownBpm, 123, 0.05);

    // What the test's client read, cycle by cycle, against the engine's position at that
    // cycle's first frame.
    const std::int64_t offset = clock.deviceFrameOffset();
    const double framesPerBeat = Rate * 60.0 / 123;
    int checked = 0;
    double worst = 0;
    for (int i = 1; i < monitor.count.load(); ++i) {
        const TransportMonitor::Cycle& c = monitor.cycles[static_cast<std::size_t>(i)];
        if (!c.rolling || !c.bbt || !monitor.cycles[static_cast<std::size_t>(i - 1)].rolling)
            continue;
        EXPECT_DOUBLE_EQ(c.bpm, 123);
        EXPECT_FLOAT_EQ(c.beatsPerBar, 4);
        EXPECT_GE(c.bar, 1);
        EXPECT_TRUE(c.beat >= 1 && c.beat <= 4) << c.beat;
        const double beats = (c.bar - 1) * 4 + (c.beat - 1) + c.tick / 1920;
        const double expected =
            static_cast<double>(nanosOfFrames(c.serverFrame - offset, Rate) - origin) / 1e9 * 123 /
            60;
        worst = std::max(worst, std::fabs(beats - expected) * framesPerBeat);
        ++checked;
    }
    std::printf("[ master ] %d cycles read with our bar/beat/tick, worst %.2f frames from the "
                "engine's position\n",
                checked, worst);
    EXPECT_GT(checked, 100);
    EXPECT_LE(worst, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Reader, JackTransportFollow,
                         ::testing::Values(Reader::InOutputCycle, Reader::OwnClient,
                                           Reader::SoundElsewhere),
                         [](const auto& info) {
                             switch (info.param) {
                             case Reader::InOutputCycle:
                                 return "InTheSoundOutputsCycle";
                             case Reader::OwnClient:
                                 return "AsAClientOfItsOwn";
                             default:
                                 return "WithTheSoundElsewhere";
                             }
                         });

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
