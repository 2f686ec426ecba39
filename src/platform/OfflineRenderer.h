// Renders an AudioEngine on a VirtualTimerService faster than real time, exactly and
// repeatably (tests, `steploom render`, benchmarks). For each output buffer it first runs the
// virtual clock to the buffer's end plus one synth block of look-ahead, so every timer event
// that sounds in the buffer has queued its stamped words, then renders the buffer with its
// exact start time. The engine runs with latency 0, so an event stamped t sounds at frame
// round(t * 44100) counted from the renderer's start; the result is the same for every
// buffer size. Calls made between buffers on the calling thread are stamped with the virtual
// clock, which then stands at the last buffer's end plus the look-ahead.
//
// Single-threaded: the caller's thread is the timer thread and the audio thread. Give it an
// engine that has not rendered before and that no output drives.
#pragma once

#include "platform/AudioEngine.h"
#include "platform/VirtualTimerService.h"
#include "platform/WavWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace steploom {

class OfflineRenderer {
public:
    static constexpr int DefaultBufferFrames = 1024;

    OfflineRenderer(VirtualTimerService& timers, AudioEngine& engine,
                    int bufferFrames = DefaultBufferFrames);

    // Renders the next `frames` frames (interleaved stereo) into out, buffer by buffer.
    void render(float* out, std::int64_t frames);
    // The same into a new vector of 2 * frames floats.
    std::vector<float> render(std::int64_t frames);
    // The same appended to an open WAV writer; false when a write fails.
    bool render(WavWriter& writer, std::int64_t frames);

    std::int64_t position() const { return framesDone; }
    // Virtual time at which output frame `frame` (counted from the start) begins.
    Nanos timeOfFrame(std::int64_t frame) const;
    // Frames in a duration, rounded up.
    static std::int64_t framesIn(Nanos duration);

private:
    void renderBuffer(float* out, int frames);

    VirtualTimerService& timers;
    AudioEngine& engine;
    const int bufferFrames;
    const Nanos origin;
    std::int64_t framesDone = 0;
    std::vector<float> scratch;
};

} // namespace steploom
