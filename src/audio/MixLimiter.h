// The end of the mix: keeps the summed output within full scale without clipping it.
//
// Many voices at once (a chord of hundreds of notes, every track hitting on one step) can sum
// far beyond full scale; a plain clamp then flattens the waveform into a harsh, buzzing square.
// The limiter lowers the gain instead: each frame gets at most the gain that keeps it within
// full scale; the gain reaches the one a loud frame needs HoldFrames frames ahead of it,
// sliding down over up to AttackFrames frames before that (looking ahead only within the
// buffer being rendered, so no latency is added), and recovers towards unity with a time
// constant of ReleaseFrames. Stereo channels share one gain, so the image does not move.
//
// A mix that stays within full scale is left untouched, sample for sample: while the gain is at
// unity, a buffer whose every sample lies in -1..1 is only scanned for its peak. Output only
// ever changes where a plain clamp would have changed it, or in the short recovery after it.
//
// Audio thread only (one instance per engine); no allocation, no lock.
#pragma once

#include <algorithm>
#include <cmath>

namespace steploom {

class MixLimiter {
public:
    static constexpr int AttackFrames = 32;
    static constexpr int HoldFrames = 32;
    static constexpr int ReleaseFrames = 4410; // time constant of the recovery
    static constexpr int ChunkFrames = 256;

    // Limits `frames` interleaved stereo frames in place.
    void process(float* interleavedStereo, int frames) {
        if (gain >= 1.0 && peakOf(interleavedStereo, frames) <= 1.0f) return;
        for (int done = 0; done < frames; done += ChunkFrames)
            limitChunk(interleavedStereo + 2 * done, std::min(ChunkFrames, frames - done));
    }

    // Gain applied to the last frame (1 = unity).
    double currentGain() const { return gain; }

private:
    static float peakOf(const float* x, int frames) {
        float peak = 0.0f;
        for (int i = 0; i < 2 * frames; ++i)
            peak = std::max(peak, std::fabs(x[i]));
        return peak;
    }

    void limitChunk(float* x, int frames) {
        constexpr float AttackStep = 1.0f / AttackFrames;
        const double release = 1.0 - std::exp(-1.0 / ReleaseFrames);
        // The gain each frame needs to stay within full scale.
        float need[ChunkFrames];
        for (int i = 0; i < frames; ++i) {
            const float level = std::max(std::fabs(x[2 * i]), std::fabs(x[2 * i + 1]));
            need[i] = level > 1.0f ? 1.0f / level : 1.0f;
        }
        // The least of need over the HoldFrames frames from each frame on (within the chunk),
        // from minima running forwards and backwards within blocks of HoldFrames frames.
        float forwardMin[ChunkFrames], backwardMin[ChunkFrames];
        for (int b = 0; b < frames; b += HoldFrames) {
            const int e = std::min(b + HoldFrames, frames);
            forwardMin[b] = need[b];
            for (int i = b + 1; i < e; ++i)
                forwardMin[i] = std::min(forwardMin[i - 1], need[i]);
            backwardMin[e - 1] = need[e - 1];
            for (int i = e - 2; i >= b; --i)
                backwardMin[i] = std::min(backwardMin[i + 1], need[i]);
        }
        // Backwards: each frame gets at most that least gain, so the gain of a loud frame is
        // reached ahead of it and its neighbours stay below full scale (no flat top), and at
        // most what a slide of AttackStep a frame can still bring down in time.
        float* allowed = backwardMin; // each entry is read once, just before it is replaced
        float next = 1.0f;
        for (int i = frames - 1; i >= 0; --i) {
            const int last = std::min(i + HoldFrames - 1, frames - 1);
            float least = backwardMin[i];
            if (last / HoldFrames != i / HoldFrames) least = std::min(least, forwardMin[last]);
            next = std::min(least, next + AttackStep);
            allowed[i] = next;
        }
        // Forwards: recover towards unity, never above what the frame allows (in double, so
        // the recovery does not stall a few float steps short of unity).
        double g = gain;
        for (int i = 0; i < frames; ++i) {
            g = std::min(static_cast<double>(allowed[i]), g + (1.0 - g) * release);
            const auto gf = static_cast<float>(g);
            x[2 * i] = std::clamp(x[2 * i] * gf, -1.0f, 1.0f);
            x[2 * i + 1] = std::clamp(x[2 * i + 1] * gf, -1.0f, 1.0f);
        }
        // Back at unity (less than a 16-bit step away at full scale): the untouched path
        // resumes.
        gain = g > 0.99999 ? 1.0 : g;
    }

    double gain = 1.0;
};

} // namespace steploom
