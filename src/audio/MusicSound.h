// Decoded music as the engine plays it: interleaved stereo float frames, made from a sound of
// any rate and one or two channels, converted to 44100 Hz by libsamplerate's band-limited
// converter; resampled() converts again to the rate the engine renders at. UI or worker
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace steploom {

struct MusicSound {
    std::vector<float> stereo; // interleaved left/right, at `rate`
    int rate = 44100;
    std::size_t frames() const { return stereo.size() / 2; }

    // The same music at `toRate` frames a second.
    MusicSound resampled(int toRate) const;

    // From interleaved float samples (-1..1) with 1 or 2 channels at `rate` Hz (1000..384000);
    // an empty sound for any other shape.
    static MusicSound fromInterleaved(const float* samples, std::size_t frames, int channels,
                                      int rate);
    // From 16-bit signed little-endian PCM (1 or 2 channels) at `rate` Hz.
    static MusicSound fromPcm16(const std::uint8_t* bytes, std::size_t size, int channels,
                                int rate);
};

} // namespace steploom
