/*
 * Drives an AudioEngine from a VirtualTimerService one buffer at a time. Before each buffer,
 * renderBuffer advances virtual time past the buffer's end plus one synth block, then renders with
 * the time of the buffer's first frame. framesDone carries the position from call to call. The
 * three render overloads all go through renderBuffer and differ only in where the samples end up.
 */
#include "platform/OfflineRenderer.h"

#include <algorithm>

namespace steploom {

namespace {
constexpr std::int64_t NanosPerSecond = 1'000'000'000;
}

OfflineRenderer::OfflineRenderer(VirtualTimerService& timers, AudioEngine& engine, int bufferFrames)
    : timers(timers), engine(engine), bufferFrames(std::max(1, bufferFrames)),
      origin(timers.now()) {
    // With zero latency, a stamp maps straight to a frame offset from origin.
    engine.setLatency(0);
}

Nanos OfflineRenderer::timeOfFrame(std::int64_t frame) const {
    // floor(frame / 44100 s), split so that it cannot overflow.
    const std::int64_t rate = AudioEngine::SampleRate;
    // For example, frame 44100 gives origin + 1 s exactly, and frame 1 gives origin + 22675 ns
    // after truncation.
    return origin + frame / rate * NanosPerSecond + frame % rate * NanosPerSecond / rate;
}

std::int64_t OfflineRenderer::framesIn(Nanos duration) {
    const std::int64_t rate = AudioEngine::SampleRate;
    // The remainder term is rounded up, so 1 ns gives one frame. Whole seconds are multiplied
    // separately so the product cannot overflow.
    return duration / NanosPerSecond * rate +
           (duration % NanosPerSecond * rate + NanosPerSecond - 1) / NanosPerSecond;
}

void OfflineRenderer::renderBuffer(float* out, int frames) {
    const std::int64_t end = framesDone + frames;
    // The max keeps the clock from going backwards when the caller has already advanced it
    // further.
    timers.advanceTo(std::max(timers.now(), timeOfFrame(end + AudioEngine::BlockFrames)));
    engine.render(out, frames, timeOfFrame(framesDone));
    framesDone = end;
}

void OfflineRenderer::render(float* out, std::int64_t frames) {
    while (frames > 0) {
        // bufferFrames is at least 1 from the constructor, so the loop always makes progress.
        const int n = static_cast<int>(std::min<std::int64_t>(frames, bufferFrames));
        renderBuffer(out, n);
        out += 2 * n;
        frames -= n;
    }
}

std::vector<float> OfflineRenderer::render(std::int64_t frames) {
    std::vector<float> out(static_cast<std::size_t>(2 * std::max<std::int64_t>(frames, 0)));
    render(out.data(), frames);
    return out;
}

bool OfflineRenderer::render(WavWriter& writer, std::int64_t frames) {
    scratch.resize(2 * static_cast<std::size_t>(bufferFrames));
    bool ok = true;
    while (frames > 0) {
        const int n = static_cast<int>(std::min<std::int64_t>(frames, bufferFrames));
        renderBuffer(scratch.data(), n);
        // The write comes before `&& ok` so that every remaining buffer is still rendered and
        // written after a failure; the result stays false once any write has failed.
        ok = writer.write(scratch.data(), n) && ok;
        frames -= n;
    }
    return ok;
}

} // namespace steploom
