// Reads a Standard MIDI File (.mid, or the same wrapped in a RIFF "RMID" file, .rmi) for the
// background-music synth: every track's channel messages with their times from the tempo map
// (tempo changes in any track apply to all, as in a format 1 file; SMPTE time divisions too),
// and the song's length, the end of its longest track. System exclusive and meta events other
// than tempo are skipped. Anything that does not hold together (no "MThd" header, a chunk or
// event running past its end, a missing end of track) refuses the whole file, so the player is
// never handed a file it would misread. Bounded: at most MaxEvents messages and MaxTracks
// tracks. Keeps no state; any thread but the audio thread.
#pragma once

#include "audio/MidiSong.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace steploom {

struct MidiSongReader {
    static constexpr std::size_t MaxEvents = 2'000'000;
    static constexpr int MaxTracks = 1024;
    static constexpr std::size_t MaxFileBytes = 64u * 1024u * 1024u;

    // True with `song` filled when the bytes are a usable MIDI file.
    static bool read(const std::uint8_t* data, std::size_t size, MidiSong& song);
    static bool readFile(const std::string& path, MidiSong& song);
};

} // namespace steploom
