// Choosing, losing and regaining the sound device, without a sound server: the fallback chain
// with fake openers, the watcher's two-second retries on a fake device, and the device-time
// arithmetic (JACK's 32-bit frame counter across its wrap, late callbacks).
#include "audio/AudioOutput.h"
#include "audio/AudioOutputWatch.h"
#include "audio/DeviceTiming.h"
#include "audio/Mixer.h"
#include "audio/PacedAudioOutput.h"
#include "audio/SampleClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace steploom;

namespace {

// A device that may be there or not: a paced output that refuses to start while absent and
// fails when pulled out while playing.
struct FakeDevice {
    std::string kind = "fake";
    bool present = true;
    std::atomic<bool> pulled{false};
    int starts = 0;  // attempts
    int started = 0; // successes
};

class FakeOutput final : public PacedAudioOutput {
public:
    explicit FakeOutput(FakeDevice& device) : PacedAudioOutput(128), device(device) {}
    ~FakeOutput() override { stopThread(); }
    bool start(SampleClock& clock) override {
        ++device.starts;
        if (!device.present) {
            trouble = device.kind + " is unplugged";
            return false;
        }
        device.pulled = false;
        const bool ok = PacedAudioOutput::start(clock);
        device.started += ok;
        return ok;
    }
    bool failed() const override { return device.pulled; }
    std::string failure() const override { return trouble; }
    std::string kind() const override { return device.kind; }
    std::unique_ptr<AudioOutput> reopened() const override {
        return std::make_unique<FakeOutput>(device);
    }

protected:
    void consume(const float*, int) override {}

private:
    FakeDevice& device;
    std::string trouble;
};

AudioOutputOpener openerOf(FakeDevice& device) {
    return {device.kind, [&device] { return std::make_unique<FakeOutput>(device); }};
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
        lines.push_back(text.substr(from, at - from));
    return lines;
}

} // namespace

TEST(AudioOutputChoice, AutoGoesOnToTheNextDeviceAndSaysWhyEachFailed) {
    struct Case {
        const char* name;
        std::vector<bool> present; // jack, pulse, alsa
        std::string playing;       // empty: none starts
        std::vector<std::string> lines;
        std::string failure;
    };
    const Case cases[] = {
        {"first works", {true, true, true}, "jack", {}, ""},
        {"jack missing",
         {false, true, true},
         "pulse",
         {"steploom: jack could not be opened (jack is unplugged); trying pulse"},
         ""},
        {"only alsa",
         {false, false, true},
         "alsa",
         {"steploom: jack could not be opened (jack is unplugged); trying pulse",
          "steploom: pulse could not be opened (pulse is unplugged); trying alsa"},
         ""},
        {"none",
         {false, false, false},
         "",
         {"steploom: jack could not be opened (jack is unplugged); trying pulse",
          "steploom: pulse could not be opened (pulse is unplugged); trying alsa",
          "steploom: alsa could not be opened (alsa is unplugged)"},
         "jack: jack is unplugged; pulse: pulse is unplugged; alsa: alsa is unplugged"},
    };
    for (const Case& c : cases) {
        FakeDevice jack, pulse, alsa;
        jack.kind = "jack", pulse.kind = "pulse", alsa.kind = "alsa";
        jack.present = c.present[0], pulse.present = c.present[1], alsa.present = c.present[2];
        Mixer engine;
        SampleClock clock(engine);
        FallbackAudioOutput output({openerOf(jack), openerOf(pulse), openerOf(alsa)});
        EXPECT_EQ(output.kind(), "none") << c.name;
        EXPECT_EQ(output.deviceCount(), 1) << c.name;
        ::testing::internal::CaptureStderr();
        const bool started = output.start(clock);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(started, !c.playing.empty()) << c.name;
        EXPECT_EQ(linesOf(err), c.lines) << c.name;
        EXPECT_EQ(output.failure(), c.failure) << c.name;
        EXPECT_EQ(clock.driven(), started) << c.name;
        if (started) {
            EXPECT_EQ(output.kind(), c.playing) << c.name;
            // Tried again after a loss: the same kind, quietly.
            const auto again = output.reopened();
            ASSERT_NE(again, nullptr);
            EXPECT_EQ(again->kind(), c.playing) << c.name;
        } else {
            EXPECT_EQ(output.reopened(), nullptr) << c.name;
        }
        output.stop();
        EXPECT_FALSE(clock.driven()) << c.name;
    }
}

