#include "midi/OwnMidiPorts.h"

#include "midi/AlsaMidiClient.h"
#include "midi/AlsaMidiPortOut.h"
#include "midi/JackMidiClient.h"
#include "midi/JackMidiPortOut.h"
#include "system/ThreadRole.h"

namespace steploom {

OwnMidiPorts::OwnMidiPorts(const SampleClock* clock) {
    if (JackMidiClient::serverRunning()) {
        jack = JackMidiClient::shared(clock);
        if (jack) {
            jack->setInputQueue(&events);
            jackOut = JackMidiPortOut::open("", clock);
        }
    }
    alsa = AlsaMidiClient::open(clock);
    if (alsa) {
        alsa->setInputQueue(&events);
        alsaOut = alsa->out();
    }
}

OwnMidiPorts::~OwnMidiPorts() {
    // The clients may live on in an output still open elsewhere: they stop feeding this queue
    // and the clock sink before these go.
    setClockSink(nullptr);
    if (jack) jack->setInputQueue(nullptr);
    if (alsa) alsa->setInputQueue(nullptr);
}

void OwnMidiPorts::setClockSink(MidiClockSink* sink) {
    // It may wait for an input thread inside the old sink.
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    if (jack) jack->setClockSink(sink);
    if (alsa) alsa->setClockSink(sink);
}

std::vector<std::shared_ptr<MidiOut>> OwnMidiPorts::outs(bool withJack) const {
    std::vector<std::shared_ptr<MidiOut>> ports;
    if (alsaOut) ports.push_back(alsaOut);
    if (withJack && jackOut) ports.push_back(jackOut);
    return ports;
}

} // namespace steploom
