// The microphone capture on a fake input stream: what goes in is saved byte for byte, the
// status line's exact text, each failing step's message, and the states between recording,
// stopping, playing back and clearing.
#include "piano/Capture.h"
#include "FakeAudioInputStream.h"
#include "audio/Mixer.h"
#include "audio/OfflineRenderer.h"
#include "audio/SampleClock.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

using namespace steploom;
using namespace steploom::test;

namespace {

const char* const PlayFailed =
    "Start playing failed!\r\nClose other applications using multimedia.";

struct CaptureRig {
    QTemporaryDir dir;
    Mixer audio;
    SampleClock clock{audio};
    OfflineRenderer renderer{clock, 512};
    ScriptedPrompts prompts;
    FakeAudioInputStream mic;
    Capture capture{mic, prompts, &audio};

    std::vector<std::string> texts() const {
        std::vector<std::string> t;
        for (const auto& s : prompts.shown)
            t.push_back(s.text);
        return t;
    }
};

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(Capture, ASineRecordedIsSavedByteForByte) {
    CaptureRig rig;
    rig.capture.StartCapture();
    ASSERT_TRUE(rig.capture.isRecording());
    EXPECT_EQ(rig.mic.calls, (std::vector<std::string>{"open", "configure 2 16 44100", "start"}));
    const std::vector<std::int16_t> sine = FakeAudioInputStream::sine(110250);
    rig.mic.push(sine, 1000);
    EXPECT_EQ(rig.capture.CaptureMode(), "recording");
    EXPECT_EQ(rig.capture.CaptureLength(), "Length recording  2.5 s ( 441000 bytes)");
    rig.capture.StopCapture();
    EXPECT_EQ(rig.capture.CaptureMode(), "stopped");

    // A file of that name is replaced; a path with blanks is used as it stands.
    const QString path = rig.dir.filePath("my take.wav");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(100000, 'x'));
    old.close();
    rig.capture.SaveCapture(path.toStdString());
    EXPECT_TRUE(rig.prompts.shown.empty());
    const QByteArray wav = readAll(path);
    ASSERT_EQ(wav.size(), 44 + 441000);
    EXPECT_EQ(wav.left(4), "RIFF");
    EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
    const auto u32 = [&](int at) {
        return static_cast<std::uint32_t>(static_cast<std::uint8_t>(wav[at]) |
                                          static_cast<std::uint8_t>(wav[at + 1]) << 8 |
                                          static_cast<std::uint8_t>(wav[at + 2]) << 16 |
                                          static_cast<std::uint8_t>(wav[at + 3]) << 24);
    };
    EXPECT_EQ(u32(20), 0x00020001u); // PCM, 2 channels
    EXPECT_EQ(u32(24), 44100u);
    EXPECT_EQ(u32(28), 176400u);
    EXPECT_EQ(u32(32), 0x00100004u); // block alignment 4, 16 bits
    EXPECT_EQ(wav.mid(36, 4), "data");
    EXPECT_EQ(u32(40), 441000u);
    EXPECT_EQ(std::memcmp(wav.constData() + 44, sine.data(), 441000), 0);
}

TEST(Capture, StatusNumbersKeepTheirFractionAndLeadingBlank) {
    struct Case {
        std::int64_t ms;
        const char* text;
    } cases[] = {{2500, " 2.5"}, {0, " 0"},         {1000, " 1"},
                 {1, " 0.001"},  {61230, " 61.23"}, {-1500, "-1.5"}};
    for (const Case& c : cases)
        EXPECT_EQ(Capture::secondsText(c.ms), c.text) << c.ms;
    EXPECT_EQ(Capture::numberText(441000), " 441000");
    EXPECT_EQ(Capture::numberText(-4), "-4");

    CaptureRig rig;
    // No device open: the mode is unknown and the lengths count as 0.
    EXPECT_EQ(rig.capture.CaptureMode(), "N/A");
    EXPECT_EQ(rig.capture.CaptureLength(), "Length recording  0 s ( 0 bytes)");
    rig.capture.StartCapture();
    rig.mic.push(FakeAudioInputStream::sine(4410 * 3 + 7));
    EXPECT_EQ(rig.capture.CaptureLength(), "Length recording  0.3 s ( 52948 bytes)");
}

TEST(Capture, EachFailingStepShowsItsMessageAndStops) {
    struct Case {
        const char* name;
        void (*setUp)(FakeAudioInputStream&);
        std::vector<std::string> messages;
        bool recording;
    } cases[] = {
        {"no input device",
         [](FakeAudioInputStream& m) { m.hasDevice = false; },
         {"Opening new wave failed!"},
         false},
        {"format refused",
         [](FakeAudioInputStream& m) { m.refuseFormat = true; },
         {"Settings for recording not consistent", "Recording is not possible."},
         false},
        {"start refused",
         [](FakeAudioInputStream& m) { m.failStart = true; },
         {"Recording is not possible."},
         false},
        {"all well", [](FakeAudioInputStream&) {}, {}, true},
    };
    for (const Case& c : cases) {
        CaptureRig rig;
        c.setUp(rig.mic);
        rig.capture.StartCapture();
        EXPECT_EQ(rig.texts(), c.messages) << c.name;
        EXPECT_EQ(rig.capture.isRecording(), c.recording) << c.name;
        for (const auto& s : rig.prompts.shown)
            EXPECT_EQ(s.icon, PromptIcon::Warning);
    }

    CaptureRig rig;
    rig.mic.failClose = true;
    rig.capture.StartCapture();
    EXPECT_EQ(rig.texts(), std::vector<std::string>{});
    rig.capture.StartCapture(); // the device that is open cannot be closed
    EXPECT_EQ(rig.texts(), std::vector<std::string>{"Closing all MCI operations failed!"});

    CaptureRig stopRig;
    stopRig.capture.StartCapture();
    stopRig.mic.failStop = true;
    stopRig.capture.StopCapture();
    EXPECT_EQ(stopRig.texts(), std::vector<std::string>{"Stopping recording failed!"});

    // Wrong formats are refused before the device is asked.
    CaptureRig formatRig;
    ASSERT_TRUE(formatRig.capture.OpenCapture());
    formatRig.capture.SetCaptureFormat(2, 8, 44100);
    EXPECT_EQ(formatRig.texts(), std::vector<std::string>{"Settings for recording not consistent"});
    EXPECT_EQ(formatRig.mic.calls, std::vector<std::string>{"open"});
}