TEST(AudioOutputChoice, AForcedDeviceThatFailsSaysWhy) {
    FakeDevice jack;
    jack.kind = "jack";
    jack.present = false;
    Mixer engine;
    SampleClock clock(engine);
    FallbackAudioOutput output({openerOf(jack)});
    EXPECT_EQ(output.kind(), "jack");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(output.start(clock));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "steploom: jack could not be opened (jack is unplugged)\n");
    EXPECT_EQ(output.failure(), "jack: jack is unplugged");
    // A retry of the same kind is quiet: the watcher tells the user itself.
    const auto again = output.reopened();
    ASSERT_NE(again, nullptr);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(again->start(clock));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// Parts that work in the sound device's own cycle (the JACK transport, the timebase master)
// look for the device behind the fallback that --audio=jack and auto make: the one it opened.
TEST(AudioOutputChoice, TheOutputPlayingBehindAFallbackIsFound) {
    FakeDevice gone, jack;
    gone.kind = "pulse";
    gone.present = false;
    jack.kind = "jack";
    Mixer engine;
    SampleClock clock(engine);
    FallbackAudioOutput output({openerOf(gone), openerOf(jack)});
    EXPECT_EQ(playingOutput(&output), nullptr) << "nothing plays before the start";
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(output.start(clock));
    ::testing::internal::GetCapturedStderr();
    AudioOutput* playing = playingOutput(&output);
    ASSERT_NE(playing, nullptr);
    EXPECT_NE(playing, &output);
    EXPECT_NE(dynamic_cast<FakeOutput*>(playing), nullptr);
    EXPECT_EQ(playing->kind(), "jack");
    output.stop();

    const auto null = makeAudioOutput("null");
    EXPECT_EQ(playingOutput(null.get()), null.get()) << "an output of its own is itself";
    EXPECT_EQ(playingOutput(nullptr), nullptr);
}

TEST(AudioOutputChoice, ServersNullAndWavFileOrNothing) {
    const std::pair<const char*, const char*> servers[] = {{"auto", "none"},
                                                           {"jack", "jack"},
                                                           {"pulse", "pulse"},
                                                           {"alsa", "alsa"},
                                                           {"alsa:hw:0", "alsa"}};
    for (const auto& [choice, kind] : servers) {
        const auto output = makeAudioOutput(choice);
        ASSERT_NE(dynamic_cast<FallbackAudioOutput*>(output.get()), nullptr) << choice;
        EXPECT_EQ(output->kind(), kind) << choice;
    }
    const auto null = makeAudioOutput("null");
    ASSERT_NE(null, nullptr);
    EXPECT_EQ(null->deviceCount(), 1);
    EXPECT_EQ(null->kind(), "null");
    EXPECT_EQ(makeAudioOutput("wav:"), nullptr);
    EXPECT_EQ(makeAudioOutput("oss"), nullptr);
    EXPECT_EQ(makeAudioOutput("alsa:"), nullptr);
    EXPECT_EQ(makeAudioOutput(""), nullptr);
    EXPECT_EQ(makeAudioOutput("null", 512)->latencyFrames(), 512);
}

