// The audio engine rendered directly (no output, no timer): wave-slot voices on their exact
// frames with rate and volume, the event queue's limits, the synth's block timing and reset.
#include "audio/Mixer.h"
#include "system/BoundedMpscQueue.h"
#include "system/SoundFontPath.h"
#include "midi/SynthMidiOut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <thread>
#include <vector>

using namespace steploom;

namespace {

const std::string SoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// Time at which output frame f starts when the first render began at time 0.
Nanos at(double frame) {
    return static_cast<Nanos>(std::llround(frame * 1e9 / Mixer::SampleRate));
}

PcmSound pcm16(const std::vector<std::int16_t>& values, int channels, int rate) {
    PcmSound s;
    s.channels = channels;
    s.bitsPerSample = 16;
    s.sampleRate = rate;
    for (std::int16_t v : values) {
        s.data.push_back(static_cast<std::uint8_t>(v & 0xFF));
        s.data.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    }
    return s;
}

// A mono sample of `n` frames, every value 16384 (0.5).
PcmSound flat(int n, int rate = Mixer::SampleRate) {
    return pcm16(std::vector<std::int16_t>(n, 16384), 1, rate);
}

// Renders `frames` frames in buffers of `buffer` frames, timed as an offline output would be.
std::vector<float> renderFrames(Mixer& e, int frames, int buffer = 256) {
    std::vector<float> out(2 * frames);
    for (int done = 0; done < frames; done += buffer) {
        const int n = std::min(buffer, frames - done);
        e.render(out.data() + 2 * done, n);
    }
    return out;
}

int firstSound(const std::vector<float>& out, float threshold = 1e-6f) {
    for (std::size_t i = 0; i < out.size(); i += 2)
        if (std::fabs(out[i]) > threshold)
            return static_cast<int>(i / 2);
    return -1;
}

int lastSound(const std::vector<float>& out) {
    for (std::size_t i = out.size(); i >= 2; i -= 2)
        if (out[i - 2] != 0.0f)
            return static_cast<int>(i / 2 - 1);
    return -1;
}

} // namespace

TEST(AudioEngineVoices, PlayStartsOnItsExactFrameWhateverTheBufferSize) {
    for (int buffer : {64, 100, 1000}) {
        Mixer e;
        ASSERT_TRUE(e.load(3, flat(10)));
        e.stop(3, at(1000.4));
        e.rewind(3, at(1000.4));
        e.play(3, at(1000.4));
        const std::vector<float> out = renderFrames(e, 2000, buffer);
        EXPECT_EQ(firstSound(out), 1000) << "buffers of " << buffer;
        EXPECT_EQ(lastSound(out), 1009);
        EXPECT_FLOAT_EQ(out[2 * 1000], 0.5f);
        EXPECT_FLOAT_EQ(out[2 * 1000 + 1], 0.5f); // a mono sample sounds on both sides
    }
}

TEST(AudioEngineVoices, LateCommandsSoundAtOnce) {
    Mixer e;
    ASSERT_TRUE(e.load(0, flat(10)));
    e.play(0, at(541));
    std::vector<float> out = renderFrames(e, 1000);
    EXPECT_EQ(firstSound(out), 541);

    // A command stamped long before the buffer that renders it: the buffer's first frame.
    e.play(0, at(-5000));
    out = renderFrames(e, 100);
    EXPECT_EQ(firstSound(out), 0);
}

TEST(AudioEngineVoices, FrequencyResamplesWithLinearInterpolation) {
    Mixer e;
    // A ramp 0, 0.25, 0.5 at 22050 Hz: half speed, so every other frame lies halfway.
    ASSERT_TRUE(e.load(1, pcm16({0, 8192, 16384}, 1, 22050)));
    e.play(1, 0);
    std::vector<float> out = renderFrames(e, 16);
    const float expected[] = {0.0f, 0.125f, 0.25f, 0.375f, 0.5f, 0.25f, 0.0f};
    for (int i = 0; i < 7; ++i)
        EXPECT_FLOAT_EQ(out[2 * i], expected[i]) << "frame " << i;

    // Refused rates change nothing; a valid one takes effect.
    e.setFrequency(1, 999);
    e.setFrequency(1, 48001);
    e.rewind(1, at(e.renderedFrames()));
    e.play(1, at(e.renderedFrames()));
    out = renderFrames(e, 16);
    EXPECT_EQ(lastSound(out), 5);
    e.setFrequency(1, 44100);
    e.play(1, at(e.renderedFrames()));
    out = renderFrames(e, 16);
    EXPECT_FLOAT_EQ(out[2], 0.25f);
    EXPECT_EQ(lastSound(out), 2);
}

