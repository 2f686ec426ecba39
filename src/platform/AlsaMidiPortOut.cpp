/*
 * Turns packed MIDI words into raw channel messages and sends them at once through RtMidi's ALSA
 * output. open() finds the port by its stored index, or else by name, and returns null on any
 * RtMidi error. The port object keeps ownership of the RtMidiOut, and every later RtMidi error is
 * caught or sent to a silent callback, so a send never throws into the caller. reset() silences
 * all 16 channels with two controller messages each.
 */
#include "platform/AlsaMidiPortOut.h"

#include <RtMidi.h>

namespace steploom {

namespace {
// RtMidi reports send failures through this instead of throwing; a failed send is dropped.
void ignoreError(RtMidiError::Type, const std::string&, void*) {}
} // namespace

std::unique_ptr<AlsaMidiPortOut> AlsaMidiPortOut::open(unsigned index, const std::string& name,
                                                       std::size_t nameLength) {
    try {
        auto port = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, "StepLoom");
        const unsigned count = port->getPortCount();
        auto matches = [&](unsigned i) {
            return port->getPortName(i).substr(0, nameLength) == name;
        };
        // A stored index that is past the end or now names another port starts a scan from 0 for
        // the first port whose name prefix matches; for example, with three ports and index 5,
        // ports 0..2 are tried and null is returned when none matches.
        if (index >= count || !matches(index)) {
            index = 0;
            while (index < count && !matches(index))
                ++index;
            if (index >= count)
                return nullptr;
        }
        port->openPort(index, "StepLoom Output");
        // Set only after the port is open, so failures while opening still throw into the catch
        // below.
        port->setErrorCallback(&ignoreError, nullptr);
        return std::unique_ptr<AlsaMidiPortOut>(new AlsaMidiPortOut(std::move(port)));
    } catch (const RtMidiError&) {
        return nullptr;
    }
}

AlsaMidiPortOut::AlsaMidiPortOut(std::unique_ptr<RtMidiOut> port) : port(std::move(port)) {}

AlsaMidiPortOut::~AlsaMidiPortOut() {
    try {
        port->closePort();
    } catch (const RtMidiError&) {
    }
}

void AlsaMidiPortOut::send(const unsigned char* bytes, std::size_t size) {
    std::lock_guard lock(sendMutex);
    try {
        port->sendMessage(bytes, size);
    } catch (const RtMidiError&) {
    }
}

void AlsaMidiPortOut::shortMsg(std::uint32_t word, Nanos) {
    // The low byte is the status and the next two bytes are the data bytes, each masked to 7 bits;
    // e.g. 0x00403C90 sends 0x90 0x3C 0x40. Status bytes below 0x80 and system messages (0xF0 and
    // up) are skipped.
    const auto status = static_cast<unsigned char>(word & 0xFF);
    if (status < 0x80 || status >= 0xF0)
        return; // not a channel message
    const unsigned char bytes[3] = {status, static_cast<unsigned char>((word >> 8) & 0x7F),
                                    static_cast<unsigned char>((word >> 16) & 0x7F)};
    const int kind = status & 0xF0;
    // Program change (0xC0) and channel pressure (0xD0) carry one data byte, so only two bytes go
    // out.
    send(bytes, kind == 0xC0 || kind == 0xD0 ? 2 : 3);
}

void AlsaMidiPortOut::reset(Nanos) {
    for (unsigned char channel = 0; channel < 16; ++channel) {
        // Controller 123 is All Notes Off and controller 120 is All Sound Off; both are sent so
        // that notes with a long release stop as well.
        const unsigned char notesOff[3] = {static_cast<unsigned char>(0xB0 | channel), 123, 0};
        const unsigned char soundOff[3] = {static_cast<unsigned char>(0xB0 | channel), 120, 0};
        send(notesOff, 3);
        send(soundOff, 3);
    }
}

} // namespace steploom
