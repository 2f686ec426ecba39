#include "midi/MidiInputParser.h"

namespace steploom {

namespace {
constexpr std::uint8_t SysexStart = 0xF0, FirstRealTime = 0xF8;
constexpr std::uint8_t SustainController = 64;

// Data bytes after a status byte; -1 for the statuses that carry none and need no reading.
int dataBytesOf(std::uint8_t status) {
    switch (status & 0xF0) {
    case 0xC0:
    case 0xD0:
        return 1;
    case 0xF0:
        break;
    default:
        return 2;
    }
    switch (status) {
    case 0xF1: // time code quarter frame
    case 0xF3: // song select
        return 1;
    case 0xF2: // song position
        return 2;
    default: // 0xF4, 0xF5 undefined, 0xF6 tune request, 0xF7 stray end of exclusive
        return 0;
    }
}
} // namespace

void MidiInputParser::reset() {
    status = 0;
    count = 0;
    needed = 0;
    inSysex = false;
}

std::optional<MidiInputEvent> MidiInputParser::feed(std::uint8_t byte, Nanos when) {
    if (byte >= FirstRealTime)
        return std::nullopt; // clock, start, stop, active sensing...: no effect on the stream
    if (byte & 0x80) {
        inSysex = false; // 0xF7 ends an exclusive message, any other status interrupts it
        count = 0;       // a message not complete yet is dropped
        if (byte == SysexStart) {
            inSysex = true;
            status = 0;
            return std::nullopt;
        }
        needed = dataBytesOf(byte);
        // System common messages cancel the running status.
        status = needed > 0 ? byte : 0;
        return std::nullopt;
    }
    if (inSysex || status == 0) return std::nullopt;
    data[count++] = byte;
    if (count < needed) return std::nullopt;
    count = 0;
    const std::uint8_t s = status;
    if (s >= 0xF0) {
        status = 0; // no running status for system common messages
        return std::nullopt;
    }
    MidiInputEvent e;
    e.channel = s & 0x0F;
    e.when = when;
    switch (s & 0xF0) {
    case 0x90:
        e.kind = data[1] == 0 ? MidiInputEvent::Kind::NoteOff : MidiInputEvent::Kind::NoteOn;
        e.note = data[0];
        e.value = data[1];
        return e;
    case 0x80:
        e.kind = MidiInputEvent::Kind::NoteOff;
        e.note = data[0];
        e.value = data[1];
        return e;
    case 0xB0:
        if (data[0] != SustainController) return std::nullopt;
        e.kind = MidiInputEvent::Kind::Sustain;
        e.note = data[0];
        e.value = data[1];
        return e;
    default:
        return std::nullopt;
    }
}

} // namespace steploom
