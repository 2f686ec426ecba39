// Where the mix goes and where MIDI goes: the output choices, the WAV writer and WAV output,
// the real-time paced null output, and the MIDI device list of the machine.
#include "audio/AudioOutput.h"
#include "audio/Mixer.h"
#include "audio/AudioOutputWatch.h"
#include "audio/PacedAudioOutput.h"
#include "audio/RtAudioOutput.h"
#include "audio/SampleClock.h"
#include "midi/SystemMidiDevices.h"
#include "audio/WavFileAudioOutput.h"
#include "audio/WavWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

using namespace steploom;

namespace {

const std::string SoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

std::vector<unsigned char> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t u32(const std::vector<unsigned char>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}
std::uint16_t u16(const std::vector<unsigned char>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// Checks a PCM 16-bit stereo 44100 Hz header whose sizes match the file; returns the frames.
std::size_t checkWavHeader(const std::vector<unsigned char>& b) {
    EXPECT_GE(b.size(), 44u);
    if (b.size() < 44)
        return 0;
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(u32(b, 4), b.size() - 8);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u32(b, 16), 16u);
    EXPECT_EQ(u16(b, 20), 1); // PCM
    EXPECT_EQ(u16(b, 22), 2); // stereo
    EXPECT_EQ(u32(b, 24), 44100u);
    EXPECT_EQ(u32(b, 28), 44100u * 4);
    EXPECT_EQ(u16(b, 32), 4);
    EXPECT_EQ(u16(b, 34), 16);
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    EXPECT_EQ(u32(b, 40), b.size() - 44);
    return (b.size() - 44) / 4;
}

} // namespace

TEST(AudioOutputChoice, TheWavFileOutputTakesItsPath) {
    const auto wav = makeAudioOutput("wav:/tmp/out.wav");
    ASSERT_NE(dynamic_cast<WavFileAudioOutput*>(wav.get()), nullptr);
    EXPECT_EQ(dynamic_cast<WavFileAudioOutput*>(wav.get())->filePath(), "/tmp/out.wav");
}

TEST(WavWriter, WritesClippedSixteenBitStereoAndFinishesTheHeader) {
    const std::string path = ::testing::TempDir() + "/writer.wav";
    {
        WavWriter w;
        ASSERT_TRUE(w.open(path));
        const float frames[] = {0.5f, -0.5f, 1.5f, -2.0f, 0.0f, 1.0f};
        ASSERT_TRUE(w.write(frames, 3));
        EXPECT_EQ(w.framesWritten(), 3);
        // The destructor finishes the file.
    }
    const std::vector<unsigned char> b = readFile(path);
    EXPECT_EQ(checkWavHeader(b), 3u);
    const std::int16_t expected[] = {16384, -16384, 32767, -32767, 0, 32767};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(static_cast<std::int16_t>(u16(b, 44 + 2 * i)), expected[i]) << i;
    std::remove(path.c_str());

    WavWriter bad;
    EXPECT_FALSE(bad.open("/no/such/folder/x.wav"));
    EXPECT_FALSE(bad.write(nullptr, 0));
}

// The RIFF sizes are 32-bit: a file stops at its limit (injected small here) and says so; it
// never claims to hold frames it dropped. The header states the writer's rate.
TEST(WavWriter, StopsAtTheSizeLimitAndSaysSoAndStatesItsRate) {
    const std::string path = ::testing::TempDir() + "/limit.wav";
    WavWriter w(48000, 10 * 4);
    ASSERT_TRUE(w.open(path));
    const std::vector<float> frames(2 * 8, 0.25f);
    EXPECT_TRUE(w.write(frames.data(), 8));
    EXPECT_FALSE(w.full());
    EXPECT_FALSE(w.write(frames.data(), 8)) << "the frames beyond the limit were dropped";
    EXPECT_TRUE(w.full());
    EXPECT_EQ(w.framesWritten(), 10);
    EXPECT_FALSE(w.writePcm(nullptr, 1));
    EXPECT_TRUE(w.finish()) << "the file is complete up to the limit";
    const std::vector<unsigned char> b = readFile(path);
    ASSERT_EQ(b.size(), 44u + 40u);
    EXPECT_EQ(u32(b, 24), 48000u);
    EXPECT_EQ(u32(b, 28), 48000u * 4);
    EXPECT_EQ(u32(b, 40), 40u);
    std::remove(path.c_str());
    EXPECT_EQ(WavWriter::MaxDataBytes % 4, 0);
    EXPECT_LE(WavWriter::MaxDataBytes + 36, std::int64_t{0xFFFFFFFF});
}

