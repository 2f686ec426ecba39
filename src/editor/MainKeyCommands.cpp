/*
 * Handles the main window's keyboard: tables map keys and modifier states to commands, keyDown
 * looks a key up (song-mode table first when song mode shows, then the main table), and unbound
 * keys either summon the piano window or play and possibly write a synth note through the cursor.
 * Cursor moves go through the EditorCursor-style object, pattern changes through the engine, and
 * whatever only the window can do comes back as a KeyOutcome. keyUp releases the preview note that
 * the last note key started.
 */
#include "editor/MainKeyCommands.h"

#include "engine/KeyTables.h"

#include <cmath>

namespace steploom {

namespace {
// Note key positions from this one on are read from the black key table instead of the white one.
constexpr int FirstBlackPosition = 30;
constexpr int FirstLowerCasePositions = 7; // "qwertyu": no key code reaches them

int lastStepOf(const Engine& e) {
    return e.vars.PatternLastStep.load();
}
} // namespace

// Returns the 1-based position of the character in NoteKeyString, so its first character gives 1;
// 0 means outside 1..255 or not a note key.
int MainKeyCommands::NoteKeyPosition(int ch) {
    if (ch <= 0 || ch > 255) return 0;
    const auto pos = NoteKeyString.find(static_cast<char>(static_cast<unsigned char>(ch)));
    return pos == std::string_view::npos ? 0 : static_cast<int>(pos) + 1;
}

int MainKeyCommands::NoteOfPosition(int p) {
    // Positions 1 to 29 read WhiteKeys entries 14 to 42, e.g. position 1 reads entry 14.
    if (p >= 1 && p < FirstBlackPosition) return WhiteKeys()[p + 13].note;
    if (p >= FirstBlackPosition && p <= static_cast<int>(NoteKeyString.size())) {
        const PianoKey& k = BlackKeys()[p - 16];
        // An entry with an empty name is a gap in the black key row and plays no note.
        return k.name.empty() ? -1 : k.note;
    }
    return -1;
}

int MainKeyCommands::NoteOfKey(int keyCode) {
    // The cast through unsigned char keeps characters above 127 in 128..255, which NoteKeyPosition
    // accepts.
    const int ch = static_cast<unsigned char>(KeyCodeToChar(static_cast<std::int16_t>(keyCode), 0));
    const int p = NoteKeyPosition(ch);
    return p == 0 ? -1 : NoteOfPosition(p);
}

void MainKeyCommands::patternBy(int delta) {
    // The engine is given the raw sum; any range handling is its own.
    e.setDisplayedPattern(e.displayedPattern() + delta);
}

void MainKeyCommands::stepLeft() {
    if (cur.cursorStep() > 0) {
        cur.setCursorStep(cur.cursorStep() - 1);
        return;
    }
    // At step 0 the cursor wraps to the pattern's last step, then the previous pattern is shown,
    // so Left keeps moving backwards through the song.
    cur.setCursorStep(lastStepOf(e));
    patternBy(-1);
}

void MainKeyCommands::stepRight() {
    // The right edge is the pattern's last step read from the engine, not a fixed 15; past it the
    // cursor wraps to step 0 of the next pattern.
    if (cur.cursorStep() < lastStepOf(e)) {
        cur.setCursorStep(cur.cursorStep() + 1);
        return;
    }
    cur.setCursorStep(0);
    patternBy(1);
}

namespace {

using Row = KeyBinding<MainKey>;

// The keys the main window handles itself. The switch in MainKeyCommands::run carries out each
// command; the shortcut sheet shows these rows as they stand.
constexpr Row MainKeys[] = {
    {VkPrior, VkPrior, AnyShift, MainKey::PreviousPattern, "Previous pattern"},
    {VkNext, VkNext, AnyShift, MainKey::NextPage,
     "Next pattern (with Write Synth on, the cursor goes to step 1)"},
    {VkEscape, VkEscape, AnyShift, MainKey::Stop, "Stop; while stopped, silence hanging notes"},
    {VkUp, VkUp, AnyShift, MainKey::TrackUp, "Synth cursor one track up"},
    {VkDown, VkDown, AnyShift, MainKey::TrackDown, "Synth cursor one track down"},
    {VkLeft, VkLeft, AltOnly, MainKey::PreviousPattern, "Previous pattern"},
    {VkLeft, VkLeft, AnyShift, MainKey::StepLeft,
     "Synth cursor one step left (from step 1 to the previous pattern)"},
    {VkRight, VkRight, AltOnly, MainKey::NextPattern, "Next pattern"},
    {VkRight, VkRight, AnyShift, MainKey::StepRight,
     "Synth cursor one step right (from the last step to the next pattern)"},
    {VkHome, VkHome, AnyShift, MainKey::FirstPattern, "First pattern"},
    {VkEnd, VkEnd, AnyShift, MainKey::LastPattern, "Last pattern"},
    {VkSpace, VkSpace, AnyShift, MainKey::Space,
     "Write Synth on: delete the note at the cursor and step right; off: show or hide the "
     "piano window"},
    {VkF5, VkF5, AnyShift, MainKey::SongMode, "Song mode on or off"},
    {VkReturn, VkReturn, AltOnly, MainKey::Nothing, nullptr},
    {VkReturn, VkReturn, AnyShift, MainKey::Play, "Play"},
    {VkBack, VkBack, AnyShift, MainKey::BackDelete, "Step left and delete the note there"},
    {VkDelete, VkDelete, NoShift, MainKey::DeleteNote, "Delete the note at the cursor"},
    // A modifier key pressed on its own starts a shortcut; it is not a command of its own.
    {VkShift, VkMenu, AnyShift, MainKey::Nothing, nullptr},
    {0, 255, AltOnly, MainKey::Nothing, nullptr},
    {VkF1, VkF12, CtrlOnly, MainKey::PatternFKey,
     "Show pattern 1 to 12; pressed again, pattern 13 to 24"},
    {'1', '8', CtrlOnly, MainKey::NoteLength,
     "Note length 1 to 8 steps, also for the note at the cursor"},
    {0, 255, CtrlOnly, MainKey::TakeNoteLength,
     "The note at the cursor takes the current note length"},
};

// Used in place of the main table while song mode is showing; in that state only these four keys
// do anything.
constexpr Row SongModeKeys[] = {
    {VkSpace, VkSpace, AnyShift, MainKey::SongTogglePiano, "show or hide the piano window"},
    {VkEscape, VkEscape, AnyShift, MainKey::SongStop, "stop the song"},
    {VkReturn, VkReturn, AnyShift, MainKey::SongPlay, "play the song from its start"},
    {VkF4, VkF4, AltOnly, MainKey::SongEnd, "leave song mode"},
};

} // namespace

std::span<const KeyBinding<MainKey>> MainKeyCommands::KeyTable() {
    return MainKeys;
}

std::span<const KeyBinding<MainKey>> MainKeyCommands::SongModeKeyTable() {
    return SongModeKeys;
}

std::vector<KeySheetRow>
MainKeyCommands::SheetRows(std::span<const KeyBinding<MainKey>> table,
                           std::span<const KeyBinding<MainKey>> songTable) {
    std::vector<KeySheetRow> rows;
    AppendKeySheetRows(rows, table);
    // The note keyboard: the keys no row takes without a modifier, as keyDown finds them.
    for (int key = 1; key < 256; ++key) {
        if (FindKeyBinding(table, key, 0)) continue;
        const int note = NoteOfKey(key);
        const bool summons = NoteKeyPosition(key) > FirstLowerCasePositions;
        if ((note < 0 && !summons) || KeyName(key).empty()) continue;
        std::string text;
        if (note >= 0)
            text = "Note " + NoteName(note) +
                   ": play it; with Write Synth on, write it at the cursor and step right";
        if (summons)
            text += text.empty() ? "With Write Synth off: show the piano window"
                                 : "; with Write Synth off, show the piano window instead";
        rows.push_back({KeyName(key), text});
    }
    AppendKeySheetRows(rows, songTable, "Song mode: ");
    return rows;
}

KeyOutcome MainKeyCommands::keyDown(int key, int s, const KeyContext& ctx, bool repeat) {
    // Every key press closes the pop-up lists before anything else.
    e.listener().hidePopupLists();

    if (ctx.songModeShowing) {
        const Row* row = FindKeyBinding(SongModeKeyTable(), key, s);
        KeyOutcome out = row ? run(row->command, key) : KeyOutcome{};
        // In song mode every key is swallowed, bound or not, so nothing reaches the window's own
        // controls.
        out.swallow = true;
        return out;
    }
    if (const Row* row = FindKeyBinding(KeyTable(), key, s)) {
        // The Ctrl rows come after the piano summons, which needs no modifier: no overlap.
        return run(row->command, key);
    }
    const bool write = e.vars.WriteSynth.load();
    // With Write Synth off and no modifier held, an unbound key only summons the piano and plays
    // nothing; with a modifier held or disableLock set, it falls through to the note path.
    if (!write && s == 0 && !ctx.disableLock) return pianoSummons(key);
    // Auto-repeat does not retrigger the note, so holding a key plays and writes it once.
    if (!repeat) noteKey(key);
    return {};
}

KeyOutcome MainKeyCommands::run(MainKey command, int key) {
    // Read once, so every command in this call sees the same Write Synth state.
    const bool write = e.vars.WriteSynth.load();
    switch (command) {
    case MainKey::Nothing:
        return {};
    case MainKey::PreviousPattern:
        patternBy(-1);
        return {};
    case MainKey::NextPattern:
        patternBy(1);
        return {};
    case MainKey::NextPage:
        patternBy(1);
        // The cursor goes back to step 0 only while writing with the piano window closed;
        // otherwise only the pattern changes.
        if (write && !e.vars.PianoOpen.load()) cur.setCursorStep(0);
        return {};
    case MainKey::Stop:
        // Stop while playing; while stopped the same command silences hanging notes.
        e.transport.stop();
        return {};
    case MainKey::TrackUp:
        cur.setCursorTrack(cur.cursorTrack() - 1);
        return {};
    case MainKey::TrackDown:
        cur.setCursorTrack(cur.cursorTrack() + 1);
        return {};
    case MainKey::StepLeft:
        stepLeft();
        return {};
    case MainKey::StepRight:
        stepRight();
        return {};
    case MainKey::FirstPattern:
        e.setDisplayedPattern(0);
        return {};
    case MainKey::LastPattern:
        e.setDisplayedPattern(Patterns - 1);
        return {};
    case MainKey::Space:
        // With Write Synth off the window toggles the piano and the key is not swallowed.
        if (!write) return {KeyAction::TogglePiano, false};
        cur.deleteNote();
        stepRight();
        return {};
    case MainKey::SongMode:
        return {KeyAction::ToggleSongMode, false};
    case MainKey::Play:
        // Play is the window's default button.
        return {KeyAction::PressPlay, true};
    case MainKey::BackDelete:
        // The cursor moves first, so the deletion hits the new cell, which is the last step of the
        // previous pattern when starting from step 0.
        stepLeft();
        cur.deleteNote();
        return {};
    case MainKey::DeleteNote:
        cur.deleteNote();
        return {};
    case MainKey::PatternFKey:
    case MainKey::NoteLength:
    case MainKey::TakeNoteLength:
        return lengthAndPatternKeys(key);
    case MainKey::SongTogglePiano:
        return {KeyAction::TogglePiano, true};
    case MainKey::SongStop:
        return {KeyAction::SongStop, true};
    case MainKey::SongPlay:
        return {KeyAction::SongPlay, true};
    case MainKey::SongEnd:
        return {KeyAction::EndSongMode, true};
    }
    return {};
}

KeyOutcome MainKeyCommands::pianoSummons(int key) {
    // The key code itself is looked up as a character. The lower-case letters are left out:
    // their codes are function and keypad keys (F2 is Write Synth, F3, F6, F8, F10, keypad 5).
    const int p = NoteKeyPosition(key);
    // Position 0 (not a note key) and positions 1 to 7 do nothing.
    if (p <= FirstLowerCasePositions) return {};
    // An open piano window is focused rather than shown again.
    return {e.vars.PianoOpen.load() ? KeyAction::FocusPiano : KeyAction::ShowPiano, false};
}

KeyOutcome MainKeyCommands::lengthAndPatternKeys(int key) {
    if (key >= VkF1 && key <= VkF12) {
        const int n = key - VkF1;
        // n is 0 for F1; pressing the key of the shown pattern jumps 12 ahead, e.g. Ctrl+F3 shows
        // pattern 2, and pressed again pattern 14.
        e.setDisplayedPattern(e.displayedPattern() == n ? n + 12 : n);
        return {KeyAction::None, true};
    }
    // Ctrl+1..8 set the current length to 1..8 steps; other Ctrl keys leave it and only apply it
    // to the cell.
    if (key >= '1' && key <= '8') cur.setCurrentNoteLength(static_cast<float>(key - '0'));
    // The cursor cell takes CurrentNoteLength (also an empty cell) and the selector shows it.
    SynthCell* cell =
        e.store.synth(e.vars.PatternStartRow.load() + cur.cursorStep(), cur.cursorTrack());
    if (!cell) return {};
    const float length = cur.currentNoteLength();
    // The project is marked modified only when the stored length actually changes.
    if (loadWord(cell->length) != length) {
        storeWord(cell->length, length);
        e.markModified();
    }
    // The selector shows the length in hundredths, e.g. 3 steps becomes 300.
    cur.setNoteLength(static_cast<int>(std::nearbyint(length * 100.0f)));
    return {};
}

void MainKeyCommands::noteKey(int key) {
    const int note = NoteOfKey(key);
    if (note < 0) return;
    enterSynthNote(e, cur, note);
}

// Builds the note-on word with the cursor track's mixer volume and the matching note-off, previews
// the note, and with Write Synth on also writes both words and the current length into the cursor
// cell. Returns the note-off word on every path.
std::uint32_t MainKeyCommands::enterSynthNote(Engine& e, PatternEditor& cur, int note) {
    const int t = cur.cursorTrack(), s = cur.cursorStep();
    const auto on = static_cast<std::uint32_t>(SynthNoteOnWord(t, note, e.mixer.synthVolume(t)));
    const auto off = static_cast<std::uint32_t>(SynthNoteOffWord(t, note));
    cur.previewNote(on, off);
    if (!e.vars.WriteSynth.load()) return off;
    SynthCell* cell = e.store.synth(e.vars.PatternStartRow.load() + s, t);
    if (!cell) return off;
    StoreCellWords(*cell, static_cast<std::int32_t>(on), static_cast<std::int32_t>(off));
    storeWord(cell->length, cur.currentNoteLength());
    // A typed note is an edit like a clicked one: the save question must see it.
    e.markModified();
    // The listener is told the displayed pattern changed so the grid redraws the new note.
    e.listener().patternShown(e.displayedPattern());
    // The cursor stops at step 16 and does not change pattern.
    if (s < StepsPerPattern - 1) cur.setCursorStep(s + 1);
    return off;
}

void MainKeyCommands::keyUp(int, int) {
    // Any key release sends the remembered note-off, whichever key started the note.
    cur.releaseNote();
}

} // namespace steploom
