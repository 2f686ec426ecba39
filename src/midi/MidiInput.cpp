#include "midi/MidiInput.h"

#include "midi/JackMidiClient.h"
#include "audio/SampleClock.h"

#include <RtMidi.h>

#include <filesystem>
#include <system_error>

namespace steploom {

namespace {

bool alsaSequencer() {
    std::error_code ec;
    return std::filesystem::exists("/dev/snd/seq", ec);
}

void ignoreError(RtMidiError::Type, const std::string&, void*) {}

std::vector<std::string> alsaPorts() {
    std::vector<std::string> names;
    if (!alsaSequencer()) return names;
    try {
        RtMidiIn probe(RtMidi::LINUX_ALSA, "StepLoom");
        const unsigned n = probe.getPortCount();
        for (unsigned i = 0; i < n; ++i) {
            std::string name = probe.getPortName(i);
            // The program's own ports are offered once, under their own name.
            if (name.find(MidiInput::OwnPortName) == std::string::npos)
                names.push_back(std::move(name));
        }
    } catch (const RtMidiError&) {
        names.clear();
    }
    return names;
}

} // namespace

MidiInput::MidiInput(const SampleClock* c) : clock(c) {}

MidiInput::~MidiInput() {
    close();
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
    const Nanos now = self->clock ? self->clock->now() : 0;
    self->alsaParser.feed(message->data(), message->size(), now,
                          [self](const MidiInputEvent& e) { self->events.push(e); });
}

void MidiInput::close() {
    if (alsa) {
        try {
            alsa->cancelCallback();
            alsa->closePort();
        } catch (const RtMidiError&) {
        }
        alsa.reset();
    }
    if (jack) {
        jack->setInputQueue(nullptr);
        if (!jackSource.empty()) jack->disconnectSource(jackSource);
        jack.reset();
    }
    jackSource.clear();
    openName.clear();
}

bool MidiInput::open(const std::string& name) {
    close();
    if (name.empty()) return true;
    const bool own = name == OwnPortName;
    bool opened = false;
    if (alsaSequencer()) {
        try {
            auto in = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, "StepLoom");
            in->setErrorCallback(&ignoreError, nullptr);
            bool found = own;
            if (own) {
                in->openVirtualPort(OwnPortName);
            } else {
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
    if ((own || !opened) && JackMidiClient::serverRunning()) {
        if (auto client = JackMidiClient::shared(clock)) {
            if (own || client->connectSource(name)) {
                if (!own) jackSource = name;
                client->setInputQueue(&events);
                jack = std::move(client);
                opened = true;
            }
        }
    }
    if (opened) openName = name;
    return opened;
}

} // namespace steploom
