// A wave slot's sound decoded once, at load, to float frames (-1..1), so the audio thread only
// reads it. Built and freed on the UI thread; read by the audio thread while it plays.
#pragma once

#include "audio/SoundBuffers.h"

#include <memory>
#include <vector>

namespace steploom {

struct SampleData {
    int channels = 1;        // 1 or 2
    std::vector<float> data; // interleaved when stereo
    std::size_t frames() const { return channels > 0 ? data.size() / channels : 0; }

    // Decodes 8-bit unsigned or 16-bit signed little-endian PCM, mono or stereo. A trailing
    // partial frame is dropped. nullptr for any other format.
    static std::unique_ptr<SampleData> decode(const PcmSound& sound);
};

} // namespace steploom
