/*
 * Passes each word and reset, with its time stamp, to the Mixer the output was opened on.
 */
#include "midi/SynthMidiOut.h"

#include "audio/Mixer.h"

namespace steploom {

void SynthMidiOut::shortMsg(std::uint32_t word, Nanos when) { engine.sendSynth(word, when); }

void SynthMidiOut::reset(Nanos when) { engine.resetSynth(when); }

std::unique_ptr<MidiOut> openSynthOut(Mixer& mixer) {
    return std::make_unique<SynthMidiOut>(mixer);
}

} // namespace steploom
