// Finding where a hit begins in recorded or rendered sound, shared by the offline render tests
// and the live check on a real sound server. Plain functions on interleaved float frames; any
// thread.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace steploom::test {

struct Onset {
    std::int64_t frame = -1;
    double score = 0.0; // match quality: normalised correlation with the hit's template
};

// Interleaved sound read one channel at a time.
struct Channel {
    const std::vector<float>& frames;
    int channels = 2;
    int channel = 0;

    std::int64_t size() const { return static_cast<std::int64_t>(frames.size()) / channels; }
    double operator[](std::int64_t f) const { return frames[f * channels + channel]; }
};

// How well the sound starting at frame `at` looks like `tmpl` (1: the same shape at any gain),
// and how much energy the sound has over the template's length.
struct Match {
    double score = 0.0;
    double energy = 0.0;
};

inline double energyOf(const std::vector<float>& tmpl) {
    double e = 0.0;
    for (float v : tmpl)
        e += double(v) * v;
    return e;
}

inline Match matchAt(const Channel& sound, const std::vector<float>& tmpl, double tmplEnergy,
                     std::int64_t at) {
    double dot = 0.0, energy = 0.0;
    for (std::size_t j = 0; j < tmpl.size(); ++j) {
        const double x = sound[at + static_cast<std::int64_t>(j)];
        dot += x * tmpl[j];
        energy += x * x;
    }
    return {energy > 0 ? dot / std::sqrt(energy * tmplEnergy) : 0.0, energy};
}

// The best match of `tmpl` starting in [from, to]. A hit may start over the tail and reverb of
// the previous one, so it is found by matching the note's own first frames (a matched filter),
// which pins its start to the frame.
inline Onset matchOnset(const Channel& sound, const std::vector<float>& tmpl, std::int64_t from,
                        std::int64_t to) {
    const double tmplEnergy = energyOf(tmpl);
    const auto last = sound.size() - static_cast<std::int64_t>(tmpl.size());
    Onset best;
    for (std::int64_t s = std::max<std::int64_t>(0, from); s <= std::min(to, last); ++s) {
        const double score = matchAt(sound, tmpl, tmplEnergy, s).score;
        if (score > best.score)
            best = {s, score};
    }
    return best;
}

// Every place in the sound where `tmpl` matches with at least `minScore` and the sound is at
// least `minEnergy` loud over the template's length; of matches closer than `separation`
// frames only the best is kept.
inline std::vector<Onset> matchAll(const Channel& sound, const std::vector<float>& tmpl,
                                   double minScore, double minEnergy, std::int64_t separation) {
    const double tmplEnergy = energyOf(tmpl);
    std::vector<Onset> found;
    const auto last = sound.size() - static_cast<std::int64_t>(tmpl.size());
    for (std::int64_t s = 0; s <= last; ++s) {
        const Match m = matchAt(sound, tmpl, tmplEnergy, s);
        if (m.score < minScore || m.energy < minEnergy)
            continue;
        if (!found.empty() && s - found.back().frame < separation) {
            if (m.score > found.back().score)
                found.back() = {s, m.score};
            continue;
        }
        found.push_back({s, m.score});
    }
    return found;
}

// A sound that starts over silence: its onset is the first frame louder than `threshold`.
inline Onset firstSound(const Channel& sound, std::int64_t from, std::int64_t to,
                        double threshold = 1e-4) {
    for (std::int64_t f = std::max<std::int64_t>(0, from); f < std::min(to, sound.size()); ++f)
        if (std::fabs(sound[f]) > threshold)
            return {f, 1.0};
    return {};
}

} // namespace steploom::test
