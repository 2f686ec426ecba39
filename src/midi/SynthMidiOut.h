// The MidiOut of the built-in synth: queues each word with its time stamp for the audio
// thread. Any thread may send; never blocks. Must be closed before its Mixer goes.
#pragma once

#include "midi/MidiOut.h"

#include <memory>

namespace steploom {

class Mixer;

class SynthMidiOut final : public MidiOut {
public:
    explicit SynthMidiOut(Mixer& engine) : engine(engine) {}
    void shortMsg(std::uint32_t word, Nanos when) override;
    void reset(Nanos when) override;

private:
    Mixer& engine;
};

// A MidiOut feeding the built-in synth of `mixer` (several may be open at once; each must be
// closed before the mixer is destroyed). Its reset is all notes off and all sound off.
std::unique_ptr<MidiOut> openSynthOut(Mixer& mixer);

} // namespace steploom
