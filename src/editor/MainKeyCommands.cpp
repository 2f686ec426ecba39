#include "editor/MainKeyCommands.h"

#include "engine/KeyTables.h"

#include <cmath>

namespace steploom {

namespace {
constexpr int FirstBlackPosition = 30;
constexpr int FirstLowerCasePositions = 7; // "qwertyu": no key code reaches them

int lastStepOf(const Engine& e) {
    return e.vars.PatternLastStep.load();
}
} // namespace

int MainKeyCommands::NoteKeyPosition(int ch) {
    if (ch <= 0 || ch > 255) return 0;
    const auto pos = NoteKeyString.find(static_cast<char>(static_cast<unsigned char>(ch)));
    return pos == std::string_view::npos ? 0 : static_cast<int>(pos) + 1;
}

int MainKeyCommands::NoteOfPosition(int p) {
    if (p >= 1 && p < FirstBlackPosition) return WhiteKeys()[p + 13].note;
    if (p >= FirstBlackPosition && p <= static_cast<int>(NoteKeyString.size())) {
        const PianoKey& k = BlackKeys()[p - 16];
        return k.name.empty() ? -1 : k.note;
    }
    return -1;
}

int MainKeyCommands::NoteOfKey(int keyCode) {
    const int ch = static_cast<unsigned char>(KeyCodeToChar(static_cast<std::int16_t>(keyCode), 0));
    const int p = NoteKeyPosition(ch);
    return p == 0 ? -1 : NoteOfPosition(p);
}

void MainKeyCommands::patternBy(int delta) {
    e.setDisplayedPattern(e.displayedPattern() + delta);
}

void MainKeyCommands::stepLeft() {
    if (cur.cursorStep() > 0) {
        cur.setCursorStep(cur.cursorStep() - 1);
        return;
    }
    cur.setCursorStep(lastStepOf(e));
    patternBy(-1);
}

void MainKeyCommands::stepRight() {
    if (cur.cursorStep() < lastStepOf(e)) {
        cur.setCursorStep(cur.cursorStep() + 1);
        return;
    }
    cur.setCursorStep(0);
    patternBy(1);
}

KeyOutcome MainKeyCommands::keyDown(int key, int s, const KeyContext& ctx, bool repeat) {
    e.listener().hidePopupLists();

    if (ctx.songModeShowing) {
        KeyOutcome out{KeyAction::None, true};
        if (key == VkSpace)
            out.action = KeyAction::TogglePiano;
        else if (key == VkEscape)
            out.action = KeyAction::SongStop;
        else if (key == VkReturn)
            out.action = KeyAction::SongPlay;
        else if (key == VkF4 && s == AltKey)
            out.action = KeyAction::EndSongMode;
        return out;
    }

    const bool write = e.vars.WriteSynth.load();
    switch (key) {
    case VkPrior:
        patternBy(-1);
        return {};
    case VkNext:
        patternBy(1);
        if (write && !e.vars.PianoOpen.load()) cur.setCursorStep(0);
        return {};
    case VkEscape:
        // Stop while playing; while stopped the same command silences hanging notes.
        e.transport.stop();
        return {};
    case VkUp:
        cur.setCursorTrack(cur.cursorTrack() - 1);
        return {};
    case VkDown:
        cur.setCursorTrack(cur.cursorTrack() + 1);
        return {};
    case VkLeft:
        if (s == AltKey)
            patternBy(-1);
        else
            stepLeft();
        return {};
    case VkRight:
        if (s == AltKey)
            patternBy(1);
        else
            stepRight();
        return {};
    case VkHome:
        e.setDisplayedPattern(0);
        return {};
    case VkEnd:
        e.setDisplayedPattern(Patterns - 1);
        return {};
    case VkSpace:
        if (!write) return {KeyAction::TogglePiano, false};
        cur.deleteNote();
        stepRight();
        return {};
    case VkF5:
        return {KeyAction::ToggleSongMode, false};
    case VkReturn:
        // Play is the window's default button; Alt+Enter is no command.
        if (s == AltKey) return {};
        return {KeyAction::PressPlay, true};
    case VkBack:
        stepLeft();
        cur.deleteNote();
        return {};
    default:
        break;
    }
    if (key == VkDelete && s == 0) {
        cur.deleteNote();
        return {};
    }
    // A modifier key pressed on its own starts a shortcut; it is not a command of its own.
    if (key == VkShift || key == VkControl || key == VkMenu) return {};
    if (s == AltKey) return {};
    if (!write && s == 0 && !ctx.disableLock) return pianoSummons(key);
    if (s == CtrlKey) return lengthAndPatternKeys(key);
    if (!repeat) noteKey(key);
    return {};
}

KeyOutcome MainKeyCommands::pianoSummons(int key) {
    // The key code itself is looked up as a character. The lower-case letters are left out:
    // their codes are function and keypad keys (F2 is Write Synth, F3, F6, F8, F10, keypad 5).
    const int p = NoteKeyPosition(key);
    if (p <= FirstLowerCasePositions) return {};
    return {e.vars.PianoOpen.load() ? KeyAction::FocusPiano : KeyAction::ShowPiano, false};
}

KeyOutcome MainKeyCommands::lengthAndPatternKeys(int key) {
    if (key >= VkF1 && key <= VkF12) {
        const int n = key - VkF1;
        e.setDisplayedPattern(e.displayedPattern() == n ? n + 12 : n);
        return {KeyAction::None, true};
    }
    if (key >= '1' && key <= '8') cur.setCurrentNoteLength(static_cast<float>(key - '0'));
    // The cursor cell takes CurrentNoteLength (also an empty cell) and the selector shows it.
    SynthCell* cell =
        e.store.synth(e.vars.PatternStartRow.load() + cur.cursorStep(), cur.cursorTrack());
    if (!cell) return {};
    const float length = cur.currentNoteLength();
    if (loadWord(cell->length) != length) {
        storeWord(cell->length, length);
        e.markModified();
    }
    cur.setNoteLength(static_cast<int>(std::nearbyint(length * 100.0f)));
    return {};
}

void MainKeyCommands::noteKey(int key) {
    const int note = NoteOfKey(key);
    if (note < 0) return;
    enterSynthNote(e, cur, note);
}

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
    e.listener().patternShown(e.displayedPattern());
    // The cursor stops at step 16 and does not change pattern.
    if (s < StepsPerPattern - 1) cur.setCursorStep(s + 1);
    return off;
}

void MainKeyCommands::keyUp(int, int) {
    cur.releaseNote();
}

} // namespace steploom
