// A piece of background music the audio engine mixes into its output: a decoded MP3 or WAV
// file, the microphone capture played back, or a MIDI file on its own synth. Built on the UI
// thread and handed to Mixer::setMusic(); from then on only the audio thread calls mix()
// and finished(), until the engine hands the voice back to the UI thread to be freed.
#pragma once

namespace steploom {

class MusicVoice {
public:
    virtual ~MusicVoice() = default;

    // UI thread, by Mixer::setMusic() before the handover: the engine's rate, which
    // every later mix() renders at (music made at another rate is converted here).
    virtual void prepare(int sampleRate) = 0;
    // Audio thread: adds `frames` interleaved stereo frames (at the prepared rate) to `out`.
    // hundredthsDb is the music volume the window set (used by the MIDI-file synth only).
    // Never allocates, locks or logs.
    virtual void mix(float* out, int frames, int hundredthsDb) = 0;
    // Audio thread: true once the voice has nothing more to play.
    virtual bool finished() const = 0;
};

} // namespace steploom
