// The bytes of one encoded MIDI event or number (at most 8: a four-byte delta time, a status
// byte and two data bytes). A fixed buffer, so encoding allocates nothing. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace steploom {

struct MidiBytes {
    static constexpr std::size_t Capacity = 8;
    std::uint8_t data[Capacity] = {};
    std::uint8_t count = 0;

    void push(std::uint8_t b) {
        if (count < Capacity) data[count++] = b;
    }
    std::size_t size() const { return count; }
    const std::uint8_t* begin() const { return data; }
    const std::uint8_t* end() const { return data + count; }
};

} // namespace steploom
