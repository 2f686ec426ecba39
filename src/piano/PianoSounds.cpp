/*
 * Holds the name tables and note rules for the piano's sounds: instrument and chord names, F-key
 * presets, the sustain test, the speaker volume percent, and the notes an auto-chord adds to a
 * pressed key. ChordNotes picks one of three rules. Alternating thirds step along KeyMap, built-in
 * chords add table offsets along ChordScale, and every other item reads a text pattern after the
 * marker column. Custom chords come from chords.txt through LoadCustomChords and ReadCustomChords,
 * and ChordListTexts places them after the built-ins, so list index BuiltInChordCount + i names
 * custom chord i.
 */
#include "piano/PianoSounds.h"

#include "files/PathHelpers.h"
#include "piano/PianoKeys.h"

#include <QFile>

#include <cmath>

namespace steploom {

namespace {

const char* const Instruments[ProgramCount] = {
    "Grand Piano", "Bright Piano", "CP-80", "Honky-Tonk Piano", "Electric Piano 1",
    "Electric Piano 2", "Harpsichord", "Clav", "Celesta", "Glockenspiel", "Music Box",
    "Vibraphone", "Marimba", "Xylophone", "Tubular bells", "Santur", "Organ 1", "Organ 2",
    "Rotaly Organ 3", "Church Org 1", "Reed Organ", "Accordion", "Harmonica", "Badoneon",
    "Nylon String Guitar", "Steel String Guitar", "FullAco. Electric Guitar",
    "Clean Electric Guitar", "Muted Electric Guitar", "Overdrive Electric Guitar",
    "Distortion Electric Guitar", "Electric Guitar Harmonics", "Acoustic Bass", "Fingerd Bass",
    "Picked Bass", "Fretless Bass", "Slap Bass 1", "Slap Bass 2", "Moog Bass", "Monster Bass",
    "Violin", "Viola", "Cello", "Contrabass", "Tremolo Strings", "Pizzicato Strings", "Harp",
    "Timpani", "Strings", "Slow Strings", "Syn Strings1", "Syn Strings2", "Choir Aahs",
    "Voice Oohs", "Synth Voice", "Orchestra Hit", "Trumpet", "Trombone", "Tuba",
    "Muted Trumpet", "French Horns", "Brass Section", "Synth Brass1", "Synth Brass2",
    "Soprano Sax", "Alto Sax", "Tenor Sax", "Baritonoe Sax", "Oboe", "English Horn", "Bassoon",
    "Clarinet", "Piccolo", "Flute", "Recorder", "Pan Flute", "Bottle", "Shakuhachi", "Whistle",
    "Ocarina", "Square Lead", "Saw Lead", "Syn Calliope", "Chiffer Lead", "Charang", "Solo Vox",
    "5th Saw Wave", "Bass and Lead", "Fantasy Pad", "Warm Pad", "Polysynth", "Space Voice",
    "Bowed Glass", "Metal Pad", "Halo Pad", "Sweep Pad", "Ice Rain", "Soundtrack", "Crystal",
    "Atmosphere", "Brightness", "Goblin", "Echo Drops", "Star Theme", "Sitar", "Banjo",
    "Shamisen", "Koto", "Kalimba", "Bagpipe", "Fiddle", "Shanai", "Tinkle Bell", "Agogo",
    "Steel Drums", "Woodblock", "Taiko", "Melo Tom", "Synth Drum", "Reverse Cym",
    "Gt Fret Noise", "Breath Noise", "Seashore", "Bird", "Telephone", "Helicopter", "Applause",
    "Gun Shot"};

const char* const BuiltInChords[BuiltInChordCount] = {
    "Normal",         "Octave",       "C Major/A Minor", "Major",        "Minor",
    "Fifth",          "Forth",        "Third",           "Diminished",   "Augmented",
    "Dominant 7th",   "Major 7th",    "Minor 7th",       "Diminished 7th", "Augmented 7th"};

// Semitones above the key of built-in items 1 and 3..14 (item 2 is a rule of its own).
const std::vector<int>& Intervals(int item) {
    static const std::vector<int> Table[BuiltInChordCount] = {
        {},         {12},       {},        {4, 7},    {3, 7},    {7},       {5},      {4},
        {3, 6},     {4, 8},     {4, 7, 10}, {4, 7, 11}, {3, 7, 10}, {3, 6, 9}, {4, 8, 10}};
    // Entries are offsets added to the key's ChordScale position. For item 3 ({4, 7}) on a key at
    // position p, ChordNotes adds ScaleChar(p + 4) and ScaleChar(p + 7).
    return Table[item];
}

int ScaleChar(int index) {
    // The index is 1-based, as IndexIn's positions are. A position past ChordScale's end gives
    // character 0, so a built-in chord near the top of the scale can add a note with character 0.
    return index >= 1 && index <= static_cast<int>(ChordScale.size())
               ? static_cast<unsigned char>(ChordScale[index - 1])
               : 0;
}

} // namespace

QString PianoInstrumentName(int program) {
    // A program outside 0..ProgramCount-1 gets an empty name.
    return program >= 0 && program < ProgramCount ? QString::fromLatin1(Instruments[program])
                                                  : QString();
}

int FKeyPreset(int fKey) {
    static constexpr int Presets[12] = {0, 10, 17, 24, 40, 46, 56, 61, 71, 80, 100, 118};
    // Keys outside F1..F12 give -1, meaning no preset.
    return fKey >= 1 && fKey <= 12 ? Presets[fKey - 1] : -1;
}

bool IsSustainProgram(int p) {
    return (p >= 16 && p <= 23) || (p >= 30 && p <= 33) || (p >= 40 && p <= 44) ||
           (p >= 48 && p <= 54) || (p >= 56 && p <= 97) || p == 99 ||
           (p >= 101 && p <= 104) || (p >= 109 && p <= 111) || (p >= 122 && p <= 126);
}

int SpeakerVolumePercent(int dxVolume) {
    // Maps MinDxVolume..MaxDxVolume linearly onto 0..100, rounded to the nearest whole number, so
    // the midpoint of the range gives 50.
    const float fraction = static_cast<float>(dxVolume - MinDxVolume) /
                           static_cast<float>(MaxDxVolume - MinDxVolume);
    return static_cast<int>(std::nearbyintf(fraction * 100.0f));
}

QString BuiltInChordName(int item) {
    return item >= 0 && item < BuiltInChordCount ? QString::fromLatin1(BuiltInChords[item])
                                                 : QString();
}

QStringList ChordListTexts(const QStringList& customChords) {
    QStringList texts;
    for (int i = 0; i < BuiltInChordCount; ++i)
        texts << BuiltInChordName(i);
    texts << customChords;
    return texts;
}

std::vector<ChordNote> ChordNotes(int item, const QString& itemText, int keyChar) {
    std::vector<ChordNote> notes;
    if (item == ChordAlternatingThirds) {
        // A tab is looked up as 'u'. A position of 0 means the character is not in KeyMap.
        const int p = IndexIn(KeyMap, keyChar == '\t' ? 'u' : keyChar);
        if (p == 0)
            return notes; // a character without a key has no thirds
        // Adds the keys two and four places up, with second values 1 and 2 in order.
        for (int step : {2, 4})
            notes.push_back({KeyCharOf(p + step), static_cast<int>(notes.size()) + 1});
        return notes;
    }
    const int p = IndexIn(ChordScale, keyChar);
    if (p == 0)
        return notes;
    // Each built-in note's second value counts up 1, 2, 3 in table order.
    if (item >= 1 && item < BuiltInChordCount) {
        for (int d : Intervals(item))
            notes.push_back({ScaleChar(p + d), static_cast<int>(notes.size()) + 1});
        return notes;
    }
    // Every other item, "Normal" included, reads the pattern from column 42 on.
    QString pattern = itemText.mid(ChordMarkerColumn);
    while (pattern.endsWith(QLatin1Char(' ')))
        pattern.chop(1);
    const int scaleLength = static_cast<int>(ChordScale.size());
    int waits = 0;
    // Character j of the pattern plays scale position p + j. A digit d presses it d + 1 times, any
    // other non-blank character once, and each press takes the next wait count. For " 1x", j = 2
    // adds ScaleChar(p + 2) with waits 1 and 2, and j = 3 adds ScaleChar(p + 3) with wait 3.
    for (int j = 1; j <= pattern.size(); ++j) {
        const QChar c = pattern[j - 1];
        if (c == QLatin1Char(' '))
            continue;
        const int presses = c >= QLatin1Char('0') && c <= QLatin1Char('9')
                                ? c.unicode() - '0' + 1
                                : 1;
        for (int k = 0; k < presses; ++k) {
            ++waits;
            // Unlike the built-in path, positions past the scale end are dropped instead of giving
            // character 0, though their waits are still counted.
            if (p + j <= scaleLength)
                notes.push_back({ScaleChar(p + j), waits});
        }
    }
    return notes;
}

int ShiftFKeyChord(int fKey, int current, int count) {
    if (fKey < 1 || fKey > 12)
        return current;
    const int item = fKey - 1;
    // Pressing the same F key again while its item is selected jumps twelve items on, if the list
    // is that long. With F1, current 0 and count 20, the result is 12. Otherwise the key's own
    // item is chosen if it exists, else the selection stays.
    if (current == item && count > item + 12)
        return item + 12;
    return item < count ? item : current;
}

QStringList ReadCustomChords(const QByteArray& fileText) {
    QStringList chords;
    const QByteArray text = fileText.left(MaxChordFileBytes);
    // A byte-order mark (as editors on other systems write it) is not part of the first line.
    qsizetype start = text.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    // Reading stops once MaxCustomChords lines have been accepted, even if more text remains.
    while (start < text.size() && chords.size() < MaxCustomChords) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        QByteArray line = text.mid(start, end - start);
        start = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        // A UTF-8 character takes at most 4 bytes, so a line with more bytes than this cannot
        // decode to an accepted length.
        if (line.size() > MaxChordLineLength * 4)
            continue; // longer than any accepted line, whatever its encoding
        // Text written on another system may not be UTF-8: such a line is read byte by byte.
        QString decoded = QString::fromUtf8(line);
        // Invalid UTF-8 decodes to replacement characters that do not re-encode to the same bytes;
        // the mismatch triggers the byte-by-byte Latin-1 reading.
        if (decoded.toUtf8() != line)
            decoded = QString::fromLatin1(line);
        // Length is checked in characters. A line shorter than ChordMarkerColumn has no marker
        // character to test.
        if (decoded.size() > MaxChordLineLength || decoded.size() < ChordMarkerColumn)
            continue;
        bool clean = true;
        for (QChar c : decoded)
            if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
                clean = false;
                break;
            }
        // The marker sits at 1-based column ChordMarkerColumn, and ChordNotes reads the pattern
        // starting just after it.
        if (clean && decoded[ChordMarkerColumn - 1] == QLatin1Char('C'))
            chords << decoded;
    }
    return chords;
}

QStringList LoadCustomChords(const QString& path) {
    QFile file(path);
    // A file that cannot be opened gives an empty list, which leaves only the built-in chords.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return ReadCustomChords(ReadAtMost(file, MaxChordFileBytes));
}

} // namespace steploom
