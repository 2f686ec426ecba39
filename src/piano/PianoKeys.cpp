/*
 * Maps the piano window's keys, note positions and buttons to one another, using the tables in the
 * header. PianoSheetRows lists the command table's rows, then asks KeyIndexOf which position each
 * playing key reaches without and with Shift. KeyIndexOf resolves an unshifted character through
 * KeyMap and a shifted one through ShiftedIndex. The remaining helpers convert between positions
 * and buttons and build the captions and drum tooltips of the key buttons from the same tables.
 */
#include "piano/PianoKeys.h"

#include "engine/InstrumentNames.h"
#include "engine/KeyTables.h"
#include "piano/KeyState.h"
#include "system/VirtualKey.h"

namespace steploom {

namespace {

constexpr int TabChar = 9;

// Listed shifted characters get fixed positions. Any other character takes its KeyMap position
// minus 7, so 'Q' (8) plays 1. Characters absent from KeyMap give -7, and lower-row characters
// give -6..0; both are below 1 and mean no key.
int ShiftedIndex(int c) {
    switch (c) {
    case '2': return 29;
    case '3': return 30;
    case '5': return 31;
    case '6': return 32;
    case '7': return 33;
    case '9': return 34;
    case '0': return 35;
    case '=': return 36;
    case '\\': return 37;
    case 'S': return 38;
    case 'F': return 39;
    case 'G': return 40;
    case 'J': return 41;
    case 'K': return 42;
    case 'L': return 43;
    case '"': return 44;
    case '\'': return 44;
    case '/': return 22;
    case '{': return 11;
    case '}': return 12;
    case '<': return 20;
    case '>': return 21;
    case '?': return 22;
    default: return IndexIn(KeyMap, c) - 7;
    }
}

using Row = KeyBinding<PianoCommandKey>;
// Shift state 4 is Alt in the header's 1 Shift + 2 Ctrl + 4 Alt scheme.
constexpr KeyShift WithAlt{4, 4};

// Rows are tried in order, so each key's Shift or Alt rows must come before its AnyShift row.
// Enter's AnyShift row with Nothing swallows Enter in every remaining shift state.
constexpr Row CommandKeys[] = {
    {VkEscape, VkEscape, AnyShift, PianoCommandKey::StopAll,
     "Stop: all notes off, the played notes cleared, the main window stopped"},
    {VkControl, VkControl, AnyShift, PianoCommandKey::StepReplay, "Next step of the song replay"},
    {20, 20, AnyShift, PianoCommandKey::ChordsOff, "No auto-chord until every key is up"},
    {VkSpace, VkSpace, AnyShift, PianoCommandKey::SpaceKey,
     "Recording off while it runs, else the robot player on or off"},
    {VkBack, VkBack, AnyShift, PianoCommandKey::Drums, "Drums on or off"},
    {VkLeft, VkLeft, AnyShift, PianoCommandKey::VolumeDown, "Volume down"},
    {VkRight, VkRight, AnyShift, PianoCommandKey::VolumeUp, "Volume up"},
    {VkReturn, VkReturn, KeyShift{5, 5}, PianoCommandKey::SaveSong, "Save the song"},
    {VkReturn, VkReturn, WithShift, PianoCommandKey::ToggleRecord, "Recording on or off"},
    {VkReturn, VkReturn, WithAlt, PianoCommandKey::TogglePlay, "Replay of the song on or off"},
    {VkReturn, VkReturn, AnyShift, PianoCommandKey::Nothing, nullptr},
    {VkDelete, VkDelete, AnyShift, PianoCommandKey::DeleteLastNote,
     "Delete the last recorded note"},
    {VkHome, VkHome, AnyShift, PianoCommandKey::OctaveDown, "Octave option one lower"},
    {VkEnd, VkEnd, AnyShift, PianoCommandKey::OctaveUp, "Octave option one higher"},
    {VkPrior, VkPrior, WithAlt, PianoCommandKey::PreviousAltInstrument,
     "Previous second instrument"},
    {VkPrior, VkPrior, AnyShift, PianoCommandKey::PreviousInstrument, "Previous instrument"},
    {VkNext, VkNext, WithAlt, PianoCommandKey::NextAltInstrument, "Next second instrument"},
    {VkNext, VkNext, AnyShift, PianoCommandKey::NextInstrument, "Next instrument"},
    {189, 189, AnyShift, PianoCommandKey::ShowKeys, "Key labels on or off"},
    {VkF1, VkF12, WithShift, PianoCommandKey::ChordFKey,
     "Auto-chord 1 to 12; pressed again, auto-chord 13 to 24"},
    {VkF1, VkF12, WithAlt, PianoCommandKey::AltInstrumentFKey, "Second instrument: preset 1 to 12"},
    {VkF1, VkF12, AnyShift, PianoCommandKey::InstrumentFKey, "Instrument: preset 1 to 12"},
};

// "O3C#" -> "C# (octave 3)".
std::string NoteWords(int position) {
    // Position 1 gives "O1C " and then "O1C" after trimming. mid(2) yields the note "C" and mid(1,
    // 1) yields the octave "1".
    const QString name = NoteNameOf(position).trimmed();
    return name.mid(2).toStdString() + " (octave " + name.mid(1, 1).toStdString() + ")";
}

} // namespace

std::span<const KeyBinding<PianoCommandKey>> PianoCommandKeys() {
    return CommandKeys;
}

std::vector<KeySheetRow> PianoSheetRows(std::span<const KeyBinding<PianoCommandKey>> table) {
    std::vector<KeySheetRow> rows;
    AppendKeySheetRows(rows, table);
    // The note keys as PianoKeyboard plays them: the key's character without Shift, looked up
    // in KeyMap without and with Shift (Shift plays the key an octave lower).
    for (const int shift : {ModeNoShift, ModeShift}) {
        // Key codes 1..255 are scanned once per shift state, so a key can appear twice with
        // different notes.
        for (int key = 1; key < 256; ++key) {
            if (!KeyState::isPlayingKey(key) || FindKeyBinding(table, key, shift)) continue;
            const int character = KeyCodeToChar(static_cast<std::int16_t>(key), 0);
            const int position = KeyIndexOf(character, shift);
            // Negative results from ShiftedIndex and keys with no name are dropped here.
            if (position < 1 || position > PianoPositions || KeyName(key).empty()) continue;
            rows.push_back(
                {KeyText(key, key, shift ? ShiftOnly : AnyShift), "Note " + NoteWords(position)});
        }
    }
    return rows;
}

// The cast to char lets codes 128..255 match high bytes. For example, 'w' gives 2.
int IndexIn(std::string_view table, int character) {
    if (character <= 0 || character > 255)
        return 0;
    const auto at = table.find(static_cast<char>(character));
    return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

int KeyIndexOf(int character, int mode) {
    if (character == TabChar)
        return 7;
    if (mode == ModeExact)
        return IndexIn(KeyMap, character);
    // Unshifted letters are folded to upper case, so 'w' plays 'W' at 9. Shifted 'W' gives 9 - 7 =
    // 2 through ShiftedIndex, an octave lower.
    if (mode == ModeNoShift) {
        if (character >= 'a' && character <= 'z')
            character -= 32;
        if (character == 'A')
            return IndexIn(KeyMap, '\\');
        return IndexIn(KeyMap, character);
    }
    if (mode == ModeShift)
        return ShiftedIndex(character);
    // Any mode other than the three named ones reaches no key.
    return 0;
}

QString NoteNameOf(int position) {
    if (position < 1 || position > PianoPositions)
        return {};
    // Each position owns four characters, so position 29 reads offset 112, "O1C#".
    return QString::fromLatin1(NoteNames.substr(4 * (position - 1), 4));
}

int KeyCharOf(int position) {
    if (position < 1 || position > PianoPositions)
        return 0;
    return static_cast<unsigned char>(KeyMap[position - 1]);
}

// Inverse of PositionOfButton. Position 49 maps to -1, and button 48 or above maps to 0.
int ButtonOfPosition(int position) {
    return position >= 1 && position <= WhiteKeyCount + BlackKeyCount ? position - 1 : -1;
}

int PositionOfButton(int button) {
    return button >= 0 && button < WhiteKeyCount + BlackKeyCount ? button + 1 : 0;
}

QString WhiteKeyLabel(int whiteKey) {
    if (whiteKey < 0 || whiteKey >= WhiteKeyCount)
        return {};
    // White key i is played by the character of position i + 1.
    return QString(QChar(KeyMap[whiteKey]));
}

QString BlackKeyLabel(int blackKey) {
    // Black key i belongs to position 29 + i. Two-character captions list both characters that
    // play it.
    static const char* const Labels[BlackKeyCount] = {"@", "#", "%", "^", "` &", "2", "3",
                                                      "5", "6", "7", "9", "0", "=", "\\ A",
                                                      "S", "F", "G", "J", "K", "L"};
    if (blackKey < 0 || blackKey >= BlackKeyCount)
        return {};
    return QString::fromLatin1(Labels[blackKey]);
}

QString OctaveRowLabel(int whiteKey) {
    if (whiteKey < 0 || whiteKey >= WhiteKeyCount)
        return {};
    // Seven white keys per octave, so white key 9 shows 'D'.
    return QString(QChar("CDEFGAB"[whiteKey % 7]));
}

QString KeyTooltip(int button, bool drumMode) {
    if (!drumMode || button < 0 || button >= WhiteKeyCount + BlackKeyCount)
        return {};
    int note;
    // Buttons 0..6 give notes 75..81, the other white keys 35..55, and black keys 56..75. For
    // example, button 10 gives 38.
    if (button < 7)
        note = 75 + button;
    else if (button < WhiteKeyCount)
        note = 35 + button - 7;
    else
        note = 56 + button - WhiteKeyCount;
    return QString::fromStdString(DrumName(note));
}

} // namespace steploom
