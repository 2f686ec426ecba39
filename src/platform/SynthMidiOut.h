// The MidiOut of the built-in synth: queues each word with its time stamp for the audio
// thread. Any thread may send; never blocks. Must be closed before its AudioEngine goes.
#pragma once

#include "platform/MidiOut.h"

namespace steploom {

class AudioEngine;

class SynthMidiOut final : public MidiOut {
public:
    explicit SynthMidiOut(AudioEngine& engine) : engine(engine) {}
    void shortMsg(std::uint32_t word, Nanos when) override;
    void reset(Nanos when) override;

private:
    AudioEngine& engine;
};

} // namespace steploom
