// The program's own MIDI ports on a private JACK server (dummy driver, 44100 Hz):
// - the real program started with --audio=jack registers "StepLoom MIDI:StepLoom In" and
//   "StepLoom MIDI:StepLoom Out" at start, with no menu choice, and notes that jack_midiseq
//   plays into "StepLoom In" sound: a small JACK client of this test meters the program's
//   audio ports (StepLoom:out_1, out_2) before and while the notes play, and jack_midi_dump
//   on "StepLoom Out" sees them leave there too (the chosen output is the built-in synth);
// - a MIDI clock sent into "StepLoom In" by a JACK client of this test (Start, then clocks at
//   100 and 173 BPM, Stop, Continue) is followed by a MidiClockGrid: every step lies on the
//   sample-clock frame of its sixth clock plus the grid's delay.
// Skipped with the reason when jackd, its example clients, the SoundFont or the program are
// missing, or the server does not start.
#include "audio/AudioOutput.h"
#include "audio/DeviceTiming.h"
#include "audio/FrameTime.h"
#include "audio/Mixer.h"
#include "audio/SampleClock.h"
#include "midi/JackMidiClient.h"
#include "midi/MidiClockGrid.h"
#include "midi/OwnMidiPorts.h"

#include "ClockSender.h"
#include "PrivateJack.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <jack/jack.h>
#include <jack/midiport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

using namespace steploom;
using steploom::test::run;
using steploom::test::stopProcess;
using steploom::test::waitFor;

namespace {

const char* const SoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr int Rate = 44100;
constexpr int Period = 256;

// A JACK client of the test with one audio input: the loudest sample since the last reset.
class Meter {
public:
    bool open() {
        client = jack_client_open("meter", JackNoStartServer, nullptr);
        if (!client) return false;
        port = jack_port_register(client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client, &Meter::process, this);
        return port && jack_activate(client) == 0;
    }
    ~Meter() {
        if (client) jack_client_close(client);
    }
    std::atomic<float> peak{0};

private:
    static int process(jack_nframes_t frames, void* self) {
        auto* m = static_cast<Meter*>(self);
        const auto* in = static_cast<const float*>(jack_port_get_buffer(m->port, frames));
        float p = m->peak.load(std::memory_order_relaxed);
        for (jack_nframes_t i = 0; i < frames; ++i)
            p = std::max(p, std::fabs(in[i]));
        m->peak.store(p, std::memory_order_relaxed);
        return 0;
    }
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
};

class OwnPorts : public test::PrivateJackTest {
protected:
    void SetUp() override { startServer({"jack_midiseq", "jack_connect"}, Rate, Period); }
};

} // namespace

TEST_F(OwnPorts, ProgramRegistersItsPortsAtStartAndPlaysTheirNotes) {
    if (IsSkipped()) return;
    if (QString(STEPLOOM_BINARY).isEmpty() || !QFileInfo::exists(STEPLOOM_BINARY))
        GTEST_SKIP() << "the program is not built: " << STEPLOOM_BINARY;
    if (!QFileInfo::exists(SoundFont)) GTEST_SKIP() << "install timgm6mb-soundfont";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    test::usePrivateHome(env, dir.path() + "/home");

    QProcess program;
    helpers.push_back(&program);
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer since;
    since.start();
    program.start(STEPLOOM_BINARY,
                  {"--audio=jack", QStringLiteral("--soundfont=") + SoundFont, "--no-splash"});
    ASSERT_TRUE(program.waitForStarted(5000));
    const bool listed = waitFor(
        [] {
            return test::jackListsPort("StepLoom MIDI:StepLoom In") &&
                   test::jackListsPort("StepLoom MIDI:StepLoom Out");
        },
        10000);
    const qint64 ms = since.elapsed();
    ASSERT_TRUE(listed) << "jack_lsp does not list the own ports; program output:\n"
                        << program.readAll().toStdString();
    std::printf("[ ports ] both own ports listed by jack_lsp %lld ms after the program started\n",
                static_cast<long long>(ms));
    EXPECT_LE(ms, 2000);

    // The program's sound on JACK, metered by a client of the test.
    ASSERT_TRUE(waitFor([] { return test::jackListsPort("StepLoom:out_1"); }, 20000))
        << "the program's sound output did not appear on JACK";
    Meter meter;
    ASSERT_TRUE(meter.open());
    ASSERT_EQ(run("jack_connect", {"StepLoom:out_1", "meter:in"}), 0);
    ASSERT_EQ(run("jack_connect", {"StepLoom:out_2", "meter:in"}), 0);
    // The SoundFont loads in the background: a second of silence first.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    meter.peak.store(0);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const float silence = meter.peak.load();

    // What the chosen output (the built-in synth) carries also leaves by "StepLoom Out".
    QProcess dump;
    ASSERT_TRUE(startHelper(dump, "jack_midi_dump", {"-a"}));
    ASSERT_TRUE(waitFor([] { return test::jackListsPort("midi-monitor:input"); }, 3000));
    ASSERT_EQ(run("jack_connect", {"StepLoom MIDI:StepLoom Out", "midi-monitor:input"}), 0);

    QProcess seq;
    ASSERT_TRUE(startHelper(seq, "jack_midiseq",
                            {"seq", "22050", "0", "60", "8000", "11025", "67", "8000"}));
    ASSERT_TRUE(waitFor([] { return test::jackListsPort("seq:out"); }, 3000));
    ASSERT_EQ(run("jack_connect", {"seq:out", "StepLoom MIDI:StepLoom In"}), 0);
    meter.peak.store(0);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const float heard = meter.peak.load();
    std::printf("[ notes ] jack_midiseq into StepLoom In, no menu choice: output peak %.3f "
                "(silence before %.4f)\n",
                heard, silence);
    EXPECT_GT(heard, 0.005f) << "the notes were not heard";
    EXPECT_GT(heard, 10 * silence);
    stopProcess(seq);
    stopProcess(dump);
    // jack_midi_dump -a: "  <frame>: 9n kk vv" per event.
    int notesOut = 0;
    for (const QString& line : QString::fromLocal8Bit(dump.readAllStandardOutput()).split('\n')) {
        const QStringList parts = line.simplified().split(' ');
        if (parts.size() >= 4 && parts[0].endsWith(':') && parts[1].startsWith('9') &&
            parts[3] != "00")
            ++notesOut;
    }
    std::printf("[ out ] %d note-ons left by StepLoom Out while the synth was the chosen output\n",
                notesOut);
    EXPECT_GE(notesOut, 4);
    program.terminate();
    EXPECT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitCode(), 0) << program.readAll().toStdString();
}

