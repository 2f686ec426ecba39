// The player of one wave slot: a DirectSound-like buffer that plays its sample once from the
// play position, resampled from the slot's frequency to the engine's rate with linear
// interpolation, at the slot's volume. Reaching the end stops it and returns the position to
// the start.
// Audio thread only (the Mixer owns the voices and applies the commands to them).
#pragma once

#include "audio/SampleData.h"

namespace steploom {

class SampleVoice {
public:
    // Switches to another sample (nullptr = none): stopped, at position 0. Returns the old one.
    const SampleData* swap(const SampleData* next);
    const SampleData* sample() const { return current; }

    void stop() { playing = false; }
    void rewind() { position = 0.0; }
    void play() { playing = current != nullptr; }
    bool isPlaying() const { return playing; }

    // Adds `frames` interleaved stereo frames to `out`. gain is linear; step is the number of
    // sample frames advanced per output frame (frequency / the engine's rate).
    void mix(float* out, int frames, float gain, double step);

private:
    const SampleData* current = nullptr;
    double position = 0.0;
    bool playing = false;
};

// Linear gain of a volume in hundredths of a decibel (0 = 1.0; -10000 and below = silence).
float GainOfHundredthsDb(int hundredthsDb);

} // namespace steploom