TEST(Capture, PlaysBackThroughTheEngineAndClearingClosesTheDevice) {
    CaptureRig rig;
    rig.capture.StartCapture();
    rig.mic.push(FakeAudioInputStream::sine(4410));
    rig.capture.StopCapture();
    rig.capture.PlayCapture();
    EXPECT_EQ(rig.capture.CaptureMode(), "playing");
    const std::vector<float> out = rig.renderer.render(6000);
    const std::vector<std::int16_t> sine = FakeAudioInputStream::sine(4410);
    for (int f = 0; f < 4410; f += 97)
        ASSERT_FLOAT_EQ(out[2 * f], sine[2 * f] / 32768.0f) << f;
    EXPECT_EQ(out[2 * 5000], 0.0f);
    EXPECT_EQ(rig.capture.CaptureMode(), "stopped");

    // Saving a capture that is being recorded keeps what has come so far; recording again
    // discards the previous take.
    rig.capture.StartCapture();
    EXPECT_EQ(rig.capture.frames(), 0);
    rig.mic.push(FakeAudioInputStream::sine(441));
    EXPECT_EQ(rig.capture.frames(), 441);

    rig.capture.CloseAllMci();
    EXPECT_EQ(rig.capture.CaptureMode(), "N/A");
    EXPECT_EQ(rig.mic.calls.back(), "close");
    rig.capture.PlayCapture();
    rig.capture.SaveCapture(rig.dir.filePath("x.wav").toStdString());
    EXPECT_EQ(rig.texts(),
              (std::vector<std::string>{PlayFailed, "Saving file failed, file name was: " +
                                                        rig.dir.filePath("x.wav").toStdString()}));
    EXPECT_FALSE(QFile::exists(rig.dir.filePath("x.wav")));
    // Nothing to save leaves a file of that name as it was.
    QFile kept(rig.dir.filePath("kept.wav"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write("an older take");
    kept.close();
    rig.capture.SaveCapture(kept.fileName().toStdString());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("an older take"));
}

TEST(Capture, AFullBufferDropsFramesInsteadOfAllocating) {
    CaptureBuffer buffer;
    // No room made ready: everything is dropped and counted.
    const std::vector<std::int16_t> sine = FakeAudioInputStream::sine(1000);
    buffer.captured(sine.data(), 1000);
    EXPECT_EQ(buffer.frames(), 0);
    EXPECT_EQ(buffer.droppedFrames(), 1000);
    buffer.clear();
    buffer.reserve();
    // Across chunk borders, up to the room made ready.
    const int room = (CaptureBuffer::SpareSeconds + 1) * CaptureBuffer::ChunkFrames;
    const std::vector<std::int16_t> lot = FakeAudioInputStream::sine(room + 500);
    buffer.captured(lot.data(), room + 500);
    EXPECT_EQ(buffer.frames(), room);
    EXPECT_EQ(buffer.droppedFrames(), 500);
    const std::vector<std::int16_t> back = buffer.samples();
    EXPECT_TRUE(std::equal(back.begin(), back.end(), lot.begin()));
}

TEST(Capture, TheCaptureThreadWritesWhileTheWindowMakesRoomAndReads) {
    // A capture thread delivering 20 s in small blocks as fast as it can, while the UI thread
    // keeps making room and copies what has arrived: every frame counted is the frame sent, and
    // every frame sent is either counted or, should the window have fallen behind by more than
    // the spare room, dropped.
    CaptureBuffer buffer;
    buffer.reserve();
    const int total = 20 * CaptureBuffer::ChunkFrames;
    std::atomic<bool> done{false};
    std::thread capture([&] {
        std::vector<std::int16_t> block(2 * 256);
        for (int at = 0; at < total; at += 256) {
            const int n = std::min(256, total - at);
            for (int i = 0; i < n; ++i) {
                block[2 * i] = static_cast<std::int16_t>((at + i) & 0x7FFF);
                block[2 * i + 1] = static_cast<std::int16_t>(-((at + i) & 0x7FFF));
            }
            buffer.captured(block.data(), n);
            // Paced a little, as a sound card is, so the UI thread keeps up.
            if ((at / 256) % 64 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        done = true;
    });
    std::int64_t checked = 0;
    while (!done || checked < buffer.frames()) {
        buffer.reserve();
        const std::vector<std::int16_t> s = buffer.samples();
        for (std::int64_t f = checked; f < static_cast<std::int64_t>(s.size() / 2); ++f)
            ASSERT_EQ(s[2 * f], static_cast<std::int16_t>(f & 0x7FFF)) << f;
        checked = static_cast<std::int64_t>(s.size() / 2);
        if (buffer.droppedFrames() > 0) break;
    }
    capture.join();
    EXPECT_EQ(buffer.droppedFrames() + buffer.frames(), total);
}
