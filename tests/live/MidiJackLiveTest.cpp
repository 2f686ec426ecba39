// MIDI through a private JACK server (dummy driver, 44100 Hz): jack_midiseq plays into the
// program's "StepLoom In" and the notes sound in the program's output; jack_midi_dump listens on
// "StepLoom Out" while a pattern plays with the MIDI clock on, and the clock's spacing is
// measured (24 per quarter note, jitter). The program's side is the real stack: the sound
// output on JACK driving the sample clock, the built-in synth, the MIDI input and the JACK MIDI
// port. Skipped with the reason when jackd or its example clients are missing or the server
// does not start.
#include "editor/PatternEditor.h"
#include "editor/SynthCursorMidiInput.h"
#include "engine/Engine.h"
#include "engine/MidiClockOut.h"
#include "engine/cTimer.h"
#include "audio/Mixer.h"
#include "audio/AudioOutput.h"
#include "audio/FrameTime.h"
#include "midi/JackMidiClient.h"
#include "midi/JackMidiPortOut.h"
#include "midi/MidiInput.h"
#include "midi/MidiInputRouter.h"
#include "midi/MidiOutHandle.h"
#include "audio/SampleClock.h"
#include "midi/SynthMidiOut.h"

#include "PrivateJack.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

using namespace steploom;
using steploom::test::run;
using steploom::test::stopProcess;
using steploom::test::waitFor;

namespace {

const char* const SoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// Loudest sample of what the output plays, since the last reset.
struct PeakTap final : MixTap {
    std::atomic<float> peak{0};
    void tapped(const float* s, int frames) override {
        float p = peak.load(std::memory_order_relaxed);
        for (int i = 0; i < 2 * frames; ++i)
            p = std::max(p, std::fabs(s[i]));
        peak.store(p, std::memory_order_relaxed);
    }
};

class MidiJack : public test::PrivateJackTest {
protected:
    void SetUp() override {
        startServer({"jack_midiseq", "jack_midi_dump", "jack_connect"});
        if (IsSkipped()) return;
        helpers = {&seq, &dump};
    }

    QProcess seq, dump;
};

} // namespace

