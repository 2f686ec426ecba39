// The sound rules of the piano window's controls: the names of the 128 instruments in the
// instrument boxes, the F-key presets, the programs whose notes the Reverb option still stops
// on release, the bounds of the volume, tone and octave controls, the speaker volume bar's
// percentage, and the built-in auto-chords with the reader of the custom chords file
// (`chords.txt`) and the notes a chord adds to a played key. Pure functions and constant
// tables: any thread; the file reader runs on the UI thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace steploom {

inline constexpr int ProgramCount = 128;
// Name of program 0..127 as the instrument boxes show it; empty outside.
QString PianoInstrumentName(int program);
// Program chosen by F1..F12 (fKey 1..12); -1 outside.
int FKeyPreset(int fKey);
// True for the programs whose notes the Reverb option does not leave ringing.
bool IsSustainProgram(int program);

inline constexpr int DefaultInstrument = 0;
inline constexpr int DefaultAltInstrument = 25;
inline constexpr int MinVolume = 10, MaxVolume = 120, DefaultVolume = 100;
inline constexpr int MinTone = -12, MaxTone = 12;
inline constexpr int OctaveOptions = 5, DefaultOctaveOption = 2; // options "1".."5"
inline constexpr int MaxChordDelay = 200;                        // ms, the delay bar's range
inline constexpr int MinDxVolume = -5000, MaxDxVolume = 5000;
// Octave shift of octave option 0..4: -2..+2.
inline int OctaveShift(int option) { return option - 2; }
// Speaker volume in percent for a value of the speaker volume bar (0 gives 50).
int SpeakerVolumePercent(int dxVolume);

// The auto-chord list: items 0..14 are built in, custom chords follow.
inline constexpr int BuiltInChordCount = 15;
inline constexpr int ChordAlternatingThirds = 2; // "C Major/A Minor"
QString BuiltInChordName(int item);
// The list's texts: the built-in names followed by the custom chord lines.
QStringList ChordListTexts(const QStringList& customChords);

// One note a chord adds: the key character to press (in the played key's mode) after
// `waits` chord delays counted from the played key.
struct ChordNote {
    int character = 0;
    int waits = 0;
};
// The notes that chord item `item` (list text `itemText`) adds to key character `keyChar`,
// in the order they are pressed.
std::vector<ChordNote> ChordNotes(int item, const QString& itemText, int keyChar);

// The chord item Shift+F1..F12 selects (fKey 1..12) when `current` is selected in a list of
// `count` items: item fKey - 1, or fKey + 11 when that is already selected and the list is long
// enough.
int ShiftFKeyChord(int fKey, int current, int count);

// Custom chords: every line whose 41st character is "C" (columns 1..40 the name, 42 on the
// pattern of one column per semitone above the key). The file is outside input: it is read up to
// MaxChordFileBytes, lines longer than MaxChordLineLength or holding control characters are
// skipped, and at most MaxCustomChords lines are taken.
inline constexpr int ChordMarkerColumn = 41;
inline constexpr int MaxChordLineLength = 256;
inline constexpr int MaxCustomChords = 1000;
inline constexpr qint64 MaxChordFileBytes = 1 << 20;
QStringList ReadCustomChords(const QByteArray& fileText);
// Reads `path`; an empty list when it is missing, empty or unreadable.
QStringList LoadCustomChords(const QString& path);

} // namespace steploom
