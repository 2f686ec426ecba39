/*
 * A thread paces an AudioEngine against the steady clock. It renders BufferFrames into a buffer,
 * hands them to consume(), then sleeps until the moment the next buffer is due. Each time is
 * derived from the frame count since the thread started, so errors do not accumulate. start()
 * prepares the buffer and sets the engine's latency before the thread exists. stop() joins the
 * thread and then calls finished().
 */
#include "platform/PacedAudioOutput.h"

#include "platform/AudioEngine.h"

#include <chrono>

namespace steploom {

namespace {
Nanos monotonicNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
Nanos nanosOfFrames(std::int64_t frames) {
    constexpr std::int64_t rate = AudioEngine::SampleRate;
    // The value is split into whole seconds and a remainder to avoid overflow. For example, 256
    // frames give 5804988 ns.
    return frames / rate * 1'000'000'000 + frames % rate * 1'000'000'000 / rate;
}
} // namespace

PacedAudioOutput::~PacedAudioOutput() { stopThread(); }

Nanos PacedAudioOutput::suggestedLatency() const {
    // With 256 + 64 = 320 frames this is 7256235 ns plus 4 ms, about 11.3 ms.
    return nanosOfFrames(BufferFrames + AudioEngine::BlockFrames) + 4 * NanosPerMs;
}

bool PacedAudioOutput::start(AudioEngine& engine) {
    // A second start while the thread runs is refused.
    if (thread.joinable())
        return false;
    if (!prepare())
        return false;
    // The buffer is sized here on the UI thread, so the output thread's loop resizes nothing.
    buffer.assign(2 * BufferFrames, 0.0f);
    engine.setLatency(suggestedLatency());
    quit.store(false);
    // The thread keeps using the engine pointer until it is joined by stop() or stopThread().
    thread = std::thread([this, e = &engine] { run(e); });
    return true;
}

void PacedAudioOutput::stopThread() {
    if (!thread.joinable())
        return;
    quit.store(true);
    thread.join();
}

void PacedAudioOutput::stop() {
    if (!thread.joinable())
        return;
    stopThread();
    // finished() runs only when a thread was actually running. The destructor calls only
    // stopThread(), so finished() never runs from it.
    finished();
}

void PacedAudioOutput::run(AudioEngine* engine) {
    const Nanos origin = monotonicNow();
    std::int64_t frames = 0;
    while (!quit.load(std::memory_order_relaxed)) {
        engine->render(buffer.data(), BufferFrames, origin + nanosOfFrames(frames));
        consume(buffer.data(), BufferFrames);
        frames += BufferFrames;
        Nanos next = origin + nanosOfFrames(frames);
        const Nanos now = monotonicNow();
        if (now > next + 100 * NanosPerMs) {
            // Far behind (the machine was suspended, or a debugger stopped us): carry on from
            // now rather than rendering the missed time in a burst.
            frames += (now - next) * AudioEngine::SampleRate / 1'000'000'000;
            next = origin + nanosOfFrames(frames);
        }
        // The time point is built from the same steady_clock epoch that monotonicNow() reads.
        std::this_thread::sleep_until(
            std::chrono::steady_clock::time_point(std::chrono::nanoseconds(next)));
    }
}

} // namespace steploom
