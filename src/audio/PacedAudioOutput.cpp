#include "audio/PacedAudioOutput.h"

#include "audio/DeviceTiming.h"
#include "audio/FrameTime.h"
#include "system/RealtimeThread.h"
#include "audio/SampleClock.h"

#include <algorithm>

namespace steploom {

PacedAudioOutput::PacedAudioOutput(int bufferFrames)
    : bufferFrames(std::clamp(bufferFrames, 16, 8192)) {}

PacedAudioOutput::~PacedAudioOutput() {
    stopThread();
}

bool PacedAudioOutput::start(SampleClock& clock) {
    if (thread.joinable()) return false;
    rate.store(clock.sampleRate(), std::memory_order_release);
    if (!prepare()) return false;
    buffer.assign(2 * static_cast<std::size_t>(bufferFrames), 0.0f);
    quit.store(false);
    driving = &clock;
    clock.attachDriver();
    thread = std::thread([this, c = &clock] { run(c); });
    return true;
}

void PacedAudioOutput::stopThread() {
    if (!thread.joinable()) return;
    quit.store(true);
    thread.join();
    driving->detachDriver();
    driving = nullptr;
}

void PacedAudioOutput::stop() {
    if (!thread.joinable()) return;
    stopThread();
    finished();
}

void PacedAudioOutput::run(SampleClock* clock) {
    RequestRealtimeScheduling();
    const Nanos origin = monotonicNow();
    const int perSecond = clock->sampleRate();
    const Nanos bufferNanos = nanosOfFrames(bufferFrames, perSecond);
    std::int64_t frames = 0;
    while (!quit.load(std::memory_order_relaxed)) {
        // A card would play this buffer once the one before it has been heard.
        clock->noteBufferHeardAt(origin + nanosOfFrames(frames + bufferFrames, perSecond));
        clock->process(buffer.data(), bufferFrames);
        consume(buffer.data(), bufferFrames);
        frames += bufferFrames;
        Nanos next = origin + nanosOfFrames(frames, perSecond);
        const Nanos now = monotonicNow();
        if (now > next + 100 * NanosPerMs) {
            // Far behind (the machine was suspended, or a debugger stopped us): the sound
            // carries on from now instead of rendering the missed time in a burst.
            clock->countUnderrun();
            frames += wholeFramesIn(now - next, perSecond);
            next = origin + nanosOfFrames(frames, perSecond);
        } else if (now > next + bufferNanos) {
            // Later than a card's buffer would have lasted: a card would have gone silent.
            clock->countUnderrun();
        }
        std::this_thread::sleep_until(
            std::chrono::steady_clock::time_point(std::chrono::nanoseconds(next)));
    }
}

} // namespace steploom
