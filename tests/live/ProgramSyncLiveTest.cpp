// The real program following an outside beat grid on a private JACK server (dummy driver,
// 44100 Hz, 256-frame periods), judged by what it plays: the program is started with a project
// that sounds on every step (a kick on step 1, a snare on the other odd steps, a click sample
// on the even steps) and --audio=jack, and a JACK client of the test records its left output
// together with the JACK transport of every cycle.
// - --sync=jack: jack_transport becomes timebase master at 150 BPM, plays, stops, is relocated
//   to sixteenth 100 and plays again. Every hit must fall on the transport frame of its
//   sixteenth (clicks on the frame, kit notes on the synth block nearest it; the first step of
//   a start or relocation too, although it is known only in its own cycle), be the pattern's
//   step of that sixteenth, no sixteenth of a rolling stretch may be missing, and nothing may start
//   while the transport stands (beyond that look-ahead after the stop).
// - --sync=midi: a JACK client of the test sends Start and clocks at 100 then 173 BPM into
//   "StepLoom MIDI:StepLoom In", Stop, clocks while stopped, Continue, clocks, Stop. Every step
//   must sound on the frame of its sixth clock plus the clock grid's fixed delay, and nothing
//   while the clock stands.
// Skipped with the reason when jackd or a tool, the SoundFont or the program is missing, or the
// server does not start.
#include "ClockSender.h"
#include "ClickSample.h"
#include "FileTestSupport.h"
#include "OnsetSearch.h"
#include "PrivateJack.h"
#include "SoundAlone.h"

#include "audio/DeviceTiming.h"
#include "audio/FrameTime.h"
#include "audio/SampleClock.h"
#include "engine/Cells.h"
#include "midi/MidiClockGrid.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <jack/jack.h>
#include <jack/transport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

using namespace steploom;
using namespace steploom::test;

namespace {

const QString SoundFontFile = QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2");
constexpr int Rate = 44100;
constexpr int Period = 256;
constexpr int ProjectTempo = 120; // the program's own tempo, which following must not show
constexpr int Kick = 36, Snare = 38, Velocity = 100;
constexpr int KickTrack = 0, SnareTrack = 2, WaveTrack = 0;
constexpr int SynthBlock = 64;

void pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// What the program plays on a step: row 0 the kick, the other even rows the snare, the odd
// rows the click.
enum class Kind { Kick, Snare, Click };

Kind kindOfRow(std::int64_t sixteenth) {
    const std::int64_t row = (sixteenth % StepsPerPattern + StepsPerPattern) % StepsPerPattern;
    return row == 0 ? Kind::Kick : row % 2 == 0 ? Kind::Snare : Kind::Click;
}

const char* nameOf(Kind k) {
    return k == Kind::Kick ? "kick" : k == Kind::Snare ? "snare" : "click";
}

std::vector<float> kitTemplate(int instrument) {
    return soundAlone(SoundFontFile.toStdString(),
                      {static_cast<std::uint32_t>(KitNoteOnWord(instrument, Velocity)),
                       static_cast<std::uint32_t>(KitNoteOffWord(instrument))},
                      256, Rate);
}

// A JACK client of the test recording one audio input, with the server frame and the
// transport (frame, rolling) of every cycle. Preallocated; the process callback never
// allocates.
class Recorder {
public:
    struct Cycle {
        std::int64_t serverFrame;
        std::int64_t transportFrame;
        bool rolling;
        std::int64_t at; // the cycle's first frame in `sound`
    };
    static constexpr std::size_t Capacity = 60 * Rate;

    bool open() {
        client = jack_client_open("recorder", JackNoStartServer, nullptr);
        if (!client) return false;
        port = jack_port_register(client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client, &Recorder::process, this);
        return port && jack_activate(client) == 0;
    }
    ~Recorder() { close(); }
    void close() {
        if (client) jack_client_close(client);
        client = nullptr;
    }
    // Connects two ports of the server (any clients').
    bool connect(const char* from, const char* to = "recorder:in") {
        return jack_connect(client, from, to) == 0;
    }
    void record(bool on) { recording.store(on, std::memory_order_release); }
    bool overflowed() const { return full.load(); }

    // Read once recording has stopped.
    std::vector<float> sound = std::vector<float>(Capacity);
    std::vector<Cycle> cycles = std::vector<Cycle>(Capacity / 64);
    std::atomic<std::int64_t> frames{0};
    std::atomic<int> cycleCount{0};

