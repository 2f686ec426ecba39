/*
 * Wraps the program's shared JACK MIDI client as a MidiOut: open() borrows the client and connects
 * "StepLoom Out" to the chosen destination, sends go straight into the client's send queue, and
 * destruction undoes only that connection.
 */
#include "midi/JackMidiPortOut.h"

#include "midi/JackMidiClient.h"

namespace steploom {

std::unique_ptr<JackMidiPortOut> JackMidiPortOut::open(const std::string& destination,
                                                       const SampleClock* clock) {
    auto client = JackMidiClient::shared(clock);
    if (!client) return nullptr;
    if (!destination.empty() && !client->connectDestination(destination)) return nullptr;
    return std::unique_ptr<JackMidiPortOut>(new JackMidiPortOut(std::move(client), destination));
}

JackMidiPortOut::~JackMidiPortOut() {
    // Only the link this port made is removed; the client itself is let go through the shared
    // pointer.
    if (!destination.empty()) client->disconnectDestination(destination);
}

void JackMidiPortOut::shortMsg(std::uint32_t word, Nanos when) {
    client->sendWord(word, when);
}

void JackMidiPortOut::reset(Nanos when) {
    client->sendReset(when);
}

} // namespace steploom
