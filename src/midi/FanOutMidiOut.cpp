/*
 * Fans one stream out: to the chosen output first, if there is one, then to each own port in
 * vector order.
 */
#include "midi/FanOutMidiOut.h"

#include "system/MidiWord.h"

namespace steploom {

FanOutMidiOut::FanOutMidiOut(std::unique_ptr<MidiOut> c, bool synth,
                             std::vector<std::shared_ptr<MidiOut>> ports)
    : chosen(std::move(c)), chosenIsSynth(synth), own(std::move(ports)) {}

void FanOutMidiOut::shortMsg(std::uint32_t word, Nanos when) {
    const bool system = (word & 0xFF) >= MidiWord::SystemExclusive;
    // A status in the low byte at or above SystemExclusive skips the chosen output only when it is
    // the synth; the own ports still get it.
    if (chosen && !(system && chosenIsSynth)) chosen->shortMsg(word, when);
    for (const auto& port : own)
        port->shortMsg(word, when);
}

void FanOutMidiOut::reset(Nanos when) {
    if (chosen) chosen->reset(when);
    for (const auto& port : own)
        port->reset(when);
}

} // namespace steploom
