// The template of one hit for the onset search: the first frames (left channel) of MIDI words
// sounding alone from frame 0 on the built-in synth, rendered offline by the sample clock.
#pragma once

#include "audio/Mixer.h"
#include "audio/OfflineRenderer.h"
#include "audio/SampleClock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace steploom::test {

inline std::vector<float> soundAlone(const std::string& soundFont,
                                     std::initializer_list<std::uint32_t> words,
                                     int frames = 256, int rate = Mixer::SampleRate) {
    Mixer audio;
    SampleClock clock(audio);
    EXPECT_TRUE(clock.setSampleRate(rate));
    EXPECT_TRUE(audio.loadSoundFont(soundFont)) << "install timgm6mb-soundfont";
    for (std::uint32_t word : words)
        audio.sendSynth(word, 0);
    OfflineRenderer renderer(clock, frames);
    const std::vector<float> out = renderer.render(frames);
    std::vector<float> left(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
        left[static_cast<std::size_t>(i)] = out[2 * static_cast<std::size_t>(i)];
    return left;
}

} // namespace steploom::test
