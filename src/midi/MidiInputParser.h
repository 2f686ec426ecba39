// Turns the bytes of a MIDI input stream into the events the program acts on: note-on,
// note-off (also a note-on with velocity 0), the sustain pedal (controller 64) and the beat
// clock (Timing Clock 0xF8, Start 0xFA, Continue 0xFB, Stop 0xFC, Song Position Pointer 0xF2).
// Everything else is read past and ignored. Keeps running status; real-time bytes
// (0xF8..0xFF) may stand anywhere, even inside another message: the beat clock's become events
// at once, and none of them disturbs the message around it; a system exclusive message is
// skipped up to its 0xF7 or up to the next status byte that interrupts it; a message cut short
// by a new status byte is dropped, and data bytes with no status before them are dropped.
// One parser per stream; it allocates nothing, so the MIDI input threads may use it.
#pragma once

#include "midi/MidiInputEvent.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace steploom {

class MidiInputParser {
public:
    // The next byte of the stream; an event once a message it acts on is complete.
    std::optional<MidiInputEvent> feed(std::uint8_t byte, Nanos when = 0);

    // Every byte of `bytes` in order; `sink(const MidiInputEvent&)` receives each event.
    template <typename Sink>
    void feed(const std::uint8_t* bytes, std::size_t size, Nanos when, Sink&& sink) {
        for (std::size_t i = 0; i < size; ++i)
            if (auto event = feed(bytes[i], when)) sink(*event);
    }

    // Forgets any partial message and the running status (a new stream, a port change).
    void reset();

private:
    std::uint8_t status = 0; // the running status (or a system common message being read)
    std::uint8_t data[2] = {0, 0};
    int count = 0;  // data bytes read of the current message
    int needed = 0; // data bytes the current status takes
    bool inSysex = false;
};

} // namespace steploom
