/*
 * Mixes one decoded sample into a stereo buffer from a fractional play position, and converts
 * hundredths of a decibel to linear gain.
 */
#include "audio/SampleVoice.h"

#include <cmath>

namespace steploom {

const SampleData* SampleVoice::swap(const SampleData* next) {
    const SampleData* old = current;
    current = next;
    position = 0.0;
    playing = false;
    return old;
}

void SampleVoice::mix(float* out, int frames, float gain, double step) {
    if (!playing || current == nullptr)
        return;
    const std::size_t length = current->frames();
    const float* d = current->data.data();
    const bool stereo = current->channels == 2;
    for (int i = 0; i < frames; ++i) {
        const auto index = static_cast<std::size_t>(position);
        // Reaching the end stops mid-buffer, leaving the remaining output frames untouched, and
        // resets the position so the next play starts at 0.
        if (index >= length) {
            playing = false;
            position = 0.0;
            return;
        }
        const auto frac = static_cast<float>(position - static_cast<double>(index));
        // At the last frame it interpolates toward silence instead of reading past the data.
        const bool last = index + 1 >= length;
        if (stereo) {
            const float l0 = d[2 * index], r0 = d[2 * index + 1];
            const float l1 = last ? 0.0f : d[2 * index + 2];
            const float r1 = last ? 0.0f : d[2 * index + 3];
            out[2 * i] += gain * (l0 + (l1 - l0) * frac);
            out[2 * i + 1] += gain * (r0 + (r1 - r0) * frac);
        } else {
            const float v0 = d[index];
            const float v1 = last ? 0.0f : d[index + 1];
            const float v = gain * (v0 + (v1 - v0) * frac);
            // Mono is added equally to both channels.
            out[2 * i] += v;
            out[2 * i + 1] += v;
        }
        position += step;
    }
}

float GainOfHundredthsDb(int hundredthsDb) {
    if (hundredthsDb <= -10000)
        return 0.0f;
    if (hundredthsDb >= 0)
        return 1.0f;
    // Dividing by 2000 turns hundredths of a decibel into dB/20: -600 gives 10^-0.3, about 0.501.
    return static_cast<float>(std::pow(10.0, hundredthsDb / 2000.0));
}

} // namespace steploom
