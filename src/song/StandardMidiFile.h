// The song as a Standard MIDI File for other programs: format 1, 480 ticks per quarter note (a
// step is a sixteenth, 120 ticks), the song played once from its first entry to its end with
// the mutes ignored, as song playback does.
//
// Track 0 holds the product name, the tempo and the meter (4/4, 3/4 or 2/4 from the beat
// length). Then one named track per synth track that sounds at least one note, on the channel
// the sequencer plays it on (synth track t on channel index t), opening with its program
// change; each note lasts its length in steps. Last comes a "Drums" track on channel index 9
// when the song has kit hits, each hit a note one 32nd long. Keys and velocities are those of
// the cells' note-on words, which the sequencer sends. Wave tracks have no place in MIDI.
//
// A note that starts while the same key still sounds on its channel ends the earlier one
// first, so every note-on has its own note-off. Every track ends with an end-of-track event at
// the song's end (or at its last note-off, if later); running status is never used.
//
// UI thread (reads the cells and the track settings).
#pragma once

#include "song/ModMIDI.h"

#include <string>

namespace steploom {

class Engine;

// The file's bytes.
MidiTrackBytes standardMidiFileBytes(const Engine& e);

// Writes the file through a temporary file renamed over `path` once complete. Returns false
// when it could not be written; nothing is left behind then.
bool SaveStandardMIDI(const Engine& e, const std::string& path);

} // namespace steploom
