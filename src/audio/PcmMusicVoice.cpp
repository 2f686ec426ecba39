/*
 * Plays a MusicSound into the mix, once or looped.
 */
#include "audio/PcmMusicVoice.h"

namespace steploom {

void PcmMusicVoice::prepare(int sampleRate) {
    // Resampling happens here, on the UI thread, because mix() must not allocate.
    if (sound.rate != sampleRate) sound = sound.resampled(sampleRate);
}

void PcmMusicVoice::mix(float* out, int frames, int /*hundredthsDb*/) {
    const std::size_t length = sound.frames();
    const float* d = sound.stereo.data();
    for (int i = 0; i < frames && !done; ++i) {
        if (position >= length) {
            // An empty looping sound would otherwise wrap forever without playing anything.
            if (!loop || length == 0) {
                done = true;
                break;
            }
            position = 0;
        }
        out[2 * i] += d[2 * position];
        out[2 * i + 1] += d[2 * position + 1];
        ++position;
    }
    // A sound that ends exactly at the buffer's end is marked done in the same call, so finished()
    // turns true at once.
    if (!loop && position >= length) done = true;
}

} // namespace steploom