// The device dies, the null output keeps time, the watcher tries the device every two
// seconds (no sooner), and once it is back it takes the clock over from the same frame.
TEST(AudioOutputWatch, TriesTheLostDeviceEveryTwoSecondsAndResumesOnTheSameFrame) {
    FakeDevice device;
    Mixer engine;
    SampleClock clock(engine);
    Nanos now = 0;
    std::unique_ptr<AudioOutput> output = std::make_unique<FakeOutput>(device);
    AudioOutputWatch watch(output, clock, 128, [&now] { return now; });
    ASSERT_TRUE(output->start(clock));
    using Change = AudioOutputWatch::Change;
    EXPECT_EQ(watch.check(), Change::None);

    device.pulled = true;
    device.present = false;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(watch.check(), Change::Lost);
    EXPECT_EQ(output->kind(), "null");
    EXPECT_TRUE(watch.waitingForDevice());
    EXPECT_TRUE(clock.driven());
    const int attempts = device.starts;
    now += AudioOutputWatch::RetryInterval - 1;
    EXPECT_EQ(watch.check(), Change::None);
    EXPECT_EQ(device.starts, attempts) << "tried before two seconds had passed";
    now += 1;
    EXPECT_EQ(watch.check(), Change::None);
    EXPECT_EQ(device.starts, attempts + 1);
    EXPECT_EQ(output->kind(), "null");
    EXPECT_TRUE(clock.driven()) << "the null output carries on after a failed try";
    now += AudioOutputWatch::RetryInterval;
    EXPECT_EQ(watch.check(), Change::None);
    EXPECT_EQ(device.starts, attempts + 2);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("the fake output stopped working"), std::string::npos) << err;
    // One line for the reason, not one per try.
    EXPECT_EQ(linesOf(err).size(), 2u) << err;

    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    device.present = true;
    const std::int64_t before = clock.position();
    EXPECT_GT(before, 0) << "the null output keeps the clock running";
    now += AudioOutputWatch::RetryInterval;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(watch.check(), Change::Back);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "steploom: sound through fake again\n");
    EXPECT_EQ(output->kind(), "fake");
    EXPECT_FALSE(watch.waitingForDevice());
    EXPECT_GE(clock.position(), before) << "the clock never goes back";
    now += 10 * AudioOutputWatch::RetryInterval;
    EXPECT_EQ(watch.check(), Change::None);
    output->stop();
    EXPECT_EQ(clock.lateEventCount(), 0u);
}

TEST(DeviceTiming, JacksFrameCounterIsUnwrappedAcrossItsWrap) {
    constexpr std::int64_t Wrap = std::int64_t{1} << 32;
    struct Case {
        std::int64_t reference;
        std::uint32_t value;
        std::int64_t expected;
    };
    const Case cases[] = {
        {0, 0, 0},
        {1000, 1256, 1256},
        {1256, 1000, 1000},                    // a little behind stays behind
        {Wrap - 100, 156, Wrap + 156},         // across the wrap, forwards
        {Wrap + 156, 0xFFFFFF9Cu, Wrap - 100}, // and back
        {3 * Wrap + 10, 5, 3 * Wrap + 5},
        {5 * Wrap - 1, 0, 5 * Wrap},
    };
    for (const Case& c : cases)
        EXPECT_EQ(unwrapNear(c.reference, c.value), c.expected)
            << c.reference << " beside " << c.value;

    // A server up for days: the counter read every period carries on past each wrap.
    FrameCounter64 counter;
    std::uint32_t raw = 0xFFFFF000u;
    std::int64_t expected = raw;
    EXPECT_EQ(counter.update(raw), expected);
    for (int cycle = 0; cycle < 64; ++cycle) {
        raw += 256;
        expected += 256;
        ASSERT_EQ(counter.update(raw), expected) << cycle;
    }
    EXPECT_GT(counter.value(), Wrap);
    // An xrun skips cycles; the counter follows.
    raw += 10 * 256;
    EXPECT_EQ(counter.update(raw), expected + 10 * 256);
}

TEST(DeviceTiming, ACallbackLaterThanTheBufferAllowsIsLate) {
    LateCallbackMeter meter;
    meter.setAllowance(10 * NanosPerMs);
    EXPECT_FALSE(meter.late(100 * NanosPerMs)); // the first has nothing before it
    EXPECT_FALSE(meter.late(110 * NanosPerMs)); // exactly the allowance
    EXPECT_TRUE(meter.late(121 * NanosPerMs));
    EXPECT_FALSE(meter.late(122 * NanosPerMs));
    meter.reset();
    EXPECT_FALSE(meter.late(500 * NanosPerMs)); // a new stream starts afresh

    // Frames and time at the device's own rate, beyond where a naive product would overflow.
    EXPECT_EQ(nanosOfFrames(48000, 48000), NanosPerSecond);
    EXPECT_EQ(nanosOfFrames(441, 44100), 10 * NanosPerMs);
    const std::int64_t week = std::int64_t{7} * 24 * 3600 * 96000;
    EXPECT_EQ(nanosOfFrames(week, 96000), std::int64_t{7} * 24 * 3600 * NanosPerSecond);
    EXPECT_EQ(wholeFramesIn(std::int64_t{7} * 24 * 3600 * NanosPerSecond, 96000), week);
    EXPECT_EQ(wholeFramesIn(NanosPerMs, 48000), 48);
}
