/*
 * Maps General MIDI numbers to display names through two fixed tables of C strings, one for
 * percussion notes and one for programs. Each public function checks its argument's range, indexes
 * the matching table and copies the entry into a std::string. Any value outside the range gives an
 * empty string rather than an error. The tables are never written, so the functions need no state
 * and no call order.
 */
#include "engine/InstrumentNames.h"

namespace steploom {

namespace {

// Entry i names percussion note i + 35, so the 47 entries cover notes 35 through 81 with no gaps;
// adding or removing an entry would shift every later name onto the wrong note.
const char* const Drums[47] = {
    "Acoustic Bass Drum", "Bass Drum 1",    "Side Stick",      "Acoustic Snare",
    "Hand Clap",          "Electric Snare", "Low Floor Tom",   "Closed High-Hat",
    "High Floor Tom",     "Pedal High-Hat", "Low Tom",         "Open High-Hat",
    "Low-Mid Tom",        "High-Mid Tom",   "Crash Cymbal 1",  "High Tom",
    "Ride Cymbal 1",      "Chinese Cymbal", "Ride Bell",       "Tambourine",
    "Splash Cymbal",      "Cowbell",        "Crash Cymbal 2",  "Vibraslap",
    "Ride Cymbal 2",      "High Bongo",     "Low Bongo",       "Mute High Conga",
    "Open High Conga",    "Low Conga",      "High Timbale",    "Low Timbale",
    "High Agogo",         "Low Agogo",      "Cabasa",          "Maracas",
    "Short Whistle",      "Long Whistle",   "Short Guiro",     "Long Guiro",
    "Claves",             "High Wood Block", "Low Wood Block", "Mute Cuica",
    "Open Cuica",         "Mute Triangle",  "Open Triangle"};

// Indexed directly by program number 0..127, so the entry order must stay exactly as listed for
// each name to stay on its program.
const char* const Programs[128] = {
    "Acoustic Grand Piano", "Bright Acoustic Piano", "Electric Grand Piano", "Honky-Tonk Piano",
    "Electric Piano 1", "Electric Piano 2", "Harpsichord", "Clav", "Celesta", "Glockenspiel",
    "Music Box", "Vibraphone", "Marimba", "Xylophone", "Tubular Bells", "Dulcimer",
    "Drawbar Organ", "Percussive Organ", "Rock Organ", "Church Organ", "Reed Organ", "Accordion",
    "Harmonica", "Tango Accordion", "Nylon String Guitar", "Steel String Guitar",
    "Jazz Electric Guitar", "Clean Electric Guitar", "Muted Electric Guitar",
    "Overdriven Guitar", "Distortion Guitar", "Guitar Harmonics", "Acoustic Bass",
    "Finger Electric Bass", "Pick Electric Bass", "Fretless Bass", "Slap Bass 1", "Slap Bass 2",
    "Synth Bass 1", "Synth Bass 2", "Violin", "Viola", "Cello", "Contrabass", "Tremolo Strings",
    "Pizzicato Strings", "Orchestral Strings", "Timpani", "String Ensemble 1",
    "String Ensemble 2", "Synth Strings 1", "Synth Strings 2", "Choir Aahs", "Voice Oohs",
    "Synth Voice", "Orchestra Hit", "Trumpet", "Trombone", "Tuba", "Muted Trumpet",
    "French Horn", "Brass Section", "Synth Brass 1", "Synth Brass 2", "Soprano Sax", "Alto Sax",
    "Tenor Sax", "Baritone Sax", "Oboe", "English Horn", "Bassoon", "Clarinet", "Piccolo",
    "Flute", "Recorder", "Pan Flute", "Blown Bottle", "Shakuhachi", "Whistle", "Ocarina",
    "Lead 1 (square)", "Lead 2 (sawtooth)", "Lead 3 (calliope)", "Lead 4 (chiff)",
    "Lead 5 (charang)", "Lead 6 (voice)", "Lead 7 (fifths)", "Lead 8 (bass+lead)",
    "Pad 1 (new age)", "Pad 2 (warm)", "Pad 3 (polysynth)", "Pad 4 (choir)", "Pad 5 (bowed)",
    "Pad 6 (metallic)", "Pad 7 (halo)", "Pad 8 (sweep)", "FX 1 (rain)", "FX 2 (soundtrack)",
    "FX 3 (crystal)", "FX 4 (atmosphere)", "FX 5 (brightness)", "FX 6 (goblins)",
    "FX 7 (echoes)", "FX 8 (sci-fi)", "Sitar", "Banjo", "Shamisen", "Koto", "Kalimba",
    "Bagpipe", "Fiddle", "Shanai", "Tinkle Bell", "Agogo", "Steel Drums", "Woodblock",
    "Taiko Drum", "Melodic Tom", "Synth Drum", "Reverse Cymbal", "Guitar Fret Noise",
    "Breath Noise", "Seashore", "Bird Tweet", "Telephone Ring", "Helicopter", "Applause",
    "Gunshot"};

} // namespace

// The table starts at note 35, so the index is the note minus 35: note 35 reads entry 0 and note
// 81 reads entry 46, the last one. Any note outside that range returns an empty string.
std::string DrumName(int note) { return note >= 35 && note <= 81 ? Drums[note - 35] : ""; }

std::string ProgramName(int program) {
    // The program number is the index itself; values outside 0..127 return an empty string instead
    // of reading past the table.
    return program >= 0 && program <= 127 ? Programs[program] : "";
}

} // namespace steploom