TEST(AudioEngineVoices, VolumeIsInHundredthsOfADecibel) {
    struct Row {
        int volume;
        float gain;
    };
    for (const Row r : {Row{0, 1.0f}, Row{-600, 0.50119f}, Row{-2000, 0.1f}, Row{-6000, 0.001f},
                        Row{-10000, 0.0f}, Row{-20000, 0.0f}, Row{500, 1.0f}}) {
        Mixer e;
        ASSERT_TRUE(e.load(0, flat(4)));
        e.setVolume(0, r.volume);
        e.play(0, 0);
        const std::vector<float> out = renderFrames(e, 8);
        EXPECT_NEAR(out[0], 0.5f * r.gain, 1e-5f) << "volume " << r.volume;
    }
}

TEST(AudioEngineVoices, DecodesEightBitAndStereoSamples) {
    Mixer e;
    PcmSound s;
    s.channels = 2;
    s.bitsPerSample = 8;
    s.sampleRate = Mixer::SampleRate;
    s.data = {192, 0, 128, 255}; // frame 0: +0.5 / -1; frame 1: 0 / +0.99
    ASSERT_TRUE(e.load(0, s));
    e.play(0, 0);
    const std::vector<float> out = renderFrames(e, 4);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_FLOAT_EQ(out[1], -1.0f);
    EXPECT_FLOAT_EQ(out[2], 0.0f);
    EXPECT_FLOAT_EQ(out[3], 127.0f / 128.0f);

    PcmSound bad = s;
    bad.bitsPerSample = 24;
    EXPECT_FALSE(e.load(1, bad));
    EXPECT_FALSE(e.hasBuffer(1));
    EXPECT_FALSE(e.load(8, s));
}

TEST(AudioEngineVoices, StopRewindPlayAndReleaseActLikeASoundBuffer) {
    Mixer e;
    ASSERT_TRUE(e.load(2, flat(300)));
    e.play(2, at(0));
    e.stop(2, at(100)); // stopped after 100 frames
    e.play(2, at(200)); // carries on from where it stopped: 200 more frames
    std::vector<float> out = renderFrames(e, 1000);
    EXPECT_EQ(out[2 * 99], 0.5f);
    EXPECT_EQ(out[2 * 100], 0.0f);
    EXPECT_EQ(out[2 * 200], 0.5f);
    EXPECT_EQ(lastSound(out), 399);

    // At its end the buffer went back to the start: play alone plays it all again.
    e.play(2, at(e.renderedFrames()));
    out = renderFrames(e, 1000);
    EXPECT_EQ(lastSound(out), 299);

    // A new load starts at full volume; a released slot ignores every call.
    e.setVolume(2, -6000);
    ASSERT_TRUE(e.load(2, flat(300)));
    e.play(2, at(e.renderedFrames()));
    out = renderFrames(e, 100);
    EXPECT_EQ(out[0], 0.5f);
    e.release(2);
    EXPECT_FALSE(e.hasBuffer(2));
    e.play(2, at(e.renderedFrames()));
    e.setVolume(2, 0);
    out = renderFrames(e, 100);
    EXPECT_EQ(firstSound(out), -1); // the release also cut the sound that was playing
}

