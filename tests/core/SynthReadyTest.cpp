// Nothing plays before the built-in synth is ready: while the SoundFont is still being read,
// notes struck are dropped (not sounded late), and what the sequencer arms is held and starts
// on a clean grid at the first block in which the synth can sound.
#include "engine/Engine.h"
#include "audio/Mixer.h"
#include "audio/FrameTime.h"
#include "audio/OfflineRenderer.h"
#include "audio/SampleClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace steploom;

namespace {

const std::string SoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

float peakOf(const std::vector<float>& v, std::size_t from = 0) {
    float p = 0.0f;
    for (std::size_t i = from; i < v.size(); ++i)
        p = std::max(p, std::fabs(v[i]));
    return p;
}

struct Ticks {
    SampleClock* clock = nullptr;
    std::vector<std::int64_t> frames;
};

void onTick(void* context, TimerId, std::uint64_t) {
    auto* t = static_cast<Ticks*>(context);
    t->frames.push_back(frameAt(t->clock->stamp(), t->clock->sampleRate()));
    // A drum hit on every tick, so the sound shows where the ticks land too.
    t->clock->engine().sendSynth(0x643899u, t->clock->stamp());
}

} // namespace

TEST(SynthReady, NotesStruckWhileTheSoundFontLoadsAreDroppedOtherWordsKept) {
    ASSERT_TRUE(std::filesystem::exists(SoundFont)) << "install timgm6mb-soundfont";
    Mixer e;
    e.delayBackgroundLoad(200);
    e.loadSoundFontInBackground(SoundFont);
    EXPECT_TRUE(e.hasSynth()); // the device list offers the synth from the start
    SampleClock clock(e);
    OfflineRenderer renderer(clock, 256);
    e.sendSynth(0x00C0u | (24u << 8), 0); // a program change: kept for the synth
    e.sendSynth(0x643C90u, 0);            // a preview note: dropped
    EXPECT_EQ(peakOf(renderer.render(2048)), 0.0f);
    ASSERT_TRUE(e.waitForSoundFont());
    // The note struck during the load never sounds.
    EXPECT_LT(peakOf(renderer.render(44100)), 1e-4f);
    // A note struck now sounds at once.
    e.sendSynth(0x643C90u, clock.now());
    EXPECT_GT(peakOf(renderer.render(8192)), 0.01f);

    // A file that is no SoundFont: no synth, nothing is held back, the output renders silence.
    Mixer bad;
    bad.loadSoundFontInBackground("/no/such/font.sf2");
    EXPECT_FALSE(bad.waitForSoundFont());
    EXPECT_FALSE(bad.hasSynth());
    SampleClock badClock(bad);
    Ticks ticks{&badClock, {}};
    badClock.setEvent(10, onTick, &ticks, 0, true);
    OfflineRenderer badRenderer(badClock, 256);
    EXPECT_EQ(peakOf(badRenderer.render(4410)), 0.0f);
    EXPECT_FALSE(ticks.frames.empty());
}

