// The MIDI output the device menu opens, carried also to the program's own "StepLoom Out"
// ports (ALSA, JACK): every word and reset goes to the chosen device and to each own port, so
// a synth connected to "StepLoom Out" hears what the chosen output hears. The beat clock and
// other system messages (status 0xF0 and up) never reach the built-in synth: for it they are
// sent only to the own ports.
// Sends from any thread at once (as MidiOut); the parts must outlive no one: the own ports are
// shared, the chosen device is owned.
#pragma once

#include "midi/MidiOut.h"

#include <memory>
#include <vector>

namespace steploom {

class FanOutMidiOut final : public MidiOut {
public:
    // `chosen` may be null (the own ports alone); `chosenIsSynth` keeps system messages from it.
    FanOutMidiOut(std::unique_ptr<MidiOut> chosen, bool chosenIsSynth,
                  std::vector<std::shared_ptr<MidiOut>> ownPorts);

    void shortMsg(std::uint32_t word, Nanos when) override;
    void reset(Nanos when) override;

private:
    std::unique_ptr<MidiOut> chosen;
    bool chosenIsSynth;
    std::vector<std::shared_ptr<MidiOut>> own;
};

} // namespace steploom