    // The cycle that holds recorded frame `i`.
    const Cycle& cycleOf(std::int64_t i) const {
        const auto end = cycles.begin() + cycleCount.load();
        auto it = std::upper_bound(cycles.begin(), end, i,
                                   [](std::int64_t v, const Cycle& c) { return v < c.at; });
        return *(it - 1);
    }

private:
    static int process(jack_nframes_t n, void* self) {
        static_cast<Recorder*>(self)->cycle(n);
        return 0;
    }
    void cycle(jack_nframes_t n) {
        const std::int64_t server = counter.update(jack_last_frame_time(client));
        if (!recording.load(std::memory_order_acquire)) return;
        const std::int64_t at = frames.load(std::memory_order_relaxed);
        const int c = cycleCount.load(std::memory_order_relaxed);
        if (at + n > static_cast<std::int64_t>(sound.size()) ||
            c == static_cast<int>(cycles.size())) {
            full.store(true);
            return;
        }
        jack_position_t pos{};
        const bool rolling = jack_transport_query(client, &pos) == JackTransportRolling;
        const auto* in = static_cast<const float*>(jack_port_get_buffer(port, n));
        std::copy(in, in + n, sound.begin() + at);
        cycles[static_cast<std::size_t>(c)] = {server, pos.frame, rolling, at};
        cycleCount.store(c + 1, std::memory_order_release);
        frames.store(at + n, std::memory_order_release);
    }
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    FrameCounter64 counter;
    std::atomic<bool> recording{false}, full{false};
};

// One hit found in the recording.
struct Hit {
    std::int64_t at; // recorded frame
    Kind kind;
    double score;
};

// Every kick, snare and click in the recording, in time order. The gates keep out matches on
// faint tails (a hit is at least a tenth as loud as its template).
std::vector<Hit> findHits(const std::vector<float>& sound, std::int64_t frames) {
    const std::vector<float> recorded(sound.begin(), sound.begin() + frames);
    const Channel mono{recorded, 1, 0};
    std::vector<float> click;
    for (std::int16_t v : clickSamples())
        click.push_back(v / 32768.0f);
    std::vector<Hit> hits;
    const std::pair<Kind, std::vector<float>> templates[] = {
        {Kind::Click, click}, {Kind::Snare, kitTemplate(Snare)}, {Kind::Kick, kitTemplate(Kick)}};
    for (const auto& [kind, t] : templates)
        for (const Onset& o : matchAll(mono, t, 0.9, 0.01 * energyOf(t), 1000))
            hits.push_back({o.frame, kind, o.score});
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.at < b.at; });
    return hits;
}

// The loudest sample of recorded frames [from, to).
float peakOf(const Recorder& r, std::int64_t from, std::int64_t to) {
    float p = 0;
    for (std::int64_t i = std::max<std::int64_t>(from, 0);
         i < std::min<std::int64_t>(to, r.frames.load()); ++i)
        p = std::max(p, std::fabs(r.sound[static_cast<std::size_t>(i)]));
    return p;
}

