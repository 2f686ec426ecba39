// The main window's key handling as core rules: navigation (pattern, cursor track and step),
// transport keys, Delete Note, the Ctrl length and pattern keys, and the two-row note keyboard
// that plays and, in write mode, writes notes on the synth cursor track. The window feeds every
// key press and release (Windows virtual-key code and shift state 1 Shift + 2 Ctrl + 4 Alt);
// what only the window can do comes back as a KeyAction. UI thread only.
#pragma once

#include "editor/PatternEditor.h"
#include "engine/Engine.h"
#include "system/KeyBinding.h"
#include "system/VirtualKey.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace steploom {

// What the window does after a key: open or focus windows, leave song mode, and so on.
enum class KeyAction {
    None,
    TogglePiano,    // Space: as the Tools menu's "&Piano"
    FocusPiano,     // piano summons while chkTonnika is set: focus the piano window
    ShowPiano,      // piano summons: set chkTonnika, which shows the piano window
    ToggleSongMode, // F5
    PressPlay,      // Enter (also keypad Enter): the window's default button, Play
    SongStop,       // song mode: Esc, the song window's Stop
    SongPlay,       // song mode: Enter, PlaySong with single pass off from entry 0
    EndSongMode,    // song mode: Alt+F4 unloads the song window
};

// The commands of the main window's key table.
enum class MainKey {
    Nothing, // the key does nothing in that shift state
    PreviousPattern,
    NextPattern,
    NextPage, // the next pattern; in write mode (piano closed) the cursor goes to step 1
    Stop,
    TrackUp,
    TrackDown,
    StepLeft,
    StepRight,
    FirstPattern,
    LastPattern,
    Space,
    SongMode,
    Play,
    BackDelete,
    DeleteNote,
    PatternFKey,
    NoteLength,
    TakeNoteLength,
    // Song mode (the song window shows)
    SongTogglePiano,
    SongStop,
    SongPlay,
    SongEnd,
};

struct KeyOutcome {
    KeyAction action = KeyAction::None;
    bool swallow = false; // the key must not reach the focused control
};

// Window state the key rules read besides the engine and the cursor.
struct KeyContext {
    bool songModeShowing = false; // the File menu is disabled
    bool disableLock = false;     // chkLock "Disable": keys never bring up the piano window
};

class MainKeyCommands {
public:
    using enum VirtualKey; // the key codes, as MainKeyCommands::VkBack and so on
    static constexpr int ShiftKey = 1, CtrlKey = 2, AltKey = 4;

    // The note keyboard: 29 white keys then 27 black key places; 0xC7 (Ç) fills the places
    // where no black key exists. Latin-1 text.
    static constexpr std::string_view NoteKeyString = "qwertyuQWERTYUIOP[]ZXCVBNM,./@#\xC7%^&\xC7"
                                                      "23\xC7"
                                                      "567\xC7"
                                                      "90\xC7=\\S\xC7"
                                                      "FG\xC7JKL";

    MainKeyCommands(Engine& engine, PatternEditor& editor) : e(engine), cur(editor) {}

    // The keys of the main window, tried in order; a key no row takes is a note key (below).
    static std::span<const KeyBinding<MainKey>> KeyTable();
    // The keys while the song window shows; every other key is swallowed.
    static std::span<const KeyBinding<MainKey>> SongModeKeyTable();
    // The main window's lines of the keyboard shortcut sheet: the rows of `table` and
    // `songTable` (those prefixed "Song mode: ") and every key of the note keyboard with its
    // note, in key-code order.
    static std::vector<KeySheetRow>
    SheetRows(std::span<const KeyBinding<MainKey>> table = KeyTable(),
              std::span<const KeyBinding<MainKey>> songTable = SongModeKeyTable());

    // `repeat`: the key is held and the keyboard repeats it. Commands repeat; a note key sounds
    // and writes once for as long as it is held.
    KeyOutcome keyDown(int keyCode, int shiftState, const KeyContext& context, bool repeat = false);
    // Any key released: the preview note-off again.
    void keyUp(int keyCode, int shiftState);

    // 1-based position of character `ch` in NoteKeyString, 0 when absent.
    static int NoteKeyPosition(int ch);
    // The note of the key at that position: white key p + 13 or black key p - 16; -1 for none.
    static int NoteOfPosition(int position);
    // The note a key plays in the main window (KeyCodeToChar without Shift), or -1.
    static int NoteOfKey(int keyCode);

    // A note played into the cursor track, as a typed note key (or a note from the MIDI input)
    // plays it: the preview on the track's channel and, with Write Synth on, the note written
    // into the cursor cell with the current note length and the cursor one step on (it stops at
    // step 16). Returns the note's note-off word.
    static std::uint32_t enterSynthNote(Engine& e, PatternEditor& cur, int note);

private:
    KeyOutcome run(MainKey command, int keyCode);
    void stepLeft();
    void stepRight();
    void patternBy(int delta);
    KeyOutcome pianoSummons(int keyCode);
    KeyOutcome lengthAndPatternKeys(int keyCode);
    void noteKey(int keyCode);

    Engine& e;
    PatternEditor& cur;
};

} // namespace steploom