// A song or pattern started while the SoundFont loads (a project opened at start): its first
// step sounds one step after the synth becomes ready, then every step lies on the grid, with
// no pile-up of the steps that fell into the load; at the offline rate and at 48000 Hz.
TEST(SynthReady, PlaybackArmedDuringTheLoadStartsOnTheGridOnceTheSynthIsReady) {
    ASSERT_TRUE(std::filesystem::exists(SoundFont)) << "install timgm6mb-soundfont";
    for (int rate : {44100, 48000}) {
        SCOPED_TRACE(rate);
        Mixer e;
        SampleClock clock(e);
        ASSERT_TRUE(clock.setSampleRate(rate));
        e.delayBackgroundLoad(150);
        e.loadSoundFontInBackground(SoundFont);
        Ticks ticks{&clock, {}};
        constexpr int PeriodMs = 62;
        clock.setEvent(PeriodMs, onTick, &ticks, 0, true);
        OfflineRenderer renderer(clock, 256);
        std::vector<float> mix;
        // The loader finishes on its own thread, so the first buffer that can sound starts
        // somewhere between the last buffer start at which the test still saw the load running
        // and the first at which it saw it done.
        std::int64_t loadingFrame = 0, readyFrame = -1;
        // Rendered buffer by buffer while the loader reads the file (slowly under a sanitizer),
        // then until a dozen ticks have come.
        const std::int64_t giveUp = static_cast<std::int64_t>(rate) * 300;
        while (ticks.frames.size() < 12 && clock.position() < giveUp) {
            if (readyFrame < 0) {
                if (e.soundFontLoading())
                    loadingFrame = clock.position();
                else
                    readyFrame = clock.position();
            }
            const std::vector<float> buffer = renderer.render(256);
            mix.insert(mix.end(), buffer.begin(), buffer.end());
            if (readyFrame < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_GE(readyFrame, 0);
        ASSERT_GE(ticks.frames.size(), 10u);
        const std::int64_t period = framesIn(PeriodMs * NanosPerMs, rate) - 1;
        // The first tick: one period after the first synth block of the first buffer that
        // could sound (the buffer in which the load was seen finished, or the one after).
        EXPECT_GE(ticks.frames[0] - loadingFrame, period - 64);
        EXPECT_LE(ticks.frames[0] - readyFrame, period + 256 + 64);
        for (std::size_t k = 1; k < ticks.frames.size(); ++k) {
            const double ideal = static_cast<double>(ticks.frames[0]) +
                                 static_cast<double>(k) * PeriodMs * rate / 1000.0;
            EXPECT_LE(std::fabs(static_cast<double>(ticks.frames[k]) - ideal), 1.0)
                << "tick " << k;
        }
        // Silence until the first tick, then the first hit within one synth block of it.
        std::size_t firstLoud = 0;
        while (firstLoud < mix.size() / 2 && std::fabs(mix[2 * firstLoud]) < 1e-4f)
            ++firstLoud;
        EXPECT_GE(static_cast<std::int64_t>(firstLoud), ticks.frames[0] - 32);
        EXPECT_LE(static_cast<std::int64_t>(firstLoud), ticks.frames[0] + 96);
    }
}

// The output sets its rate while the SoundFont is being read (the program's start-up order):
// the synth is built again at that rate, so an A sounds at 440 Hz, not 479.
TEST(SynthReady, ARateSetDuringTheLoadBuildsTheSynthAtThatRate) {
    ASSERT_TRUE(std::filesystem::exists(SoundFont)) << "install timgm6mb-soundfont";
    for (const bool loadedFirst : {false, true}) {
        SCOPED_TRACE(loadedFirst ? "set after the load" : "set during the load");
        Mixer e;
        SampleClock clock(e);
        e.delayBackgroundLoad(loadedFirst ? 0 : 100);
        e.loadSoundFontInBackground(SoundFont);
        if (loadedFirst) {
            ASSERT_TRUE(e.waitForSoundFont());
        }
        ASSERT_TRUE(clock.setSampleRate(48000));
        ASSERT_TRUE(e.waitForSoundFont());
        e.sendSynth(0x00C0u | (73u << 8), 0); // flute: close to a sine
        e.sendSynth(0x7F4590u, 0);            // A4
        OfflineRenderer renderer(clock, 256);
        const std::vector<float> mix = renderer.render(48000);
        // The pitch: the lag of the strongest autocorrelation between 300 and 600 Hz.
        int bestLag = 0;
        double best = -1.0;
        for (int lag = 48000 / 600; lag <= 48000 / 300; ++lag) {
            double sum = 0.0;
            for (std::size_t f = 12000; f < 24000; ++f)
                sum += static_cast<double>(mix[2 * f]) * mix[2 * (f + lag)];
            if (sum > best) {
                best = sum;
                bestLag = lag;
            }
        }
        EXPECT_NEAR(48000.0 / bestLag, 440.0, 5.0);
    }
}
