/*
 * Drives a SampleClock buffer by buffer on the caller's thread, into memory or a WAV writer.
 */
#include "audio/OfflineRenderer.h"

#include <algorithm>
#include <cassert>

namespace steploom {

OfflineRenderer::OfflineRenderer(SampleClock& clock, int bufferFrames)
    : clock(clock), bufferFrames(std::max(1, bufferFrames)) {
    assert(!clock.driven());
}

void OfflineRenderer::render(float* out, std::int64_t frames) {
    while (frames > 0) {
        // Frames are split into buffers, e.g. 2500 frames with 1024-frame buffers render 1024,
        // 1024, then 452.
        const int n = static_cast<int>(std::min<std::int64_t>(frames, bufferFrames));
        clock.process(out, n);
        out += 2 * n;
        frames -= n;
    }
}

std::vector<float> OfflineRenderer::render(std::int64_t frames) {
    // Negative frames give an empty vector, and the loop below does nothing.
    std::vector<float> out(static_cast<std::size_t>(2 * std::max<std::int64_t>(frames, 0)));
    render(out.data(), frames);
    return out;
}

bool OfflineRenderer::render(WavWriter& writer, std::int64_t frames) {
    scratch.resize(2 * static_cast<std::size_t>(bufferFrames));
    bool ok = true;
    while (frames > 0) {
        const int n = static_cast<int>(std::min<std::int64_t>(frames, bufferFrames));
        clock.process(scratch.data(), n);
        // The write comes first, so a failed write neither stops rendering nor stops the clock
        // advancing by all the frames asked for.
        ok = writer.write(scratch.data(), n) && ok;
        frames -= n;
    }
    return ok;
}

} // namespace steploom
