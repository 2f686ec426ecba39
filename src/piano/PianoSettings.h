// The piano window's settings kept between runs, under "Settings" of the settings store, read
// when the window opens and written when it closes, in this order: "tone", "chorddelay",
// "dxvolume", "volume", "Instrument1", "Instrument2", "AutoChord", "Song1", "Song2", "Octave",
// "Drums", "ShowKeys", "Reverb", "Advanced". A value is the leading number of its text rounded
// to the nearest whole number (ties to even); a missing value takes its default, and a value
// the control refuses leaves the control as it was. UI thread only.
#pragma once

#include <QString>

namespace steploom {

class PianoKeyboard;
class SettingsStore;

// Load the custom chords first: "AutoChord" may select one of them.
void LoadPianoSettings(const SettingsStore& store, PianoKeyboard& piano);
void SavePianoSettings(SettingsStore& store, const PianoKeyboard& piano);

// The model's part of opening the piano window: the custom chords of `appFolder`/chords.txt,
// the lists at their first items and the alternate instrument at 25, the stored settings, then
// the shared MIDI output taken afresh.
void OpenPiano(PianoKeyboard& piano, const SettingsStore& store, const QString& appFolder);
// Closing it: the chord notes still to come are dropped, the settings stored and the MIDI
// output let go.
void ClosePiano(PianoKeyboard& piano, SettingsStore& store);

// The leading decimal number of a stored text, rounded half to even ("2.5" -> 2, "7x" -> 7,
// "abc" -> 0); texts beyond the int range give 0.
int StoredNumber(const QString& text);

} // namespace steploom
