// Decoded music played as a music voice: once (an MP3 file, the capture played back) or looped
// without a gap (a WAV file). Built on the UI thread; mixed on the audio thread.
#pragma once

#include "audio/MusicSound.h"
#include "audio/MusicVoice.h"

#include <atomic>
#include <cstddef>

namespace steploom {

class PcmMusicVoice final : public MusicVoice {
public:
    PcmMusicVoice(MusicSound sound, bool loop) : sound(std::move(sound)), loop(loop) {}

    void prepare(int sampleRate) override;
    void mix(float* out, int frames, int hundredthsDb) override;
    bool finished() const override { return done; }

private:
    MusicSound sound;
    const bool loop;
    std::size_t position = 0;
    bool done = false;
};

} // namespace steploom
