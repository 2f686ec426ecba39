/*
 * Turns decoded sound into interleaved stereo floats at 44100 Hz. fromPcm16 converts little-endian
 * signed 16-bit samples to floats and hands them to fromInterleaved. fromInterleaved copies mono
 * into both channels and resamples any other rate by linear interpolation between neighbouring
 * frames. Input it rejects gives an empty MusicSound.
 */
#include "platform/MusicSound.h"

#include <cmath>

namespace steploom {

MusicSound MusicSound::fromInterleaved(const float* samples, std::size_t frames, int channels,
                                       int rate) {
    MusicSound s;
    // One or two channels, a rate of 1000 to 384000 Hz and at least one frame are required;
    // anything else returns the empty sound.
    if ((channels != 1 && channels != 2) || rate < 1000 || rate > 384000 || frames == 0) return s;
    const auto sampleAt = [&](std::size_t f, int c) {
        // For mono the channel index is ignored, so both output channels read the same sample.
        return samples[f * static_cast<std::size_t>(channels) + (channels == 2 ? c : 0)];
    };
    if (rate == 44100) {
        s.stereo.resize(2 * frames);
        for (std::size_t f = 0; f < frames; ++f) {
            s.stereo[2 * f] = sampleAt(f, 0);
            s.stereo[2 * f + 1] = sampleAt(f, 1);
        }
        return s;
    }
    const double step = static_cast<double>(rate) / 44100.0;
    // Output frames are counted so the last read position stays at or below frames - 1. For
    // example, 1000 frames at 48000 Hz give a step of about 1.0884 and floor(999 / 1.0884) + 1 =
    // 918 frames.
    const auto out = static_cast<std::size_t>(std::floor((frames - 1) / step)) + 1;
    s.stereo.resize(2 * out);
    for (std::size_t i = 0; i < out; ++i) {
        const double pos = static_cast<double>(i) * step;
        const auto f = static_cast<std::size_t>(pos);
        const auto frac = static_cast<float>(pos - static_cast<double>(f));
        // At the last input frame there is no next frame, so it is interpolated with itself.
        const std::size_t g = f + 1 < frames ? f + 1 : f;
        for (int c = 0; c < 2; ++c) {
            const float a = sampleAt(f, c), b = sampleAt(g, c);
            s.stereo[2 * i + c] = a + (b - a) * frac;
        }
    }
    return s;
}

MusicSound MusicSound::fromPcm16(const std::uint8_t* bytes, std::size_t size, int channels,
                                 int rate) {
    if (channels != 1 && channels != 2) return {};
    // Bytes that do not fill a whole frame are dropped; 7 bytes of stereo give one frame.
    const std::size_t frames = size / (2 * static_cast<std::size_t>(channels));
    std::vector<float> samples(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The low byte comes first, and the cast makes 0xFFFF read as -1. Dividing by 32768 maps
        // -32768 to exactly -1.0.
        const auto v = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        samples[i] = static_cast<float>(v) / 32768.0f;
    }
    return fromInterleaved(samples.data(), frames, channels, rate);
}

} // namespace steploom