TEST(AudioEngineVoices, AFullQueueDropsEventsAndRecovers) {
    Mixer e;
    ASSERT_TRUE(e.load(0, flat(10)));
    const int flood = 3 * Mixer::EventCapacity;
    for (int i = 0; i < flood; ++i)
        e.stop(0, at(0));
    EXPECT_GT(e.droppedEvents(), 0u);
    std::vector<float> out = renderFrames(e, 256);
    EXPECT_EQ(firstSound(out), -1);
    e.play(0, at(e.renderedFrames() + 10));
    out = renderFrames(e, 256);
    EXPECT_EQ(firstSound(out), 10);
}

TEST(AudioEngineSynth, WordsLandOnTheNearestBlockBoundary) {
    if (!std::filesystem::exists(SoundFont))
        FAIL() << "no SoundFont at " << SoundFont
               << ": install the Debian package timgm6mb-soundfont";
    auto renderNoteAt = [](double frame) {
        Mixer e;
        EXPECT_TRUE(e.loadSoundFont(SoundFont));
        auto out = openSynthOut(e);
        out->shortMsg(0x643C90, at(frame)); // note 60, velocity 100, channel 1
        return renderFrames(e, 2048, 100);
    };
    const std::vector<float> at64 = renderNoteAt(64);
    EXPECT_GT(*std::max_element(at64.begin(), at64.end()), 0.01f);
    EXPECT_TRUE(renderNoteAt(33) == at64);
    EXPECT_TRUE(renderNoteAt(95) == at64);
    EXPECT_FALSE(renderNoteAt(96) == at64);
    EXPECT_TRUE(renderNoteAt(96) == renderNoteAt(128));
}

TEST(AudioEngineSynth, ResetSilencesEveryChannel) {
    if (!std::filesystem::exists(SoundFont))
        FAIL() << "no SoundFont at " << SoundFont
               << ": install the Debian package timgm6mb-soundfont";
    auto tailPeak = [](bool reset) {
        Mixer e;
        EXPECT_TRUE(e.loadSoundFont(SoundFont));
        auto out = openSynthOut(e);
        for (int ch = 0; ch < 16; ++ch) {
            out->shortMsg(0xC0u + ch + (19u << 8), 0); // church organ: sustains while held
            out->shortMsg(0x7F3C90u + ch, 0);
        }
        out->shortMsg(0x2000E0u, 0); // pitch bend centre
        out->shortMsg(0x4007B0u, 0); // channel volume
        out->shortMsg(0x40D0u, 0);   // channel pressure
        out->shortMsg(0x403CA0u, 0); // key pressure
        if (reset)
            out->reset(at(4410));
        const std::vector<float> mix = renderFrames(e, 66150);
        float peak = 0.0f;
        for (std::size_t i = 2 * 44100; i < mix.size(); ++i) // the last half second
            peak = std::max(peak, std::fabs(mix[i]));
        return peak;
    };
    EXPECT_GT(tailPeak(false), 0.05f);
    EXPECT_LT(tailPeak(true), 0.001f);
}

// The SoundFont loads while the window appears: a note played before it is ready waits for it
// and sounds, rather than being lost; the sound output keeps running meanwhile.
TEST(SoundFontPath, NamedFileFirstThenTheInstalledOnes) {
    const std::string mine = ::testing::TempDir() + "/mine.sf2";
    std::ofstream(mine) << "x";
    EXPECT_EQ(FindSoundFont(mine), mine);
    std::string firstInstalled;
    for (const std::string& p : DefaultSoundFonts())
        if (firstInstalled.empty() && std::filesystem::is_regular_file(p))
            firstInstalled = p;
    EXPECT_EQ(FindSoundFont("/no/such/file.sf2"), firstInstalled);
    EXPECT_EQ(FindSoundFont(), firstInstalled);
    std::remove(mine.c_str());
}

