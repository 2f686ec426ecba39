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

#include <sndfile.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

using namespace steploom;

namespace {

// The SoundFont test below fails, rather than skips, when this file is absent, because the
// built-in synth is listed only once a SoundFont is loaded.
const std::string SoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty vector, which
// checkWavHeader then reports as shorter than a header.
std::vector<unsigned char> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Little-endian read. The top byte is widened to uint32 before the 24-bit shift, so a byte of 0x80
// or more cannot shift into the sign bit of int.
std::uint32_t u32(const std::vector<unsigned char>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}
// Little-endian 16-bit read. Callers cast the result to int16_t to get signed PCM samples back.
std::uint16_t u16(const std::vector<unsigned char>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// Checks a PCM 16-bit stereo 44100 Hz header whose sizes match the file; returns the frames.
std::size_t checkWavHeader(const std::vector<unsigned char>& b) {
    EXPECT_GE(b.size(), 44u);
    // Stopping here on a short file keeps every fixed offset below inside the vector.
    if (b.size() < 44)
        return 0;
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    // The RIFF size counts everything after its own 8 bytes, so a 3-frame file of 56 bytes must
    // say 48.
    EXPECT_EQ(u32(b, 4), b.size() - 8);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u32(b, 16), 16u);
    EXPECT_EQ(u16(b, 20), 1); // PCM
    EXPECT_EQ(u16(b, 22), 2); // stereo
    EXPECT_EQ(u32(b, 24), 44100u);
    // Byte rate is the rate times the 4-byte block (2 channels × 2 bytes).
    EXPECT_EQ(u32(b, 28), 44100u * 4);
    EXPECT_EQ(u16(b, 32), 4);
    EXPECT_EQ(u16(b, 34), 16);
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    // The data size must be the rest of the file. The frame count is that divided by 4, e.g. 12
    // data bytes give 3 frames.
    EXPECT_EQ(u32(b, 40), b.size() - 44);
    return (b.size() - 44) / 4;
}

} // namespace

TEST(AudioOutputChoice, TheWavFileOutputTakesItsPath) {
    // The text after "wav:" becomes the file path of a WavFileAudioOutput.
    const auto wav = makeAudioOutput("wav:/tmp/out.wav");
    ASSERT_NE(dynamic_cast<WavFileAudioOutput*>(wav.get()), nullptr);
    EXPECT_EQ(dynamic_cast<WavFileAudioOutput*>(wav.get())->filePath(), "/tmp/out.wav");
}