TEST(PacedAudioOutputs, RenderInRealTimeAndTheWavFileHoldsTheMix) {
    const std::string path = ::testing::TempDir() + "/output.wav";
    Mixer engine;
    SampleClock clock(engine);
    PcmSound s;
    s.bitsPerSample = 16;
    s.sampleRate = 44100;
    s.data.assign(2 * 4410, 0x40); // 0x4040 = 0.502
    ASSERT_TRUE(engine.load(0, s));
    {
        WavFileAudioOutput out(path);
        ASSERT_TRUE(out.start(clock));
        EXPECT_TRUE(clock.driven());
        EXPECT_FALSE(out.start(clock)); // already running
        EXPECT_EQ(out.latencyFrames(), AudioOutput::DefaultBufferFrames);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        engine.play(0, clock.now()); // from the UI thread: at the clock's horizon
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        out.stop();
        EXPECT_FALSE(clock.driven());
    }
    EXPECT_GT(engine.renderedFrames(), 0);
    const std::vector<unsigned char> b = readFile(path);
    const std::size_t frames = checkWavHeader(b);
    EXPECT_EQ(static_cast<std::int64_t>(frames), engine.renderedFrames());
    int loud = 0;
    for (std::size_t f = 0; f < frames; ++f)
        loud += static_cast<std::int16_t>(u16(b, 44 + 4 * f)) > 16000;
    EXPECT_EQ(loud, 4410); // the whole sample, once
    std::remove(path.c_str());

    WavFileAudioOutput unwritable("/no/such/folder/x.wav");
    EXPECT_FALSE(unwritable.start(clock));
}

TEST(SystemMidiDevices, TheBuiltInSynthComesFirstThenThePorts) {
    Mixer engine;
    {
        SystemMidiDevices none(engine); // no SoundFont: only ports, if any
        EXPECT_EQ(none.name(-1), "Midi Mapper");
        EXPECT_EQ(none.open(none.count()), nullptr);
        if (none.count() == 0) {
            EXPECT_EQ(none.open(-1), nullptr);
            EXPECT_EQ(none.open(0), nullptr);
        }
    }
    if (!std::filesystem::exists(SoundFont))
        FAIL() << "no SoundFont at " << SoundFont
               << ": install the Debian package timgm6mb-soundfont";
    ASSERT_TRUE(engine.loadSoundFont(SoundFont));
    SystemMidiDevices devices(engine);
    EXPECT_GE(devices.count(), 1);
    EXPECT_EQ(devices.name(-1), "Midi Mapper");
    EXPECT_EQ(devices.name(0), "StepLoom GM Synth");
    for (int d = 1; d < devices.count(); ++d)
        EXPECT_LE(devices.name(d).size(), 31u);
    EXPECT_EQ(devices.name(devices.count()), "");
    EXPECT_NE(devices.open(-1), nullptr);
    EXPECT_NE(devices.open(0), nullptr);
    EXPECT_EQ(devices.open(devices.count()), nullptr);
    EXPECT_EQ(devices.open(-2), nullptr);
}

// The sound device dies while a pattern plays: the null output takes the clock over from the
// same frame, and the timer events go on firing on time.
TEST(AudioOutputWatch, ADeadDeviceHandsTheClockToTheNullOutput) {
    struct DyingOutput final : PacedAudioOutput {
        std::atomic<bool> dead{false};
        ~DyingOutput() override { stopThread(); }
        bool failed() const override { return dead; }
        std::string kind() const override { return "test"; }
        void consume(const float*, int) override {}
    };
    Mixer engine;
    SampleClock clock(engine);
    std::atomic<int> ticks{0};
    std::unique_ptr<AudioOutput> output = std::make_unique<DyingOutput>();
    AudioOutputWatch watch(output, clock, 128);
    ASSERT_TRUE(output->start(clock));
    clock.setEvent(
        5, [](void* c, TimerId, std::uint64_t) { ++*static_cast<std::atomic<int>*>(c); }, &ticks,
        0, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    using Change = AudioOutputWatch::Change;
    EXPECT_EQ(watch.check(), Change::None);
    static_cast<DyingOutput*>(output.get())->dead = true;
    const std::int64_t before = clock.position();
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(watch.check(), Change::Lost);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("the test output stopped working"),
              std::string::npos);
    EXPECT_EQ(output->kind(), "null");
    EXPECT_GE(clock.position(), before);
    const int ticked = ticks;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_GT(ticks.load(), ticked + 5);
    EXPECT_EQ(watch.check(), Change::None);
    output->stop();
    EXPECT_EQ(clock.lateEventCount(), 0u);
}