TEST(BoundedMpscQueue, ProducersOnSeveralThreadsLoseNothingAndKeepTheirOrder) {
    BoundedMpscQueue<std::uint64_t> queue(64); // small, so producers often find it full
    constexpr int Producers = 3;
    constexpr std::uint64_t PerProducer = 20000;
    std::vector<std::thread> producers;
    for (std::uint64_t p = 0; p < Producers; ++p)
        producers.emplace_back([&queue, p] {
            for (std::uint64_t i = 0; i < PerProducer; ++i)
                while (!queue.push(p << 32 | i))
                    std::this_thread::yield();
        });
    std::vector<std::uint64_t> next(Producers, 0);
    std::uint64_t received = 0;
    while (received < Producers * PerProducer) {
        std::uint64_t item;
        if (!queue.pop(item)) {
            std::this_thread::yield();
            continue;
        }
        const std::uint64_t p = item >> 32;
        ASSERT_LT(p, static_cast<std::uint64_t>(Producers));
        ASSERT_EQ(item & 0xFFFFFFFF, next[p]) << "producer " << p;
        ++next[p];
        ++received;
    }
    for (std::thread& t : producers)
        t.join();
    std::uint64_t extra;
    EXPECT_FALSE(queue.pop(extra));
}

// The end of the mix. Eight sines at 0.9 sum to 7.2 x full scale: a clamp would pin most of
// each period at +-1 (a harsh square); the limiter lowers the gain instead, so the output keeps
// within full scale and keeps its shape. A mix that reaches full scale and no further, and one
// after the gain has recovered, is left exactly as summed.
TEST(AudioEngineMix, AMixBeyondFullScaleIsLimitedNotClipped) {
    Mixer e;
    std::vector<std::int16_t> sine(44100);
    for (std::size_t i = 0; i < sine.size(); ++i)
        sine[i] = static_cast<std::int16_t>(
            std::lround(29491 * std::sin(2 * std::numbers::pi * i / 100.0)));
    for (int t = 0; t < 8; ++t) {
        ASSERT_TRUE(e.load(t, pcm16(sine, 1, 44100)));
        e.play(t, 0);
    }
    const std::vector<float> out = renderFrames(e, 22050);
    float peak = 0.0f;
    int pinned = 0, longestRun = 0, run = 0, flipped = 0;
    for (std::size_t f = 0; f < out.size() / 2; ++f) {
        const float x = out[2 * f];
        peak = std::max(peak, std::fabs(x));
        run = std::fabs(x) >= 0.9999f ? run + 1 : 0;
        pinned += run > 0;
        longestRun = std::max(longestRun, run);
        const double summed = std::sin(2 * std::numbers::pi * static_cast<double>(f) / 100.0);
        flipped += std::fabs(summed) > 0.01 && (x > 0) != (summed > 0);
    }
    EXPECT_LE(peak, 1.0f);
    EXPECT_GT(peak, 0.99f);
    EXPECT_LE(longestRun, 2); // no flat tops
    // At full scale only on the crests, two frames of each period of 100 (a clamp: over 90 %).
    EXPECT_LT(pinned, static_cast<int>(out.size() / 2 * 3 / 100));
    EXPECT_EQ(flipped, 0); // never wraps
    // Within a period the output is the sine under one gain, give or take the slide.
    double dot = 0, xx = 0, yy = 0;
    for (std::size_t f = 20000; f < 20100; ++f) {
        const double y = std::sin(2 * std::numbers::pi * static_cast<double>(f) / 100.0);
        dot += out[2 * f] * y;
        xx += out[2 * f] * out[2 * f];
        yy += y * y;
    }
    EXPECT_GT(dot / std::sqrt(xx * yy), 0.999);

    // Silence, then two flat samples summing to exactly full scale: untouched.
    for (int t = 0; t < 8; ++t)
        e.stop(t, at(e.renderedFrames()));
    renderFrames(e, 2 * 44100);
    ASSERT_TRUE(e.load(0, flat(10)));
    ASSERT_TRUE(e.load(1, flat(10)));
    e.play(0, at(e.renderedFrames() + 100));
    e.play(1, at(e.renderedFrames() + 100));
    const std::vector<float> quiet = renderFrames(e, 256);
    EXPECT_EQ(quiet[2 * 100], 1.0f);
    EXPECT_EQ(quiet[2 * 109 + 1], 1.0f);
    EXPECT_EQ(quiet[2 * 110], 0.0f);
}