TEST_F(OwnPorts, MidiClockInPlacesEveryStepOnItsSixthClock) {
    if (IsSkipped()) return;
    Mixer audio;
    SampleClock clock(audio);
    std::unique_ptr<AudioOutput> output = makeAudioOutput("jack", Period);
    ASSERT_TRUE(output);
    ASSERT_TRUE(output->start(clock)) << "the sound output did not open on JACK";
    {
        OwnMidiPorts own(&clock);
        ASSERT_TRUE(own.hasJack());
        ASSERT_TRUE(waitFor(
            [&] { return clock.deviceFrameOffset() != SampleClock::NoDeviceFrameOffset; }, 3000));
        const std::int64_t offset = clock.deviceFrameOffset();
        const int period = own.jackClient()->periodFrames();
        MidiClockGrid grid(MidiClockGrid::delayFor(period, Rate));
        ASSERT_TRUE(grid.start());
        own.setClockSink(&grid);
        test::ClockSender sender;
        ASSERT_TRUE(sender.open());
        ASSERT_EQ(run("jack_connect", {"clock-sender:out", "StepLoom MIDI:StepLoom In"}), 0);

        // Start, 8 steps at 100 BPM, 8 at 173 BPM, Stop, 12 clocks more, Continue, 4 steps.
        test::ClockScript script{Rate};
        script.clocks(100, 48, 100);
        script.clocks(173, 48);
        script.message(0xFC);
        script.clocks(173, 12);
        script.message(0xFB);
        script.clocks(173, 24, 300);
        sender.play(script);

        // The clock thread's part, done here: the windows up to the clock's horizon.
        std::vector<OutsideStep> steps;
        std::vector<OutsideTransport> transports;
        Nanos reached = nanosOfFrames(clock.horizonFrame(), Rate);
        const auto ask = [&] {
            const Nanos to = nanosOfFrames(clock.horizonFrame(), Rate);
            OutsideStep out[16];
            const int n = grid.stepsDue(reached, to, out, 16);
            steps.insert(steps.end(), out, out + n);
            if (transports.empty() || transports.back() != grid.transport())
                transports.push_back(grid.transport());
            reached = std::max(reached, to);
        };
        ASSERT_TRUE(waitFor(
            [&] {
                ask();
                return sender.done();
            },
            10000));
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ask();
        }
        own.setClockSink(nullptr);

        // The sixth clocks: of each run, the first and every sixth after it.
        std::vector<std::int64_t> expected;
        int sinceStart = -1;
        bool rolling = false;
        for (const test::ClockSender::Sent& s : sender.sent) {
            if (s.byte == 0xFA || s.byte == 0xFB) {
                rolling = true;
                sinceStart = 0;
            } else if (s.byte == 0xFC) {
                rolling = false;
            } else if (rolling && sinceStart++ % 6 == 0) {
                expected.push_back(s.frame - offset); // on the sample clock
            }
        }
        ASSERT_EQ(steps.size(), expected.size());
        std::int64_t worst = 0;
        const Nanos delay = grid.delay();
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const std::int64_t frame = frameAt(steps[i].time - delay, Rate);
            worst = std::max<std::int64_t>(worst, std::llabs(frame - expected[i]));
            EXPECT_EQ(steps[i].sixteenth, static_cast<std::int64_t>(i)) << "step " << i;
        }
        std::printf("[ clock in ] %zu steps over 100 and 173 BPM, Stop and Continue; worst "
                    "distance from the sixth clock's frame + delay (%d frames): %lld frames; "
                    "late steps %llu; displayed tempo %.2f BPM\n",
                    steps.size(), static_cast<int>(frameAt(delay, Rate)),
                    static_cast<long long>(worst),
                    static_cast<unsigned long long>(grid.lateSteps()), grid.displayTempo());
        EXPECT_LE(worst, 0) << "every step on its sixth clock's frame";
        EXPECT_EQ(grid.lateSteps(), 0u);
        EXPECT_NEAR(grid.displayTempo(), 173, 0.5);
        const std::vector<OutsideTransport> seen = {
            OutsideTransport::Free, OutsideTransport::Rolling, OutsideTransport::Stopped,
            OutsideTransport::Rolling};
        EXPECT_EQ(transports, seen);
    }
    output->stop();
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
