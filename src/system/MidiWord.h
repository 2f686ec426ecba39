// The MIDI short-message word: the status byte in bits 0-7, the first data byte in bits 8-15 and
// the second in bits 16-23 (bits 24-31 unused). Packing a message into a word and taking a word
// apart into the bytes that go on the wire. A word carries a channel message (0x80-0xEF) or a
// real-time message (0xF8-0xFF); system exclusive and system common messages never travel as
// words, so a word with such a status, or with a data byte where the status belongs, has no bytes.
// Any thread; pure arithmetic, no allocation.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace steploom {

struct MidiWord {
    // Status kinds (the upper half of a channel status byte) and system statuses.
    static constexpr std::uint8_t NoteOff = 0x80, NoteOn = 0x90, KeyPressure = 0xA0,
                                  ControlChange = 0xB0, ProgramChange = 0xC0,
                                  ChannelPressure = 0xD0, PitchBend = 0xE0, SystemExclusive = 0xF0,
                                  EndOfExclusive = 0xF7, FirstRealTime = 0xF8;

    // The bytes of one message, in wire order; `size` of them are used (0 to 3).
    struct Bytes {
        std::array<std::uint8_t, 3> bytes{};
        std::size_t size = 0;
        const std::uint8_t* data() const { return bytes.data(); }
    };

    // The word of a message. The status keeps its low 8 bits; data bytes keep bit 7 clear, so a
    // stray value cannot turn into a status byte.
    static constexpr std::uint32_t pack(int status, int data1 = 0, int data2 = 0) {
        return static_cast<std::uint32_t>(status & 0xFF) |
               static_cast<std::uint32_t>(data1 & 0x7F) << 8 |
               static_cast<std::uint32_t>(data2 & 0x7F) << 16;
    }

    // A channel status byte: `kind` (NoteOn...) on `channel` 0-15.
    static constexpr std::uint8_t channelStatus(int kind, int channel) {
        return static_cast<std::uint8_t>((kind & 0xF0) | (channel & 0x0F));
    }

    static constexpr std::uint8_t status(std::uint32_t word) {
        return static_cast<std::uint8_t>(word & 0xFF);
    }
    static constexpr std::uint8_t kind(std::uint32_t word) { return status(word) & 0xF0; }
    static constexpr std::uint8_t channel(std::uint32_t word) { return status(word) & 0x0F; }
    static constexpr std::uint8_t data1(std::uint32_t word) {
        return static_cast<std::uint8_t>((word >> 8) & 0x7F);
    }
    static constexpr std::uint8_t data2(std::uint32_t word) {
        return static_cast<std::uint8_t>((word >> 16) & 0x7F);
    }

    // A note-on with a velocity above 0 (a note-on at velocity 0 is a note-off).
    static constexpr bool isNoteOn(std::uint32_t word) {
        return kind(word) == NoteOn && data2(word) != 0;
    }

    // Data bytes after a channel status (0x80-0xEF): one for a program change and a channel
    // pressure, two for the others.
    static constexpr std::size_t channelDataLength(std::uint8_t status) {
        const int k = status & 0xF0;
        return k == ProgramChange || k == ChannelPressure ? 1 : 2;
    }

    // Data bytes after any status byte 0x80-0xFF: the channel messages as above; of the system
    // common messages, the time code quarter frame (0xF1) and song select (0xF3) carry one, the
    // song position (0xF2) two; the others, system exclusive (its bytes run to 0xF7) and
    // real-time messages none.
    static constexpr std::size_t dataLength(std::uint8_t status) {
        if (status < SystemExclusive) return channelDataLength(status);
        switch (status) {
        case 0xF1:
        case 0xF3:
            return 1;
        case 0xF2:
            return 2;
        default:
            return 0;
        }
    }

    // The bytes a word puts on the wire: 1 for a real-time message, 2 or 3 for a channel
    // message, none for anything else.
    static constexpr Bytes unpack(std::uint32_t word) {
        Bytes out;
        const std::uint8_t s = status(word);
        if (s >= FirstRealTime) {
            out.bytes = {s, 0, 0};
            out.size = 1;
        } else if (s >= NoteOff && s < SystemExclusive) {
            out.bytes = {s, data1(word), data2(word)};
            out.size = 1 + channelDataLength(s);
        }
        return out;
    }
};

} // namespace steploom
