// Fuzzes the reader of background MIDI files (.mid, .rmi): the input is the file. A file read
// must yield messages in time order, every one a well-formed channel message within the song,
// and a song length that is a number; one refused must leave the song empty.
#include "piano/MidiSongReader.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

using namespace steploom;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MidiSong song;
    if (!MidiSongReader::read(data, size, song)) {
        if (!song.events.empty() || song.lengthFrames != 0.0) __builtin_trap();
        return 0;
    }
    if (!std::isfinite(song.lengthFrames) || song.lengthFrames < 0 ||
        song.events.size() > MidiSongReader::MaxEvents)
        __builtin_trap();
    double last = 0.0;
    for (const MidiSong::Event& e : song.events) {
        if (!std::isfinite(e.frame) || e.frame < last || e.frame > song.lengthFrames + 1e-6)
            __builtin_trap();
        last = e.frame;
        const std::uint32_t status = e.word & 0xFF;
        if (status < 0x80 || status >= 0xF0 || (e.word & 0x8080'00u) != 0 || e.word > 0xFFFFFFu)
            __builtin_trap();
    }
    return 0;
}
