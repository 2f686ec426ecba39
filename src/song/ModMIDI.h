// The MIDI track builder: a growing take of Standard MIDI File track events, with the state the
// song export and the piano window's recording keep while they write it (the last program and
// note written, the note-offs still due), the file header and the file writer.
//
// One object is shared by the song window's export and the piano window's recording; the song
// export keeps a piano recording aside while it builds the song. UI thread only.
//
// Events are written with their delta time as a variable-length quantity and their full status
// byte; running status is never used.
#pragma once

#include "song/MidiBytes.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace steploom {

using MidiTrackBytes = std::vector<std::uint8_t>;

class ModMIDI {
public:
    // A synth note written but not yet released: its release step (start step + length),
    // note and track.
    struct PendingNoteOff {
        double releaseStep;
        std::uint8_t note;
        std::int16_t track;
    };

    static constexpr std::size_t HeaderSize = 22;
    // Largest delta time a Standard MIDI File can hold (four 7-bit groups).
    static constexpr std::int64_t MaxVarLength = 0x0FFFFFFF;

    MidiTrackBytes MidiTake;
    std::int16_t LastMidiProgram = -8;
    std::uint8_t LastMidiNote = 0;
    std::vector<PendingNoteOff> PendingNoteOffs;
    // "MThd", 6, format, tracks, division, "MTrk", track length; filled by FinishMidiFile.
    std::array<std::uint8_t, HeaderSize> MidiHeader{};

    // Empty take, LastMidiProgram -8 (so the first comparison differs), LastMidiNote 0, no
    // pending note-offs.
    void ResetMidiTrack();

    // Value in 7-bit groups, most significant first, bit 7 set on all but the last byte.
    // Values are clamped to 0..MaxVarLength, the range a MIDI file can express.
    static MidiBytes EncodeVarLength(std::int64_t value);
    // delta, 0x90 + channel, note, velocity; remembers the note in LastMidiNote.
    MidiBytes EncodeNoteOn(std::int64_t delta, int note, int velocity, int channel);
    // delta, 0x80 + channel, note, velocity.
    static MidiBytes EncodeNoteOff(std::int64_t delta, int note, int velocity, int channel);
    // 0x00 (delta 0), 0xC0 + channel, program; remembers the program in LastMidiProgram.
    MidiBytes EncodeProgramChange(int program, int channel);
    static MidiBytes EncodeWord16(std::uint32_t value); // high byte first
    static MidiBytes EncodeWord32(std::uint32_t value); // most significant byte first

    // Appends encoded bytes to the take.
    void append(const MidiBytes& bytes) {
        MidiTake.insert(MidiTake.end(), bytes.begin(), bytes.end());
    }

    // Appends the end-of-track event (00 FF 2F 00) to the take and prepares the header for a
    // single-track file (format 0) with `division` ticks per quarter note.
    void FinishMidiFile(int division);

    // Writes MidiHeader followed by MidiTake to `path`, replacing any file there only once the
    // whole file has been written. With a non-empty `extraTake` (a piano recording made along
    // with the song) the file gets it as a second track: the header then says format 1 with two
    // tracks, notes the extra track never releases get a note-off at its end, and it is closed
    // with an end-of-track event if it lacks one.
    // Returns false when the file could not be written (nothing is left behind then).
    bool WriteMidiFile(const std::string& path, const MidiTrackBytes& extraTake) const;

    // The bytes WriteMidiFile writes (for the writer and for tests).
    MidiTrackBytes fileBytes(const MidiTrackBytes& extraTake) const;

    // Writes `bytes` to `path` through a temporary file renamed over it once complete. Returns
    // false when that fails (the temporary file is removed, an old file at `path` kept).
    static bool WriteBytes(const std::string& path, const MidiTrackBytes& bytes);
};

} // namespace steploom