TEST_F(MidiJack, InputSoundsAndClockLeavesAt24PerQuarterNote) {
    Mixer audio;
    ASSERT_TRUE(audio.loadSoundFont(SoundFont)) << "install timgm6mb-soundfont";
    SampleClock clock(audio);
    std::unique_ptr<AudioOutput> output = makeAudioOutput("jack", 256);
    ASSERT_TRUE(output);
    ASSERT_TRUE(output->start(clock)) << "the sound output did not open on JACK";
    PeakTap tap;
    ASSERT_TRUE(clock.attachTap(&tap));
    {
        Engine engine(clock, audio);
        engine.MidiOut.attach(openSynthOut(audio));
        PatternEditor editor(engine);

        // --- Input: jack_midiseq into "StepLoom In", heard through the synth.
        MidiInput input(&clock);
        const auto ports = input.ports();
        ASSERT_NE(std::find(ports.begin(), ports.end(), "StepLoom In"), ports.end());
        ASSERT_TRUE(input.open("StepLoom In"));
        MidiInputRouter router;
        SynthCursorMidiInput target(engine, editor);
        router.setTarget(&target);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        tap.peak.store(0);
        const float silence = tap.peak.load();
        // Two notes in a loop of half a second.
        seq.start(QStandardPaths::findExecutable("jack_midiseq"),
                  {"seq", "22050", "0", "60", "8000", "11025", "67", "8000"});
        ASSERT_TRUE(seq.waitForStarted(3000));
        ASSERT_TRUE(waitFor(
            [] {
                QString out;
                run("jack_lsp", {}, &out);
                return out.contains("seq:out");
            },
            3000));
        ASSERT_EQ(run("jack_connect", {"seq:out", "StepLoom MIDI:StepLoom In"}), 0);
        int notesOn = 0;
        struct Counting final : MidiNoteTarget {
            MidiNoteTarget& inner;
            int& on;
            Counting(MidiNoteTarget& t, int& n) : inner(t), on(n) {}
            void noteOn(int note, int velocity, Nanos when) override {
                ++on;
                inner.noteOn(note, velocity, when);
            }
            void noteOff(int note, Nanos when) override { inner.noteOff(note, when); }
        } counting(target, notesOn);
        router.setTarget(&counting);
        for (int i = 0; i < 2000 / 16; ++i) { // two seconds of the mailbox timer
            router.drain(input.queue());
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        router.drain(input.queue());
        const float heard = tap.peak.load();
        std::printf("[ input ] %d notes received in 2 s from jack_midiseq; output peak %.3f "
                    "(before %.3f)\n",
                    notesOn, heard, silence);
        EXPECT_GE(notesOn, 6);
        EXPECT_GT(heard, 0.005f) << "the notes were not heard in the output";
        EXPECT_GT(heard, 10 * silence);
        stopProcess(seq);
        router.releaseAll(0);
        input.close();

        // --- Clock: jack_midi_dump on "StepLoom Out" while a pattern plays.
        MidiOutHandle clockPort;
        clockPort.attach(JackMidiPortOut::open("", &clock));
        ASSERT_TRUE(clockPort.isOpen());
        dump.start(QStandardPaths::findExecutable("jack_midi_dump"), {"-a"});
        ASSERT_TRUE(dump.waitForStarted(3000));
        ASSERT_TRUE(waitFor(
            [] {
                QString out;
                run("jack_lsp", {}, &out);
                return out.contains("midi-monitor:input");
            },
            3000));
        ASSERT_EQ(run("jack_connect", {"StepLoom MIDI:StepLoom Out", "midi-monitor:input"}), 0);
        MidiClockOut midiClock(clock, engine.vars, clockPort);
        midiClock.setExternal(true);
        midiClock.setEnabled(true);
        struct Run {
            int tempo;
            double seconds;
        };
        for (const Run r : {Run{120, 4.0}, Run{240, 3.0}}) {
            ASSERT_TRUE(engine.transport.setTempo(r.tempo));
            engine.transport.play();
            midiClock.follow();
            std::this_thread::sleep_for(
                std::chrono::milliseconds(static_cast<int>(r.seconds * 1000)));
            engine.transport.stop();
            midiClock.follow();
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        }
        clockPort.detach();
        stopProcess(dump);
    }
    clock.detachTap();
    output->stop();

    const int xruns = PrivateJackTest::xruns();
    std::printf("[ server ] %d xrun reports from jackd during the run\n", xruns);
    // jack_midi_dump -a: "  <frame>: f8" per event.
    const QStringList lines = QString::fromLocal8Bit(dump.readAllStandardOutput()).split('\n');
    std::vector<std::vector<long long>> runs;
    for (const QString& line : lines) {
        const QStringList parts = line.simplified().split(' ');
        if (parts.size() < 2 || !parts[0].endsWith(':')) continue;
        const long long frame = parts[0].chopped(1).toLongLong();
        if (parts[1] == "fa")
            runs.emplace_back();
        else if (parts[1] == "f8" && !runs.empty())
            runs.back().push_back(frame);
    }
    ASSERT_EQ(runs.size(), 2u) << "two Starts";
    const int tempos[2] = {120, 240};
    for (int i = 0; i < 2; ++i) {
        const auto& c = runs[i];
        ASSERT_GT(c.size(), 48u);
        const double stepMs = RoundMs(15000.0 / tempos[i]);
        const double ideal = stepMs * 44.1 / MidiClockOut::ClocksPerStep; // frames per clock
        double worst = 0, sum = 0;
        std::vector<double> deviations;
        for (std::size_t k = 1; k < c.size(); ++k) {
            const double gap = static_cast<double>(c[k] - c[k - 1]);
            deviations.push_back(std::fabs(gap - ideal));
            worst = std::max(worst, deviations.back());
            sum += gap;
        }
        std::sort(deviations.begin(), deviations.end());
        const double p99 = deviations[deviations.size() * 99 / 100];
        const double mean = sum / static_cast<double>(c.size() - 1);
        // Against the ideal grid from the first clock, not only gap to gap.
        double drift = 0;
        for (std::size_t k = 0; k < c.size(); ++k)
            drift = std::max(drift, std::fabs(static_cast<double>(c[k] - c[0]) -
                                              ideal * static_cast<double>(k)));
        const double perQuarter = 4 * stepMs * 44.1 / mean;
        std::printf("[ clock ] tempo %d: %zu clocks, mean gap %.2f frames (ideal %.2f), %.3f "
                    "clocks per quarter note; gap jitter p99 %.3f ms, max %.3f ms; deviation "
                    "from the grid max %.3f ms\n",
                    tempos[i], c.size(), mean, ideal, perQuarter, p99 / 44.1, worst / 44.1,
                    drift / 44.1);
        EXPECT_NEAR(perQuarter, 24.0, 0.01);
        EXPECT_LT(p99 / 44.1, 1.0) << "clock jitter at tempo " << tempos[i];
        // A cycle the server lost (an xrun on a loaded machine) moves the program's sound and
        // its clock together; without one, every clock is within a millisecond.
        if (xruns == 0) {
            EXPECT_LT(worst / 44.1, 1.0) << "clock jitter at tempo " << tempos[i];
            EXPECT_LT(drift / 44.1, 1.0);
        }
    }
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
