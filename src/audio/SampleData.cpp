/*
 * Converts raw PCM bytes into the float array the audio thread reads, refusing anything but mono
 * or stereo at 8 or 16 bits.
 */
#include "audio/SampleData.h"

namespace steploom {

std::unique_ptr<SampleData> SampleData::decode(const PcmSound& sound) {
    if (sound.channels != 1 && sound.channels != 2)
        return nullptr;
    if (sound.bitsPerSample != 8 && sound.bitsPerSample != 16)
        return nullptr;
    auto out = std::make_unique<SampleData>();
    out->channels = sound.channels;
    const std::size_t bytesPerFrame =
        static_cast<std::size_t>(sound.channels) * (sound.bitsPerSample / 8);
    // Integer division drops a trailing partial frame: 10 bytes of 16-bit stereo (4 bytes a frame)
    // give 2 frames, 4 values.
    const std::size_t frames = sound.data.size() / bytesPerFrame;
    const std::size_t values = frames * sound.channels;
    out->data.resize(values);
    const std::uint8_t* p = sound.data.data();
    if (sound.bitsPerSample == 8) {
        for (std::size_t i = 0; i < values; ++i)
            out->data[i] = (static_cast<float>(p[i]) - 128.0f) / 128.0f;
    } else {
        for (std::size_t i = 0; i < values; ++i) {
            // The low byte comes first; the cast to int16 restores the sign, and dividing by 32768
            // maps -32768 to exactly -1.0.
            const auto v = static_cast<std::int16_t>(p[2 * i] | (p[2 * i + 1] << 8));
            out->data[i] = static_cast<float>(v) / 32768.0f;
        }
    }
    return out;
}

} // namespace steploom