// The sound output's latency the program states on exit with --verbose, -1 without the line.
long long statedLatency(const QString& said) {
    static const QRegularExpression line(
        QStringLiteral(R"(steploom: sound through jack \(latency (\d+) frames\))"));
    const QRegularExpressionMatch m = line.match(said);
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

struct Errors {
    double worst = 0, sum = 0;
    int count = 0;
    void add(double e) {
        worst = std::max(worst, std::fabs(e));
        sum += std::fabs(e);
        ++count;
    }
    double mean() const { return count ? sum / count : 0; }
};

class ProgramSync : public PrivateJackTest {
protected:
    void SetUp() override {
        if (!QFileInfo::exists(STEPLOOM_BINARY))
            GTEST_SKIP() << "the program is not built: " << STEPLOOM_BINARY;
        if (!QFileInfo::exists(SoundFontFile))
            GTEST_SKIP() << "no SoundFont at " << SoundFontFile.toStdString();
        startServer({}, Rate, Period);
    }
    void TearDown() override {
        stopProcess(program);
        recorder.close(); // before the server goes
        PrivateJackTest::TearDown();
    }

    // Writes the project and starts the program on it with `sync`, its own folders in the
    // test's, then connects its left output to the recorder and waits for the SoundFont.
    void startProgram(const char* sync) {
        Engine& e = rig.engine;
        ASSERT_TRUE(e.transport.setTempo(ProjectTempo));
        ASSERT_TRUE(e.mixer.setKitInstrument(KickTrack, Kick));
        ASSERT_TRUE(e.mixer.setKitInstrument(SnareTrack, Snare));
        ASSERT_TRUE(e.mixer.setWaveFrequency(WaveTrack, Rate / 10));
        for (int row = 0; row < StepsPerPattern; ++row) {
            if (kindOfRow(row) == Kind::Kick)
                MakeKitCell(e.store.KitCells[row][KickTrack], Kick, Velocity);
            else if (kindOfRow(row) == Kind::Snare)
                MakeKitCell(e.store.KitCells[row][SnareTrack], Snare, Velocity);
            else
                storeWord<WaveCell>(e.store.WaveTriggers[row][WaveTrack], -1);
        }
        const QString click = rig.path("click.wav");
        ASSERT_TRUE(writeBytes(click, clickWav(Rate)));
        ASSERT_TRUE(rig.samples.OpenWaveFile(click, WaveTrack));
        const QString project = rig.path("steps.slf");
        ASSERT_TRUE(rig.file.WriteProject(project));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        usePrivateHome(env, rig.path("home"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(STEPLOOM_BINARY,
                      {"/open", project, "--audio=jack", QStringLiteral("--sync=%1").arg(sync),
                       "--soundfont=" + SoundFontFile, "--no-splash", "--verbose"});
        ASSERT_TRUE(program.waitForStarted(5000));
        ASSERT_TRUE(waitFor(
            [] {
                return jackListsPort("StepLoom:out_1") &&
                       jackListsPort("StepLoom MIDI:StepLoom In");
            },
            20000))
            << "the program's ports did not appear on JACK: " << program.readAll().toStdString();
        ASSERT_TRUE(recorder.open()) << "the test's recording client did not open";
        ASSERT_TRUE(recorder.connect("StepLoom:out_1"));
        // The SoundFont loads in the background.
        pause(3000);
        ASSERT_EQ(program.state(), QProcess::Running) << program.readAll().toStdString();
    }

    // Ends the program (SIGTERM) and returns what it said.
    QString endProgram() {
        program.terminate();
        EXPECT_TRUE(program.waitForFinished(10000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        return QString::fromLocal8Bit(program.readAll());
    }

    ProjectRig rig;
    QProcess program, transport;
    Recorder recorder;
};

} // namespace

TEST_F(ProgramSync, FollowsJackTransportStartTempoRelocationAndStop) {
    if (IsSkipped()) return;
    if (tool("jack_transport").isEmpty())
        GTEST_SKIP() << "jack_transport is not installed (tools/deps.sh test installs it)";
    startProgram("jack");
    if (HasFatalFailure()) return;
    transport.setProcessChannelMode(QProcess::MergedChannels);
    ASSERT_TRUE(startHelper(transport, "jack_transport", {}));
    pause(500);
    const auto say = [&](const char* command) {
        transport.write(command);
        transport.write("\n");
        transport.waitForBytesWritten(1000);
    };
    recorder.record(true);
    say("master");
    say("tempo 150");
    pause(500);
    say("play");
    pause(3000);
    say("stop");
    pause(1500);
    // jack_transport (JACK 1.9.21) hangs in its timebase callback when the transport is
    // relocated while rolling: it is relocated while it stands, and the jump shows when it
    // plays on.
    say("locate 441000"); // 10 s: sixteenth 100 at 150 BPM
    pause(300);
    say("play");
    pause(2000);
    say("stop");
    pause(1500);
    recorder.record(false);
    say("quit");
    transport.waitForFinished(3000);
    const QString said = endProgram();
    ASSERT_FALSE(recorder.overflowed());

    const long long latency = statedLatency(said);
    const std::int64_t frames = recorder.frames.load();
    const int cycles = recorder.cycleCount.load();
    const std::vector<Hit> hits = findHits(recorder.sound, frames);

    // The rolling stretches, in recorded frames.
    struct Stretch {
        std::int64_t from, to;      // recorded frames
        std::int64_t transportFrom; // the transport frame at `from`
    };
    std::vector<Stretch> stretches;
    for (int c = 0; c < cycles; ++c) {
        const Recorder::Cycle& cy = recorder.cycles[static_cast<std::size_t>(c)];
        if (!cy.rolling) continue;
        const bool continues = c > 0 && recorder.cycles[static_cast<std::size_t>(c - 1)].rolling;
        if (continues)
            stretches.back().to = cy.at + Period;
        else
            stretches.push_back({cy.at, cy.at + Period, cy.transportFrame});
    }
    ASSERT_EQ(stretches.size(), 2u) << "jack_transport did not play twice";
    // Each hit on its sixteenth of the transport: the transport frame of the cycle it sounds
    // in, plus its place in the cycle. The first step of a start or a relocation, known only
    // in its own cycle, is on its frame too: the clock asks for steps from the cycle's first
    // frame. A step armed in the last rolling cycle (the clock fires one synth block ahead of
    // what it renders) may sound in that look-ahead just after the stop; it is placed on the
    // stretch's line.
    const double perSixteenth = Rate * 60.0 / (150 * 4); // 4410 frames
    const auto firstOf = [&](const Stretch& st) {
        return static_cast<std::int64_t>(
            std::ceil(static_cast<double>(st.transportFrom) / perSixteenth));
    };
    Errors clicks, kit, firsts;
    std::vector<std::vector<std::int64_t>> heard(stretches.size());
    std::vector<std::int64_t> clickFrames;
    int outside = 0;
    for (const Hit& h : hits) {
        std::optional<std::size_t> in;
        for (std::size_t s = 0; s < stretches.size(); ++s)
            if (h.at >= stretches[s].from && h.at < stretches[s].to + SampleClock::LookaheadFrames)
                in = s;
        if (!in) {
            ++outside;
            ADD_FAILURE() << nameOf(h.kind) << " at recorded frame " << h.at
                          << " while the transport stood";
            continue;
        }
        const Stretch& st = stretches[*in];
        const Recorder::Cycle& cy = recorder.cycleOf(h.at);
        const double transportFrame = static_cast<double>(
            cy.rolling ? cy.transportFrame + (h.at - cy.at) : st.transportFrom + (h.at - st.from));
        const std::int64_t sixteenth = std::llround(transportFrame / perSixteenth);
        const double error = transportFrame - static_cast<double>(sixteenth) * perSixteenth;
        EXPECT_EQ(h.kind, kindOfRow(sixteenth))
            << nameOf(h.kind) << " on sixteenth " << sixteenth << " (the pattern has a "
            << nameOf(kindOfRow(sixteenth)) << " there)";
        // A click lies on its frame, a kit note on the synth block nearest its step.
        const double slack = h.kind == Kind::Click ? 1.0 : SynthBlock / 2.0;
        if (sixteenth == firstOf(st)) {
            firsts.add(error);
            EXPECT_LE(std::fabs(error), slack)
                << "the first " << nameOf(h.kind) << " after the start, sixteenth " << sixteenth
                << ", " << error << " frames off";
        } else if (h.kind == Kind::Click) {
            clicks.add(error);
            clickFrames.push_back(h.at);
            EXPECT_LE(std::fabs(error), slack)
                << "click of sixteenth " << sixteenth << " " << error << " frames off";
        } else {
            kit.add(error);
            EXPECT_LE(std::fabs(error), slack)
                << nameOf(h.kind) << " of sixteenth " << sixteenth << " " << error << " frames off";
        }
        heard[*in].push_back(sixteenth);
    }
    // Every sixteenth of a rolling stretch sounds, once, in order; nothing else sounds.
    for (std::size_t s = 0; s < stretches.size(); ++s) {
        const Stretch& st = stretches[s];
        const std::int64_t first = firstOf(st);
        const double endFrame = static_cast<double>(st.transportFrom + (st.to - st.from));
        std::vector<std::int64_t> expected;
        for (std::int64_t k = first; k * perSixteenth < endFrame; ++k)
            expected.push_back(k);
        // One more may come from the look-ahead after the stop.
        if (heard[s].size() == expected.size() + 1) expected.push_back(expected.back() + 1);
        EXPECT_EQ(heard[s], expected)
            << "stretch " << s << " from transport frame " << st.transportFrom;
    }
    // The silence after each stop, once the last hit's tail has gone (half a second).
    float afterStop = 0;
    for (std::size_t s = 0; s < stretches.size(); ++s) {
        const std::int64_t quietFrom = stretches[s].to + Rate / 2;
        const std::int64_t quietTo = s + 1 < stretches.size() ? stretches[s + 1].from : frames;
        afterStop = std::max(afterStop, peakOf(recorder, quietFrom, quietTo));
    }
    EXPECT_LT(afterStop, 1e-3f) << "sound after the transport stopped";

    // The tempo heard: the clicks of the first stretch, first to last, two sixteenths apart.
    double bpm = 0;
    if (clickFrames.size() >= 2) {
        std::size_t last = 0;
        while (last + 1 < clickFrames.size() && clickFrames[last + 1] < stretches[0].to + Period)
            ++last;
        if (last > 0) {
            const double steps = std::round((clickFrames[last] - clickFrames[0]) / perSixteenth);
            bpm = Rate * 60.0 * steps / (4.0 * (clickFrames[last] - clickFrames[0]));
        }
    }
    std::printf("[ jack ] %zu hits, %zu + %zu sixteenths in the two stretches; from the "
                "transport's sixteenths: clicks (%d) worst %.2f mean %.3f frames, kit notes (%d) "
                "worst %.2f mean %.2f frames, the first step of each stretch %.0f frames late at "
                "worst; tempo heard %.3f BPM; %d hits while standing; peak after the stops "
                "%.5f; program latency %lld frames\n",
                hits.size(), heard[0].size(), heard[1].size(), clicks.count, clicks.worst,
                clicks.mean(), kit.count, kit.worst, kit.mean(), firsts.worst, bpm, outside,
                afterStop, latency);
    if (!heard[1].empty())
        std::printf("[ jack ] after the relocation the first step was sixteenth %lld\n",
                    static_cast<long long>(heard[1].front()));
    EXPECT_GT(clicks.count, 20);
    EXPECT_GT(kit.count, 20);
    EXPECT_NEAR(bpm, 150, 0.01);
    ASSERT_FALSE(heard[0].empty());
    EXPECT_EQ(heard[0].front(), 0) << "the first step is the transport's first sixteenth";
    ASSERT_FALSE(heard[1].empty());
    EXPECT_EQ(heard[1].front(), 100) << "the step after the relocation";
    EXPECT_GE(latency, 0) << "no sound line from --verbose:\n" << said.toStdString();
    std::printf("[ server ] %d xrun reports from jackd during the run\n", xruns());
}

TEST_F(ProgramSync, FollowsMidiClockInThroughStopAndContinue) {
    if (IsSkipped()) return;
    startProgram("midi");
    if (HasFatalFailure()) return;
    ClockSender sender;
    ASSERT_TRUE(sender.open());
    ASSERT_TRUE(recorder.connect("clock-sender:out", "StepLoom MIDI:StepLoom In"));

    // Start, 8 steps at 100 BPM, 8 at 173, Stop, 96 clocks while stopped (1.4 s), Continue,
    // 8 steps, Stop.
    ClockScript script{Rate};
    script.clocks(100, 48, 100);
    script.clocks(173, 48);
    script.message(0xFC);
    script.clocks(173, 96, 300);
    script.message(0xFB);
    script.clocks(173, 48, 300);
    script.message(0xFC);
    recorder.record(true);
    pause(200);
    sender.play(script);
    ASSERT_TRUE(waitFor([&] { return sender.done(); }, 15000)) << "the clocks were not sent";
    pause(1500);
    recorder.record(false);
    const QString said = endProgram();
    ASSERT_FALSE(recorder.overflowed());
    const long long latency = statedLatency(said);

    // Each step's sound: the frame of its sixth clock plus the grid's delay.
    const std::int64_t delay = frameAt(MidiClockGrid::delayFor(Period, Rate), Rate);
    struct Step {
        std::int64_t server;
        std::int64_t sixteenth;
    };
    std::vector<Step> steps;
    std::vector<std::int64_t> stops; // server frames of the Stops
    std::int64_t position = 0;
    int phase = 0;
    bool rolling = false;
    for (const ClockSender::Sent& s : sender.sent) {
        if (s.byte == 0xFA || s.byte == 0xFB) {
            if (s.byte == 0xFA) position = 0;
            rolling = true;
            phase = 0;
        } else if (s.byte == 0xFC) {
            rolling = false;
            stops.push_back(s.frame);
        } else if (rolling) {
            if (phase == 0) steps.push_back({s.frame + delay, position++});
            phase = (phase + 1) % MidiClockGrid::ClocksPerStep;
        }
    }
    ASSERT_EQ(steps.size(), 24u);
    ASSERT_EQ(stops.size(), 2u);

    // Recorded frames and server frames: the recorder's cycles say which is which.
    const int cycles = recorder.cycleCount.load();
    ASSERT_GT(cycles, 0);
    const std::int64_t serverMinusRecorded = recorder.cycles[0].serverFrame - recorder.cycles[0].at;
    for (int c = 1; c < cycles; ++c) {
        const Recorder::Cycle& cy = recorder.cycles[static_cast<std::size_t>(c)];
        ASSERT_EQ(cy.serverFrame - cy.at, serverMinusRecorded) << "the recorder missed a cycle";
    }
    const std::vector<Hit> hits = findHits(recorder.sound, recorder.frames.load());

    Errors clicks, kit;
    std::size_t matched = 0;
    std::vector<bool> used(hits.size());
    std::vector<std::int64_t> heardAt(steps.size(), -1); // recorded frame of each step's hit
    for (const Step& st : steps) {
        const std::int64_t at = st.server - serverMinusRecorded;
        const Kind kind = kindOfRow(st.sixteenth);
        // The hit of the step's kind nearest its frame.
        std::optional<std::size_t> best;
        for (std::size_t i = 0; i < hits.size(); ++i)
            if (hits[i].kind == kind && std::llabs(hits[i].at - at) < 1000 &&
                (!best || std::llabs(hits[i].at - at) < std::llabs(hits[*best].at - at)))
                best = i;
        if (!best) {
            ADD_FAILURE() << "no " << nameOf(kind) << " for sixteenth " << st.sixteenth
                          << " near recorded frame " << at;
            continue;
        }
        used[*best] = true;
        heardAt[static_cast<std::size_t>(&st - steps.data())] = hits[*best].at;
        ++matched;
        const double error = static_cast<double>(hits[*best].at - at);
        if (kind == Kind::Click) {
            clicks.add(error);
            EXPECT_EQ(error, 0) << "click of sixteenth " << st.sixteenth;
        } else {
            kit.add(error);
            EXPECT_LT(std::fabs(error), SynthBlock)
                << nameOf(kind) << " of sixteenth " << st.sixteenth;
        }
    }
    for (std::size_t i = 0; i < hits.size(); ++i)
        EXPECT_TRUE(used[i]) << nameOf(hits[i].kind) << " at recorded frame " << hits[i].at
                             << " on no step of the clock";
    // Silence from half a second after each Stop (the last step's tail has gone) to the next
    // step.
    const float afterFirstStop = peakOf(recorder, stops[0] - serverMinusRecorded + Rate / 2,
                                        steps[16].server - serverMinusRecorded - 1);
    const float afterLastStop =
        peakOf(recorder, stops[1] - serverMinusRecorded + Rate / 2, recorder.frames.load());
    EXPECT_LT(afterFirstStop, 1e-3f) << "sound while the clock stood";
    EXPECT_LT(afterLastStop, 1e-3f) << "sound after the last Stop";

    // The tempo heard: the clicks of each run, its second step to its last (odd sixteenths).
    const auto bpmOf = [&](std::size_t first, std::size_t last) {
        if (heardAt[first] < 0 || heardAt[last] < 0) return 0.0;
        return Rate * 60.0 * static_cast<double>(last - first) /
               (4.0 * static_cast<double>(heardAt[last] - heardAt[first]));
    };
    const double slow = bpmOf(1, 7), fast = bpmOf(9, 15);
    std::printf("[ midi ] %zu of %zu steps heard (%zu hits), delay %lld frames; click error "
                "worst %.2f mean %.3f frames, kit worst %.2f mean %.2f frames from the sixth "
                "clock + delay; tempo heard %.3f / %.3f BPM; peak while stopped %.5f, "
                "after the last Stop %.5f; program latency %lld frames\n",
                matched, steps.size(), hits.size(), static_cast<long long>(delay), clicks.worst,
                clicks.mean(), kit.worst, kit.mean(), slow, fast, afterFirstStop, afterLastStop,
                latency);
    EXPECT_EQ(matched, steps.size());
    EXPECT_EQ(hits.size(), steps.size());
    // The clocks are sent on whole frames: a step is within a frame of its tempo's length.
    EXPECT_NEAR(slow, 100, 100 * 6.0 / (6 * 6615));
    EXPECT_NEAR(fast, 173, 173 * 6.0 / (6 * 3823.7));
    EXPECT_GE(clicks.count, 10);
    EXPECT_GE(latency, 0) << "no sound line from --verbose:\n" << said.toStdString();
    std::printf("[ server ] %d xrun reports from jackd during the run\n", xruns());
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
