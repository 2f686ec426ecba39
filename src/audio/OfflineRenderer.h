// Renders a sample clock and its engine faster than real time, exactly and repeatably (tests,
// `steploom render`, benchmarks). It drives the very code a sound card's callback drives:
// SampleClock::process() for each buffer, which fires the due timer events and renders. The
// result is the same for every buffer size, and the same as a live output's after its start.
// Calls made between buffers on the calling thread act at once on the clock, whose horizon then
// stands at the last buffer's end plus the look-ahead.
//
// Single-threaded: the caller's thread is the clock thread. Give it a clock that no output
// drives.
#pragma once

#include "audio/SampleClock.h"
#include "audio/WavWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace steploom {

class OfflineRenderer {
public:
    static constexpr int DefaultBufferFrames = 1024;

    explicit OfflineRenderer(SampleClock& clock, int bufferFrames = DefaultBufferFrames);

    // Renders the next `frames` frames (interleaved stereo) into out, buffer by buffer.
    void render(float* out, std::int64_t frames);
    // The same into a new vector of 2 * frames floats.
    std::vector<float> render(std::int64_t frames);
    // The same appended to an open WAV writer; false when a write fails.
    bool render(WavWriter& writer, std::int64_t frames);

    std::int64_t position() const { return clock.position(); }

private:
    SampleClock& clock;
    const int bufferFrames;
    std::vector<float> scratch;
};

} // namespace steploom
