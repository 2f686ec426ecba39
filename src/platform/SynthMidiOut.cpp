/*
 * Forwards each MIDI word and each reset, with its time stamp, to the referenced AudioEngine.
 */
#include "platform/SynthMidiOut.h"

#include "platform/AudioEngine.h"

namespace steploom {

void SynthMidiOut::shortMsg(std::uint32_t word, Nanos when) { engine.sendSynth(word, when); }

void SynthMidiOut::reset(Nanos when) { engine.resetSynth(when); }

} // namespace steploom
