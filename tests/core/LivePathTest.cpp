// The live path against the offline render. A fake sound device drives the sample clock from
// its own thread with irregular buffer sizes, in bursts (three buffers back to back, then a
// pause, as PulseAudio calls back), while the test thread presses Play as the window would.
// The sound must be sample-identical to the offline render of the same pattern started at the
// same frame: what the sequencer sends is placed by the clock, not by when the callback ran.
// Also: the engine may go while the clock keeps running, with notes still waiting for their
// release (the exit path), and nothing fires into it afterwards.
#include "engine/Engine.h"
#include "audio/Mixer.h"
#include "audio/OfflineRenderer.h"
#include "midi/RecordingMidiOut.h"
#include "audio/SampleClock.h"
#include "system/SoundFontPath.h"
#include "midi/SynthMidiOut.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

using namespace steploom;

namespace {

const std::string SoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr std::int64_t MusicFrames = 3 * Mixer::SampleRate;

PcmSound click() {
    PcmSound s;
    s.channels = 1;
    s.bitsPerSample = 16;
    s.sampleRate = 22050; // played at its own rate: resampled by the voice
    for (int i = 0; i < 64; ++i) {
        const auto v = static_cast<std::int16_t>(30000 * std::pow(0.9, i) * (i % 2 ? -1 : 1));
        s.data.push_back(static_cast<std::uint8_t>(v & 0xFF));
        s.data.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    }
    return s;
}

// Tempo 240: a snare on every step, a bass note every fourth step, a click on the odd steps.
void setUp(Engine& e, Mixer& audio) {
    ASSERT_TRUE(audio.loadSoundFont(SoundFont)) << "install timgm6mb-soundfont";
    ASSERT_TRUE(audio.load(3, click()));
    e.MidiOut.attach(openSynthOut(audio));
    ASSERT_TRUE(e.transport.setTempo(240));
    for (int row = 0; row < StepsPerPattern; ++row) {
        MakeKitCell(e.store.KitCells[row][0], 38, 100);
        if (row % 4 == 0) {
            MakeSynthCell(e.store.SynthCells[row][2], 2, 36 + row, 110);
            storeWord(e.store.SynthCells[row][2].length, 2.5f);
        }
        if (row % 2 == 1)
            storeWord<WaveCell>(e.store.WaveTriggers[row][3], -1);
    }
}

// The offline render of the pattern with Play pressed when the clock's horizon stood at `base`.
std::vector<float> offlineFrom(std::int64_t base, std::int64_t frames) {
    Mixer audio;
    SampleClock clock(audio);
    Engine engine(clock, audio);
    setUp(engine, audio);
    OfflineRenderer renderer(clock, 512);
    std::vector<float> out = renderer.render(base - SampleClock::LookaheadFrames);
    EXPECT_EQ(clock.horizonFrame(), base);
    engine.transport.play();
    const std::vector<float> rest = renderer.render(frames - renderer.position());
    out.insert(out.end(), rest.begin(), rest.end());
    engine.transport.stop();
    return out;
}

} // namespace

TEST(LivePath, BurstyIrregularCallbacksSoundExactlyLikeTheOfflineRender) {
    Mixer audio;
    SampleClock clock(audio);
    Engine engine(clock, audio);
    setUp(engine, audio);

    std::vector<float> live;
    live.reserve(2 * (MusicFrames + 4 * Mixer::SampleRate));
    std::atomic<std::int64_t> limit{MusicFrames + 4 * Mixer::SampleRate};
    std::atomic<bool> quit{false};
    clock.attachDriver();
    std::thread device([&] {
        const int sizes[] = {1, 37, 256, 1000, 64, 5, 512, 333, 2048, 96};
        std::vector<float> buffer(2 * 2048);
        for (int i = 0; !quit && clock.position() < limit; ++i) {
            const int n = sizes[i % 10];
            clock.process(buffer.data(), n);
            live.insert(live.end(), buffer.begin(), buffer.begin() + 2 * n);
            if (i % 3 == 2)
                std::this_thread::sleep_for(std::chrono::milliseconds(6));
        }
    });
    while (clock.position() < Mixer::SampleRate / 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Pressed between two callbacks, or while one runs: the start is the next 64-frame
    // boundary at or after the horizon when the clock thread takes the press over.
    const std::int64_t before = clock.horizonFrame();
    engine.transport.play();
    limit = clock.horizonFrame() + MusicFrames + 1024 + Mixer::SampleRate / 10;
    device.join();
    clock.detachDriver();
    engine.transport.stop();

    // Where the live run started: its first sound lies as far from its start as the offline
    // render's does from its own.
    const auto frames = static_cast<std::int64_t>(live.size() / 2);
    const auto firstSound = [](const std::vector<float>& mix) {
        std::int64_t f = 0;
        while (2 * f < static_cast<std::int64_t>(mix.size()) && std::fabs(mix[2 * f]) < 1e-3f)
            ++f;
        return f;
    };
    const std::int64_t lead = firstSound(offlineFrom(128, 128 + Mixer::SampleRate)) - 128;
    const std::int64_t base = firstSound(live) - lead;
    EXPECT_EQ(base % 64, 0);
    EXPECT_GE(base, (before + 63) / 64 * 64);
    ASSERT_GE(frames, base + MusicFrames);
    const std::vector<float> offline = offlineFrom(base, frames);
    EXPECT_TRUE(offline == live);
    std::printf("[ live ] started at frame %lld, %lld frames compared\n",
                static_cast<long long>(base), static_cast<long long>(frames));
    double peak = 0;
    for (float v : live)
        peak = std::max(peak, static_cast<double>(std::fabs(v)));
    EXPECT_GT(peak, 0.05); // the comparison was of music, not of silence
    EXPECT_EQ(clock.lateEventCount(), 0u);
    EXPECT_EQ(clock.droppedEventCount(), 0u);
}

TEST(LivePath, TheEngineGoesWhileTheClockRunsAndNothingFiresIntoIt) {
    Mixer audio;
    SampleClock clock(audio);
    auto log = std::make_shared<RecordingMidiOut::Log>();
    std::atomic<bool> quit{false};
    clock.attachDriver();
    std::thread device([&] {
        std::vector<float> buffer(2 * 256);
        while (!quit) {
            clock.process(buffer.data(), 256);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    {
        Engine engine(clock, audio);
        engine.MidiOut.attach(std::make_unique<RecordingMidiOut>(log));
        MakeSynthCell(engine.store.SynthCells[0][1], 1, 60, 100);
        storeWord(engine.store.SynthCells[0][1].length, 15.0f); // released after 1.9 s
        engine.transport.setTempo(240);
        engine.transport.play();
        while (log->snapshot().empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The window closes with the note still waiting for its release.
    }
    const auto sent = log->snapshot().size();
    const std::int64_t gone = clock.position();
    while (clock.position() < gone + 3 * Mixer::SampleRate)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    quit = true;
    device.join();
    clock.detachDriver();
    EXPECT_EQ(log->snapshot().size(), sent);
    EXPECT_FALSE(clock.hasPending());
}
