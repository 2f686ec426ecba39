/*
 * Lists and opens the machine's MIDI outputs in device-menu order: the built-in synth when the
 * mixer has one, then the ALSA sequencer ports found through RtMidi, then the JACK MIDI inputs
 * while a server runs. refresh rebuilds the port lists, and the device numbers index into them.
 * open picks the output the number names. Once openOwnPorts has created the own ports, open wraps
 * that output in a FanOutMidiOut together with the own "StepLoom Out" outputs.
 */
#include "midi/SystemMidiDevices.h"

#include "audio/Mixer.h"
#include "midi/AlsaMidiClient.h"
#include "midi/AlsaMidiPortOut.h"
#include "midi/FanOutMidiOut.h"
#include "midi/JackMidiClient.h"
#include "midi/JackMidiPortOut.h"
#include "midi/OwnMidiPorts.h"
#include "midi/SynthMidiOut.h"

#include <RtMidi.h>

#include <filesystem>
#include <system_error>

namespace steploom {

SystemMidiDevices::SystemMidiDevices(Mixer& engine, const SampleClock* clock)
    : engine(engine), clock(clock) {
    refresh();
}

SystemMidiDevices::~SystemMidiDevices() = default;

void SystemMidiDevices::openOwnPorts() {
    if (own) return;
    own = std::make_unique<OwnMidiPorts>(clock);
    refresh(); // the list without the own ALSA ports
}

bool SystemMidiDevices::hasOwnOutput() const {
    return own && (own->hasAlsa() || own->hasJack());
}

void SystemMidiDevices::refresh() {
    ports.clear();
    jackPorts.clear();
    if (JackMidiClient::serverRunning()) {
        // The empty first JACK entry stands for the own JACK port: name() shows it as
        // JackMidiClient::OutPortName, and open passes "" to JackMidiPortOut::open.
        jackPorts.emplace_back();
        for (std::string& port : JackMidiClient::listPorts(true))
            jackPorts.push_back(std::move(port));
    }
    // Without the sequencer device RtMidi would fail anyway, after printing its complaint.
    std::error_code ec;
    // Returning here leaves the ALSA list empty but keeps any JACK entries.
    if (!std::filesystem::exists("/dev/snd/seq", ec))
        return;
    try {
        RtMidiOut probe(RtMidi::LINUX_ALSA, "StepLoom");
        const unsigned n = probe.getPortCount();
        const std::string ownClient = std::string(AlsaMidiClient::ClientName) + ":";
        for (unsigned i = 0; i < n; ++i) {
            std::string name = probe.getPortName(i);
            // Ports of the own ALSA client are skipped, so the own output is never offered as a
            // destination; names are cut to MaxNameLength.
            if (name.rfind(ownClient, 0) != 0) ports.push_back(name.substr(0, MaxNameLength));
        }
    } catch (const RtMidiError&) {
        ports.clear(); // no sequencer: no ports
    }
}

// With a synth, device 0 is the synth and port i is device i+1; for example, device 3 is port 2.
int SystemMidiDevices::portBase() const { return engine.hasSynth() ? 1 : 0; }

int SystemMidiDevices::count() { return portBase() + portCount(); }

bool SystemMidiDevices::isExternal(int device) const {
    if (engine.hasSynth() && (device == -1 || device == 0))
        return false;
    // Without a synth, device -1 maps to port 0 just as device 0 does.
    const int port = device == -1 ? 0 : device - portBase();
    return port >= 0 && port < portCount();
}

std::string SystemMidiDevices::name(int device) {
    if (device == -1)
        return MapperName;
    if (device == 0 && engine.hasSynth())
        return SynthName;
    const int port = device - portBase();
    if (port < 0 || port >= portCount())
        return {};
    if (port >= static_cast<int>(ports.size())) {
        // JACK entries follow the ALSA ports: with 2 ALSA ports, port 3 is jackPorts[1].
        const std::string& jack = jackPorts[port - ports.size()];
        return jack.empty() ? JackMidiClient::OutPortName : jack.substr(0, MaxNameLength);
    }
    return ports[port];
}

std::unique_ptr<MidiOut> SystemMidiDevices::openChosen(int device, bool& synth, bool& viaJack) {
    // The flags are cleared first, so a failed open reports neither synth nor JACK.
    synth = viaJack = false;
    if (engine.hasSynth() && (device == -1 || device == 0)) {
        synth = true;
        return openSynthOut(engine);
    }
    const int port = device == -1 ? 0 : device - portBase();
    if (port < 0 || port >= portCount())
        return nullptr;
    if (port >= static_cast<int>(ports.size())) {
        viaJack = true;
        return JackMidiPortOut::open(jackPorts[port - ports.size()], clock);
    }
    return AlsaMidiPortOut::open(static_cast<unsigned>(port), ports[port], MaxNameLength, clock);
}

std::unique_ptr<MidiOut> SystemMidiDevices::open(int device) {
    bool synth = false, viaJack = false;
    std::unique_ptr<MidiOut> chosen = openChosen(device, synth, viaJack);
    // A failed open returns null, and without own ports the chosen output goes unwrapped.
    if (!chosen || !hasOwnOutput()) return chosen;
    // A JACK choice sends through the own JACK port already (to a destination, or alone).
    return std::make_unique<FanOutMidiOut>(std::move(chosen), synth, own->outs(!viaJack));
}

} // namespace steploom
