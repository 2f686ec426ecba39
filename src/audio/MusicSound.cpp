/*
 * Builds engine music from raw samples: 16-bit PCM is scaled to float, any one- or two-channel
 * input is spread to interleaved stereo, and libsamplerate converts it to 44100 Hz. resampled()
 * converts again to another rate through the same helper.
 */
#include "audio/MusicSound.h"

#include <samplerate.h>

#include <cmath>

namespace steploom {

namespace {

// Interleaved stereo from `frames` frames at `rate` to `toRate` (band-limited, medium quality:
// transparent for music, and about ten times faster than the best converter).
std::vector<float> convertStereo(const float* stereo, std::size_t frames, int rate, int toRate) {
    // Same rate or no frames: a plain copy, with no converter call.
    if (rate == toRate || frames == 0) return {stereo, stereo + 2 * frames};
    const double ratio = static_cast<double>(toRate) / rate;
    // Room for ceil(frames * ratio) frames plus one, e.g. 1000 frames from 48000 to 44100 Hz:
    // ratio 0.91875, 918.75 rounds up to 919, so 920 frame slots.
    const auto outFrames = static_cast<std::size_t>(std::ceil(static_cast<double>(frames) * ratio));
    std::vector<float> out(2 * (outFrames + 1));
    SRC_DATA data{};
    data.data_in = stereo;
    data.input_frames = static_cast<long>(frames);
    data.data_out = out.data();
    data.output_frames = static_cast<long>(outFrames + 1);
    data.src_ratio = ratio;
    // A converter error gives an empty vector, which callers see as an empty sound.
    if (src_simple(&data, SRC_SINC_MEDIUM_QUALITY, 2) != 0) return {};
    // Trims to the frames the converter actually produced.
    out.resize(2 * static_cast<std::size_t>(data.output_frames_gen));
    return out;
}

} // namespace

MusicSound MusicSound::fromInterleaved(const float* samples, std::size_t frames, int channels,
                                       int rate) {
    MusicSound s;
    // Any other shape gives an empty sound; rate keeps its default of 44100.
    if ((channels != 1 && channels != 2) || rate < 1000 || rate > 384000 || frames == 0) return s;
    std::vector<float> stereo(2 * frames);
    for (std::size_t f = 0; f < frames; ++f) {
        stereo[2 * f] = samples[f * static_cast<std::size_t>(channels)];
        // For mono the offset is 0, so the one sample goes to both sides.
        stereo[2 * f + 1] = samples[f * static_cast<std::size_t>(channels) + (channels == 2 ? 1 : 0)];
    }
    if (rate == 44100) {
        s.stereo = std::move(stereo);
        return s;
    }
    // Converting fails into an empty stereo vector, which the MP3 decoder checks for.
    s.stereo = convertStereo(stereo.data(), frames, rate, 44100);
    return s;
}

MusicSound MusicSound::resampled(int toRate) const {
    MusicSound s;
    // The rate is set even when conversion fails and stereo comes back empty.
    s.rate = toRate;
    s.stereo = convertStereo(stereo.data(), frames(), rate, toRate);
    return s;
}

MusicSound MusicSound::fromPcm16(const std::uint8_t* bytes, std::size_t size, int channels,
                                 int rate) {
    if (channels != 1 && channels != 2) return {};
    // A trailing partial frame is dropped, e.g. 10 bytes of stereo give 2 frames and 2 spare
    // bytes.
    const std::size_t frames = size / (2 * static_cast<std::size_t>(channels));
    std::vector<float> samples(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Low byte first; the cast to int16 restores the sign, and dividing by 32768 maps -32768
        // to -1.0.
        const auto v = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        samples[i] = static_cast<float>(v) / 32768.0f;
    }
    return fromInterleaved(samples.data(), frames, channels, rate);
}

} // namespace steploom
