// A MIDI file as the background-music synth plays it: its channel messages in time order, each
// placed on its frame (44100 Hz, from the song's start, with the fraction kept so that loops
// never drift), and the song's length: the end of its longest track. Plain data, built on the
// UI thread, read by the audio thread.
#pragma once

#include <cstdint>
#include <vector>

namespace steploom {

struct MidiSong {
    // The rate its frames are counted at; the voice scales them to the engine's rate.
    static constexpr int Rate = 44100;
    struct Event {
        double frame = 0.0;     // from the song's start, at 44100 Hz
        std::uint32_t word = 0; // status in bits 0-7, data bytes above
    };
    std::vector<Event> events; // sorted by frame; events at one frame keep the file's order
    double lengthFrames = 0.0;
};

} // namespace steploom
