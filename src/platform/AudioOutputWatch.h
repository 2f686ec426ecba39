// Keeps time when the sound device dies (unplugged, server gone): check() stops a failed
// output and hands the clock to the null output, which carries on from the same frame, so the
// sequencer never stops or jumps. UI thread (the program checks about every 16 ms).
#pragma once

#include "platform/AudioOutput.h"

#include <memory>

namespace steploom {

class SampleClock;

class AudioOutputWatch {
public:
    // The text shown once when the device has died.
    static constexpr const char* DeviceLostText =
        "The sound device stopped working. Tonnika keeps playing in time without sound; "
        "restart the program to hear it again.";

    AudioOutputWatch(std::unique_ptr<AudioOutput>& output, SampleClock& clock, int bufferFrames)
        : output(output), clock(clock), bufferFrames(bufferFrames) {}

    // True when the output had failed and the null output has taken over.
    bool check();

private:
    std::unique_ptr<AudioOutput>& output;
    SampleClock& clock;
    const int bufferFrames;
};

} // namespace steploom
