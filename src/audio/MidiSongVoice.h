// A MIDI file played on the background-music synth (a FluidSynth instance of its own, beside
// the engine's General MIDI synth), repeated a number of times. Each pass starts on the exact
// frame where the previous one ends (pass k starts at k x the song's length, rounded once, so
// the passes never drift); messages are applied at the nearest 64-frame synth block boundary,
// as the engine does for its own synth. The master volume comes in hundredths of a decibel
// (clamped to -20000..2000, the range of a DirectMusic-style master volume): 0 plays at the
// synth's normal gain.
//
// Threads: built on the UI thread; mix()/finished() on the audio thread. The synth is shared
// with the player that made it, which uses it for one voice at a time; the voice keeps it
// alive until the engine hands the voice back to the UI thread.
#pragma once

#include "audio/FluidSynthInstance.h"
#include "audio/MidiSong.h"
#include "audio/MusicVoice.h"

#include <array>
#include <memory>

namespace steploom {

class MidiSongVoice final : public MusicVoice {
public:
    static constexpr int BlockFrames = 64;

    // Plays `song` 1 + repeats times on `synth`.
    MidiSongVoice(std::shared_ptr<FluidSynthInstance> synth, std::shared_ptr<const MidiSong> song,
                  int repeats);

    void prepare(int sampleRate) override;
    void mix(float* out, int frames, int hundredthsDb) override;
    bool finished() const override { return done; }

    // Linear gain of a master volume in hundredths of a decibel.
    static float gainOf(int hundredthsDb);

private:
    void renderBlock();
    // Absolute frame of event `index` of pass `pass`.
    std::int64_t frameOf(std::size_t index, int pass) const;
    // The song's frames are counted at MidiSong::Rate; the engine may render at another rate.
    double frameScale = 1.0;

    std::shared_ptr<FluidSynthInstance> synth;
    std::shared_ptr<const MidiSong> song;
    const int passes;
    int pass = 0;
    std::size_t next = 0;        // next event of the current pass
    std::int64_t blockStart = 0; // frames rendered before the current block
    int blockPos = BlockFrames;
    bool started = false;
    bool eventsDone = false; // every pass has sent its messages; the tail still sounds
    bool done = false;
    std::int64_t tailLeft = 0;
    std::int64_t tailFrames = 3 * 44100;
    std::array<float, BlockFrames> left{};
    std::array<float, BlockFrames> right{};
};

} // namespace steploom