TEST(WavWriter, WritesClippedSixteenBitStereoAndFinishesTheHeader) {
    const std::string path = ::testing::TempDir() + "/writer.wav";
    {
        WavWriter w;
        ASSERT_TRUE(w.open(path));
        // Three interleaved stereo frames. 0.5 scales to 16384, 1.5 and 1.0 clip to 32767, and
        // -2.0 clips to -32767, not -32768, so the scale is symmetric.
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

    // A writer whose open failed refuses every write, even an empty one.
    WavWriter bad;
    EXPECT_FALSE(bad.open("/no/such/folder/x.wav"));
    EXPECT_FALSE(bad.write(nullptr, 0));
}

// The RIFF sizes are 32-bit: a file stops at its limit (injected small here) and says so; it
// never claims to hold frames it dropped. The header states the writer's rate.
TEST(WavWriter, StopsAtTheSizeLimitAndSaysSoAndStatesItsRate) {
    const std::string path = ::testing::TempDir() + "/limit.wav";
    // A limit of 40 data bytes is 10 stereo frames. The first 8 frames (32 bytes) fit. Of the next
    // 8, only 2 fit, so write returns false and framesWritten stops at 10.
    WavWriter w(48000, 10 * 4);
    ASSERT_TRUE(w.open(path));
    const std::vector<float> frames(2 * 8, 0.25f);
    EXPECT_TRUE(w.write(frames.data(), 8));
    EXPECT_FALSE(w.full());
    EXPECT_FALSE(w.write(frames.data(), 8)) << "the frames beyond the limit were dropped";
    EXPECT_TRUE(w.full());
    EXPECT_EQ(w.framesWritten(), 10);
    // Once full, raw PCM writes are refused too.
    EXPECT_FALSE(w.writePcm(nullptr, 1));
    EXPECT_TRUE(w.finish()) << "the file is complete up to the limit";
    const std::vector<unsigned char> b = readFile(path);
    // 44 header bytes plus exactly the 40 data bytes that fit.
    ASSERT_EQ(b.size(), 44u + 40u);
    EXPECT_EQ(u32(b, 24), 48000u);
    EXPECT_EQ(u32(b, 28), 48000u * 4);
    EXPECT_EQ(u32(b, 40), 40u);
    std::remove(path.c_str());
    // Both limits are multiples of 4, so a stereo 16-bit frame is never split. With the 36 header
    // bytes counted by the RIFF size, the largest plain file still fits the 32-bit field.
    EXPECT_EQ(WavWriter::MaxDataBytes % 4, 0);
    EXPECT_EQ(WavWriter::RiffMaxDataBytes % 4, 0);
    EXPECT_LE(WavWriter::RiffMaxDataBytes + 36, std::int64_t{0xFFFFFFFF});
}

// The plain WAV header, byte for byte, of every kind of file the program writes: the render and
// the recording (stereo at the clock's rate), the capture (stereo 44100 Hz, 16-bit samples
// given as they are) and short mono samples (WriteMonoWav).
TEST(WavWriter, WritesTheClassicFortyFourByteHeader) {
    struct Case {
        const char* name;
        int rate;
        int channels;
        int frames;
    };
    const Case cases[] = {
        {"empty stereo", 44100, 2, 0},
        {"stereo at the clock's rate", 48000, 2, 3},
        {"stereo, more than one block", 44100, 2, 5000},
        {"mono sample", 22050, 1, 7},
        {"empty mono", 8000, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = ::testing::TempDir() + "/header.wav";
        // One int16 per channel per frame. The cast in the fill wraps i*37-20000, giving both
        // negative and positive samples.
        std::vector<std::int16_t> samples(static_cast<std::size_t>(c.frames * c.channels));
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<std::int16_t>(i * 37 - 20000);
        if (c.channels == 1) {
            ASSERT_TRUE(WriteMonoWav(path, c.rate, samples));
        } else {
            WavWriter w(c.rate);
            ASSERT_TRUE(w.open(path));
            ASSERT_TRUE(w.writePcm(samples.data(), c.frames));
            ASSERT_TRUE(w.finish());
        }
        // Worked case, mono at 22050 Hz with 7 frames: 14 data bytes, a RIFF size of 50, a block
        // align of 2 and a byte rate of 44100.
        const std::uint32_t dataBytes = 2u * static_cast<std::uint32_t>(samples.size());
        const std::uint32_t align = 2u * static_cast<std::uint32_t>(c.channels);
        std::vector<unsigned char> expected;
        // text appends a 4-character tag. le appends the low `bytes` bytes of v, least significant
        // first.
        const auto text = [&](const char* t) { expected.insert(expected.end(), t, t + 4); };
        const auto le = [&](std::uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i)
                expected.push_back(static_cast<unsigned char>(v >> (8 * i)));
        };
        text("RIFF");
        le(36 + dataBytes, 4);
        text("WAVE");
        text("fmt ");
        le(16, 4);
        le(1, 2); // PCM
        le(static_cast<std::uint32_t>(c.channels), 2);
        le(static_cast<std::uint32_t>(c.rate), 4);
        le(static_cast<std::uint32_t>(c.rate) * align, 4);
        le(align, 2);
        le(16, 2);
        text("data");
        le(dataBytes, 4);
        for (std::int16_t v : samples)
            le(static_cast<std::uint16_t>(v), 2);
        // The whole file is compared, so any padding, extra chunk or wrong size byte fails the
        // case.
        EXPECT_EQ(readFile(path), expected);
        std::remove(path.c_str());
    }
}

// Past the most a plain WAV file holds (a small limit injected here), the file is completed as
// RF64 and keeps every frame; up to that limit it stays plain WAV. Both read back through
// libsndfile with the very samples written.
TEST(WavWriter, PassesThePlainWavSizeAsRf64) {
    struct Case {
        const char* name;
        int channels;
        // The plain limit reaches the writer in bytes: riffFrames × 2 bytes × channels.
        std::int64_t riffFrames;          // the plain WAV limit, in frames
        std::vector<std::int64_t> writes; // frames a write
        bool rf64;
    };
    // With a limit of 10 frames, writes of 4 and 6 end exactly on it and stay RIFF. Writes of 10
    // and 1 pass it by one frame and switch to RF64. A limit of 0 makes any frame RF64.
    const Case cases[] = {
        {"up to the limit exactly", 2, 10, {4, 6}, false},
        {"one frame past it", 2, 10, {10, 1}, true},
        {"a write across it", 2, 10, {8, 8}, true},
        {"mono across it", 1, 5, {3, 9}, true},
        {"past it from the start", 2, 0, {3}, true},
        {"moved over more than one buffer", 2, 1, {400000}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = ::testing::TempDir() + "/rf64.wav";
        // MaxDataBytes as the hard limit keeps the size cap from dropping frames, so only the
        // plain-WAV limit is exercised.
        WavWriter w(48000, WavWriter::MaxDataBytes, c.riffFrames * 2 * c.channels);
        w.setChannels(c.channels);
        ASSERT_TRUE(w.open(path));
        std::vector<std::int16_t> all;
        for (std::int64_t n : c.writes) {
            std::vector<std::int16_t> part(static_cast<std::size_t>(n * c.channels));
            for (std::size_t i = 0; i < part.size(); ++i)
                part[i] = static_cast<std::int16_t>((all.size() + i) * 7);
            ASSERT_TRUE(w.writePcm(part.data(), n));
            all.insert(all.end(), part.begin(), part.end());
        }
        EXPECT_EQ(w.isRf64(), c.rf64);
        ASSERT_TRUE(w.finish());

        const std::vector<unsigned char> b = readFile(path);
        const std::size_t header = c.rf64 ? WavWriter::Rf64HeaderBytes : WavWriter::HeaderBytes;
        ASSERT_EQ(b.size(), header + 2 * all.size());
        EXPECT_EQ(std::string(b.begin(), b.begin() + 4), c.rf64 ? "RF64" : "RIFF");
        if (c.rf64) {
            // A 64-bit field is stored as two little-endian 32-bit halves, low half first.
            const auto u64 = [&](std::size_t at) {
                return u32(b, at) | std::uint64_t{u32(b, at + 4)} << 32;
            };
            // In RF64 the 32-bit RIFF and data sizes hold 0xFFFFFFFF. The real RIFF size, data
            // size and frame count sit at offsets 20, 28 and 36 of the ds64 chunk.
            EXPECT_EQ(u32(b, 4), 0xFFFFFFFFu);
            EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEds64");
            EXPECT_EQ(u64(20), b.size() - 8);
            EXPECT_EQ(u64(28), 2 * all.size());
            EXPECT_EQ(u64(36), all.size() / c.channels);
            // The ds64 chunk pushes fmt to offset 48, so channels sit at 58, the rate at 60 and
            // the data chunk at 72.
            EXPECT_EQ(std::string(b.begin() + 48, b.begin() + 52), "fmt ");
            EXPECT_EQ(u16(b, 58), c.channels);
            EXPECT_EQ(u32(b, 60), 48000u);
            EXPECT_EQ(std::string(b.begin() + 72, b.begin() + 76), "data");
            EXPECT_EQ(u32(b, 76), 0xFFFFFFFFu);
        }

        // libsndfile reads the file back as an independent check of both the format and the
        // samples.
        SF_INFO info{};
        SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
        EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, c.rf64 ? SF_FORMAT_RF64 : SF_FORMAT_WAV);
        EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
        EXPECT_EQ(info.channels, c.channels);
        EXPECT_EQ(info.samplerate, 48000);
        EXPECT_EQ(info.frames, static_cast<sf_count_t>(all.size()) / c.channels);
        // Room for one frame more than was written: the file holds no more than that.
        std::vector<std::int16_t> back(all.size() + static_cast<std::size_t>(c.channels));
        EXPECT_EQ(sf_read_short(f, back.data(), static_cast<sf_count_t>(back.size())),
                  static_cast<sf_count_t>(all.size()));
        back.resize(all.size());
        EXPECT_TRUE(back == all) << "the samples come back in order";
        sf_close(f);
        std::remove(path.c_str());
    }
}

TEST(PacedAudioOutputs, RenderInRealTimeAndTheWavFileHoldsTheMix) {
    const std::string path = ::testing::TempDir() + "/output.wav";
    Mixer engine;
    SampleClock clock(engine);
    PcmSound s;
    s.bitsPerSample = 16;
    s.sampleRate = 44100;
    // 8820 bytes of 16-bit samples; the count of 4410 loud frames below expects one tenth of a
    // second at 44100 Hz, played once.
    s.data.assign(2 * 4410, 0x40); // 0x4040 = 0.502
    ASSERT_TRUE(engine.load(0, s));
    {
        WavFileAudioOutput out(path);
        ASSERT_TRUE(out.start(clock));
        // While the output runs it drives the clock. stop() releases the clock again.
        EXPECT_TRUE(clock.driven());
        EXPECT_FALSE(out.start(clock)); // already running
        EXPECT_EQ(out.latencyFrames(), AudioOutput::DefaultBufferFrames);
        // Waiting first lets the output thread start before play(). The following 300 ms covers
        // the whole 100 ms sample.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        engine.play(0, clock.now()); // from the UI thread: at the clock's horizon
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        out.stop();
        EXPECT_FALSE(clock.driven());
    }
    EXPECT_GT(engine.renderedFrames(), 0);
    const std::vector<unsigned char> b = readFile(path);
    const std::size_t frames = checkWavHeader(b);
    // Every frame the mixer rendered reached the file, none more and none fewer.
    EXPECT_EQ(static_cast<std::int64_t>(frames), engine.renderedFrames());
    int loud = 0;
    for (std::size_t f = 0; f < frames; ++f)
        loud += static_cast<std::int16_t>(u16(b, 44 + 4 * f)) > 16000;
    EXPECT_EQ(loud, 4410); // the whole sample, once
    std::remove(path.c_str());

    WavFileAudioOutput unwritable("/no/such/folder/x.wav");
    // start fails when the file cannot be created.
    EXPECT_FALSE(unwritable.start(clock));
}

TEST(SystemMidiDevices, TheBuiltInSynthComesFirstThenThePorts) {
    Mixer engine;
    {
        SystemMidiDevices none(engine); // no SoundFont: only ports, if any
        EXPECT_EQ(none.name(-1), "Midi Mapper");
        // Opening the index equal to count() gives null, with or without devices.
        EXPECT_EQ(none.open(none.count()), nullptr);
        if (none.count() == 0) {
            // With no devices at all, the mapper (-1) opens nothing either. Once the synth exists,
            // it opens a device.
            EXPECT_EQ(none.open(-1), nullptr);
            EXPECT_EQ(none.open(0), nullptr);
        }
    }
    // FAIL rather than skip, so a machine without the SoundFont cannot pass this test silently.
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
    // Out-of-range indexes give an empty name, and -2 opens nothing.
    EXPECT_EQ(devices.name(devices.count()), "");
    EXPECT_NE(devices.open(-1), nullptr);
    EXPECT_NE(devices.open(0), nullptr);
    EXPECT_EQ(devices.open(devices.count()), nullptr);
    EXPECT_EQ(devices.open(-2), nullptr);
}

// The sound device dies while a pattern plays: the null output takes the clock over from the
// same frame, and the timer events go on firing on time.
TEST(AudioOutputWatch, ADeadDeviceHandsTheClockToTheNullOutput) {
    // A paced output that only reports failure when told to. It discards the audio it is given,
    // and its destructor stops the pacing thread before its members go.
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
    // The watch holds the owning pointer, so on failure it can put a null output in its place.
    AudioOutputWatch watch(output, clock, 128);
    ASSERT_TRUE(output->start(clock));
    // A repeating event that increments ticks through its context pointer. Its count shows whether
    // the clock keeps firing after the handover.
    clock.setEvent(
        5, [](void* c, TimerId, std::uint64_t) { ++*static_cast<std::atomic<int>*>(c); }, &ticks,
        0, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    using Change = AudioOutputWatch::Change;
    // A healthy output gives no change.
    EXPECT_EQ(watch.check(), Change::None);
    static_cast<DyingOutput*>(output.get())->dead = true;
    const std::int64_t before = clock.position();
    ::testing::internal::CaptureStderr();
    // The first check after failure reports Lost and names the dead output's kind on stderr. A
    // later check on the null output reports None.
    ASSERT_EQ(watch.check(), Change::Lost);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("the test output stopped working"),
              std::string::npos);
    EXPECT_EQ(output->kind(), "null");
    // The null output continues from the dead output's position and never moves the clock back.
    EXPECT_GE(clock.position(), before);
    const int ticked = ticks;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // In 100 ms after the handover, the event must fire more than five more times.
    EXPECT_GT(ticks.load(), ticked + 5);
    EXPECT_EQ(watch.check(), Change::None);
    output->stop();
    // No event fired late across the handover.
    EXPECT_EQ(clock.lateEventCount(), 0u);
}
