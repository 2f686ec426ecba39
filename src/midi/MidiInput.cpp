/*
 * Opens one chosen MIDI input, either an ALSA sequencer port through RtMidi or a source of the
 * shared JACK client, and routes what arrives. From ALSA, ordinary messages go to the `events`
 * queue, while beat-clock messages are re-stamped from the wall clock and handed to the clock-sink
 * slot. ports() lists the own port name first, then ALSA ports other than the program's own, then
 * JACK sources. open() always closes the previous input first, and close() cancels the ALSA
 * callback and detaches the JACK queue before dropping either client.
 */
#include "midi/MidiInput.h"

#include "audio/FrameTime.h"
#include "audio/SampleClock.h"
#include "midi/AlsaMidiClient.h"
#include "midi/JackMidiClient.h"
#include "midi/OwnMidiPorts.h"

#include <RtMidi.h>

#include <filesystem>
#include <system_error>

namespace steploom {

namespace {

bool alsaSequencer() {
    std::error_code ec;
    // The error_code form returns false instead of throwing when the path cannot be checked.
    return std::filesystem::exists("/dev/snd/seq", ec);
}

void ignoreError(RtMidiError::Type, const std::string&, void*) {}

std::vector<std::string> alsaPorts() {
    std::vector<std::string> names;
    if (!alsaSequencer()) return names;
    try {
        // A temporary client used only to read the port list; if listing throws, the partial list
        // is cleared so no half list is returned.
        RtMidiIn probe(RtMidi::LINUX_ALSA, "StepLoom");
        const unsigned n = probe.getPortCount();
        for (unsigned i = 0; i < n; ++i) {
            std::string name = probe.getPortName(i);
            // The program's own ports are offered once, under their own name.
            const std::string ownClient = std::string(AlsaMidiClient::ClientName) + ":";
            if (name.find(MidiInput::OwnPortName) == std::string::npos &&
                name.rfind(ownClient, 0) != 0)
                names.push_back(std::move(name));
        }
    } catch (const RtMidiError&) {
        names.clear();
    }
    return names;
}

} // namespace

MidiInput::MidiInput(const SampleClock* c, OwnMidiPorts* ownPorts) : clock(c), own(ownPorts) {}

MidiInput::~MidiInput() {
    close();
    // After close() no ALSA callback remains, so detaching the own ports' sink is all that is
    // left.
    if (own) own->setClockSink(nullptr);
}

void MidiInput::setClockSink(MidiClockSink* sink) {
    if (own) own->setClockSink(sink);
    // set() waits until no input thread is inside the old sink, so the caller may destroy it once
    // this returns.
    clockSink.set(sink);
}

std::vector<std::string> MidiInput::ports() const {
    std::vector<std::string> names{OwnPortName};
    for (std::string& p : alsaPorts())
        names.push_back(std::move(p));
    for (std::string& p : JackMidiClient::listPorts(false))
        names.push_back(std::move(p));
    return names;
}

void MidiInput::alsaCallback(double, std::vector<unsigned char>* message, void* user) {
    auto* self = static_cast<MidiInput*>(user);
    // The wall time is read first, as close to arrival as the callback gets; without a sample
    // clock, events are stamped 0.
    const Nanos wall = monotonicNow();
    const Nanos now = self->clock ? self->clock->now() : 0;
    self->alsaParser.feed(message->data(), message->size(), now, [&](const MidiInputEvent& e) {
        if (!e.beatClock()) {
            self->events.push(e);
            return;
        }
        MidiInputEvent beat = e;
        // Beat-clock events get their time from the wall-clock arrival, not from the sample
        // clock's current moment.
        if (self->clock) beat.when = self->alsaArrival.stamp(*self->clock, wall);
        // With no sink in the slot the beat-clock event is dropped.
        self->clockSink.use([&](MidiClockSink& sink) { sink.take(beat); });
    });
}

void MidiInput::close() {
    if (alsa) {
        try {
            // The callback is cancelled before the port closes and the object goes; errors are
            // ignored because the input is being discarded anyway.
            alsa->cancelCallback();
            alsa->closePort();
        } catch (const RtMidiError&) {
        }
        alsa.reset();
    }
    if (jack) {
        // When this client is the own ports' client, their queue stays attached.
        if (!own || jack.get() != own->jackClient()) jack->setInputQueue(nullptr);
        if (!jackSource.empty()) jack->disconnectSource(jackSource);
        jack.reset();
    }
    jackSource.clear();
    openName.clear();
}

bool MidiInput::open(const std::string& name) {
    close();
    // An empty name closes the input and counts as success.
    if (name.empty()) return true;
    const bool ownPort = name == OwnPortName;
    // The own ports play from the start: choosing them adds nothing.
    if (ownPort && own && (own->hasAlsa() || own->hasJack())) {
        openName = name;
        return true;
    }
    bool opened = false;
    if (alsaSequencer()) {
        try {
            auto in = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, "StepLoom");
            in->setErrorCallback(&ignoreError, nullptr);
            // Sysex and active sensing stay out; the beat clock comes through.
            in->ignoreTypes(true, false, true);
            bool found = ownPort;
            if (ownPort) {
                in->openVirtualPort(OwnPortName);
            } else {
                // The first ALSA port whose name matches exactly is opened.
                for (unsigned i = 0; i < in->getPortCount() && !found; ++i)
                    if (in->getPortName(i) == name) {
                        in->openPort(i, "StepLoom Input");
                        found = true;
                    }
            }
            if (found) {
                alsaParser.reset();
                in->setCallback(&MidiInput::alsaCallback, this);
                alsa = std::move(in);
                opened = true;
            }
        } catch (const RtMidiError&) {
        }
    }
    // JACK is tried for the own port whenever its server runs, or for any other name that ALSA
    // could not open.
    if ((ownPort || !opened) && JackMidiClient::serverRunning()) {
        if (auto client = JackMidiClient::shared(clock)) {
            if (ownPort || client->connectSource(name)) {
                if (!ownPort) jackSource = name;
                // The own ports' client feeds their queue already.
                if (!own || client.get() != own->jackClient()) client->setInputQueue(&events);
                jack = std::move(client);
                opened = true;
            }
        }
    }
    if (opened) openName = name;
    return opened;
}

} // namespace steploom
