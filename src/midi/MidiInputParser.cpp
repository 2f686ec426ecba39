#include "midi/MidiInputParser.h"

#include "system/MidiWord.h"

namespace steploom {

namespace {
constexpr std::uint8_t SustainController = 64;
constexpr std::uint8_t SongPositionPointer = 0xF2, TimingClock = 0xF8, Start = 0xFA,
                       Continue = 0xFB, Stop = 0xFC;
} // namespace

void MidiInputParser::reset() {
    status = 0;
    count = 0;
    needed = 0;
    inSysex = false;
}

std::optional<MidiInputEvent> MidiInputParser::feed(std::uint8_t byte, Nanos when) {
    if (byte >= MidiWord::FirstRealTime) {
        // No effect on the stream around it; the beat clock's bytes are events of their own.
        MidiInputEvent e;
        e.when = when;
        switch (byte) {
        case TimingClock:
            e.kind = MidiInputEvent::Kind::Clock;
            return e;
        case Start:
            e.kind = MidiInputEvent::Kind::Start;
            return e;
        case Continue:
            e.kind = MidiInputEvent::Kind::Continue;
            return e;
        case Stop:
            e.kind = MidiInputEvent::Kind::Stop;
            return e;
        default:
            return std::nullopt; // active sensing, reset, undefined
        }
    }
    if (byte & 0x80) {
        inSysex = false; // 0xF7 ends an exclusive message, any other status interrupts it
        count = 0;       // a message not complete yet is dropped
        if (byte == MidiWord::SystemExclusive) {
            inSysex = true;
            status = 0;
            return std::nullopt;
        }
        needed = static_cast<int>(MidiWord::dataLength(byte));
        // System common messages cancel the running status.
        status = needed > 0 ? byte : 0;
        return std::nullopt;
    }
    if (inSysex || status == 0) return std::nullopt;
    data[count++] = byte;
    if (count < needed) return std::nullopt;
    count = 0;
    const std::uint8_t s = status;
    if (s >= MidiWord::SystemExclusive) {
        status = 0; // no running status for system common messages
        if (s != SongPositionPointer) return std::nullopt;
        MidiInputEvent e;
        e.kind = MidiInputEvent::Kind::SongPosition;
        e.songPosition = static_cast<std::uint16_t>(data[0] | (data[1] << 7));
        e.when = when;
        return e;
    }
    MidiInputEvent e;
    e.channel = s & 0x0F;
    e.when = when;
    switch (s & 0xF0) {
    case MidiWord::NoteOn:
        e.kind = data[1] == 0 ? MidiInputEvent::Kind::NoteOff : MidiInputEvent::Kind::NoteOn;
        e.note = data[0];
        e.value = data[1];
        return e;
    case MidiWord::NoteOff:
        e.kind = MidiInputEvent::Kind::NoteOff;
        e.note = data[0];
        e.value = data[1];
        return e;
    case MidiWord::ControlChange:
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
