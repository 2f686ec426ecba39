// The piano window's key tables: the 49 key positions (1..28 white keys of four octaves,
// 29..48 black keys, 49 the top C), the character that plays each position (`KeyMap`), the
// note name of each position (`NoteNames`), the chromatic order of the key characters used by
// the auto-chords (`ChordScale`), the labels and tooltips of the key buttons, and `KeyIndexOf`,
// which finds the position a typed character plays, and the command keys of the window
// (`PianoCommandKeys`) with what each does. Constant tables and pure functions: any thread.
#pragma once

#include "system/KeyBinding.h"

#include <QString>

#include <span>
#include <string_view>
#include <vector>

namespace steploom {

inline constexpr int PianoPositions = 49;
inline constexpr int WhiteKeyCount = 28;
inline constexpr int BlackKeyCount = 20;
// Button index of the mouse (0..27 white, 28..47 black); none held.
inline constexpr int NoMouseKey = -1;

inline constexpr std::string_view KeyMap =
    "qwertyuQWERTYUIOP[]ZXCVBNM,.@#%^&2356790=\\SFGJKL/";
inline constexpr std::string_view NoteNames =
    "O1C O1D O1E O1F O1G O1A O1B O2C O2D O2E O2F O2G O2A O2B O3C O3D O3E O3F O3G O3A O3B "
    "O4C O4D O4E O4F O4G O4A O4B O1C#O1D#O1F#O1G#O1A#O2C#O2D#O2F#O2G#O2A#O3C#O3D#O3F#O3G#"
    "O3A#O4C#O4D#O4F#O4G#O4A#O5C ";
inline constexpr std::string_view ChordScale =
    "q@w#er%t^y&uQ2W3ER5T6Y7UI9O0P[=]\\ZSXCFVGBNJMK,L.~~~~~~~~~~~~\tQ2W3ER5T6Y7UI9O0PAZSXCFVGBN"
    "JMK,L.";
static_assert(KeyMap.size() == 49);
static_assert(NoteNames.size() == 196);
static_assert(ChordScale.size() == 94);

// Key modes of KeyIndexOf: exact (mouse, replays, chord notes), no Shift, Shift held.
inline constexpr int ModeExact = -1;
inline constexpr int ModeNoShift = 0;
inline constexpr int ModeShift = 1;

// Position 1..49 that `character` plays in `mode`, or a value <= 0 for none. A Tab plays
// position 7 in every mode.
int KeyIndexOf(int character, int mode);
// 1-based index of the first occurrence of `character` in `table`, 0 when absent.
int IndexIn(std::string_view table, int character);
// The 4-character note name of position 1..49 ("O3C ", "O1C#"); empty outside.
QString NoteNameOf(int position);
// The character of position 1..49 in KeyMap; 0 outside.
int KeyCharOf(int position);

// Button of a position: white buttons 0..27 for positions 1..28, black buttons 28..47 (the
// black button index + 28) for positions 29..48; -1 for the top C, which has no button.
int ButtonOfPosition(int position);
int PositionOfButton(int button);

// The caption of white key 0..27 and black key 0..19 (the characters that play it).
QString WhiteKeyLabel(int whiteKey);
QString BlackKeyLabel(int blackKey);
// The letter under white key 0..27 in the octave label row ("C" .. "B").
QString OctaveRowLabel(int whiteKey);
// The tooltip of a key button (0..27 white, 28..47 black): the percussion name of the drum it
// plays in drum mode, empty otherwise.
QString KeyTooltip(int button, bool drumMode);
// Colour (0xRRGGBB) of an unlit black key: grey while the key labels are shown, else black.
// Lit keys are pure blue, unlit white keys white.
inline constexpr unsigned LitKeyColor = 0x0000FF;
inline constexpr unsigned WhiteKeyColor = 0xFFFFFF;
inline unsigned BlackKeyColor(bool showKeys) { return showKeys ? 0x808080u : 0x000000u; }

// The piano window's command keys (PianoKeyboard carries them out); every other key that
// plays is a note key of KeyMap.
enum class PianoCommandKey {
    Nothing, // the key does nothing in that shift state
    StopAll,
    StepReplay,
    ChordsOff,
    SpaceKey,
    Drums,
    VolumeDown,
    VolumeUp,
    SaveSong,
    ToggleRecord,
    TogglePlay,
    DeleteLastNote,
    OctaveDown,
    OctaveUp,
    PreviousInstrument,
    NextInstrument,
    PreviousAltInstrument,
    NextAltInstrument,
    ShowKeys,
    ChordFKey,
    AltInstrumentFKey,
    InstrumentFKey,
};
// Tried in order; the shift state is 1 Shift + 2 Ctrl + 4 Alt.
std::span<const KeyBinding<PianoCommandKey>> PianoCommandKeys();
// The piano window's lines of the keyboard shortcut sheet: the rows of `table`, then every key
// that plays a note, without and with Shift, with the note it plays (a key that `table` takes
// in that shift state is left out).
std::vector<KeySheetRow>
PianoSheetRows(std::span<const KeyBinding<PianoCommandKey>> table = PianoCommandKeys());

} // namespace steploom
