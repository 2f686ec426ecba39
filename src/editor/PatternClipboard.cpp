/*
 * Copies, pastes and clears 16-row blocks of the kit, synth and wave cells in the engine's store,
 * starting at the clamped PatternStartRow. runSection, runAll and runSteps build Cut out of Copy
 * followed by Delete. Only actions that change cells end in changed(), which redraws the displayed
 * pattern and marks the project modified. A Copy only sets its filled flag through fill(), which
 * notifies flagsChanged. The toolbar entry points turn button numbers 3..5 into Cut, Copy and
 * Paste and hand them to runSection.
 */
#include "editor/PatternClipboard.h"

namespace steploom {

namespace {
// Every paste and delete writes cells through StoreCellWords and storeWord, word by word.
void storeKit(KitCell& to, const KitCell& v) { StoreCellWords(to, v.noteOn, v.noteOff); }
void storeSynth(SynthCell& to, const SynthCell& v) {
    StoreCellWords(to, v.noteOn, v.noteOff);
    storeWord(to.length, v.length);
}
} // namespace

int PatternClipboard::startRow() const {
    const int start = e.vars.PatternStartRow.load();
    // A start outside 0..Rows - StepsPerPattern falls back to row 0, so the 16 rows read or
    // written always lie inside the store.
    return start < 0 || start > Rows - StepsPerPattern ? 0 : start;
}

void PatternClipboard::changed() {
    e.showPattern(e.displayedPattern());
    e.markModified();
}

void PatternClipboard::copyKit(KitBlock& to) {
    const int start = startRow();
    for (int s = 0; s < StepsPerPattern; ++s)
        for (int t = 0; t < Tracks; ++t) {
            const KitCell& c = e.store.KitCells[start + s][t];
            to[s][t] = {loadWord(c.noteOn), loadWord(c.noteOff)};
        }
}

void PatternClipboard::copySynth(SynthBlock& to) {
    const int start = startRow();
    for (int s = 0; s < StepsPerPattern; ++s)
        for (int t = 0; t < Tracks; ++t) {
            const SynthCell& c = e.store.SynthCells[start + s][t];
            to[s][t] = {loadWord(c.noteOn), loadWord(c.noteOff), loadWord(c.length)};
        }
}

void PatternClipboard::copyWave(WaveBlock& to) {
    const int start = startRow();
    for (int s = 0; s < StepsPerPattern; ++s)
        for (int t = 0; t < Tracks; ++t)
            to[s][t] = loadWord(e.store.WaveTriggers[start + s][t]);
}

void PatternClipboard::pasteKit(const KitBlock& from) {
    const int start = startRow();
    for (int s = 0; s < StepsPerPattern; ++s)
        for (int t = 0; t < Tracks; ++t)
            storeKit(e.store.KitCells[start + s][t], from[s][t]);
}

void PatternClipboard::pasteSynth(const SynthBlock& from) {
    const int start = startRow();
    for (int s = 0; s < StepsPerPattern; ++s)
        for (int t = 0; t < Tracks; ++t)
            storeSynth(e.store.SynthCells[start + s][t], from[s][t]);
}

void PatternClipboard::pasteWave(const WaveBlock& from) {
    const int start = startRow();
    for (int s = 0; s < StepsPerPattern; ++s)
        for (int t = 0; t < Tracks; ++t)
            storeWord(e.store.WaveTriggers[start + s][t], from[s][t]);
}

void PatternClipboard::deleteKit() {
    const int start = startRow();
    for (int s = 0; s < StepsPerPattern; ++s)
        for (int t = 0; t < Tracks; ++t)
            ClearKitCell(e.store.KitCells[start + s][t]);
}

void PatternClipboard::deleteSynth(float currentNoteLength) {
    const int start = startRow();
    for (int s = 0; s < StepsPerPattern; ++s)
        for (int t = 0; t < Tracks; ++t)
            storeSynth(e.store.SynthCells[start + s][t], {0, 0, currentNoteLength});
}

void PatternClipboard::deleteWave() {
    const int start = startRow();
    for (int s = 0; s < StepsPerPattern; ++s)
        for (int t = 0; t < Tracks; ++t)
            storeWord(e.store.WaveTriggers[start + s][t], WaveCell{0});
}

void PatternClipboard::runSection(ClipSection section, ClipAction action, float currentNoteLength) {
    // Cut is Copy then Delete on the same section, so the clipboard holds what was cleared. Only
    // the Delete half redraws.
    if (action == ClipAction::Cut) {
        runSection(section, ClipAction::Copy, currentNoteLength);
        runSection(section, ClipAction::Delete, currentNoteLength);
        return;
    }
    switch (section) {
    case ClipSection::Kit:
        if (action == ClipAction::Copy) {
            // A Copy leaves the pattern untouched, so it returns before changed() and only sets
            // the flag.
            copyKit(KitClip);
            fill(KitClipFull);
            return;
        }
        // Any action that reaches this line and is not Paste is Delete.
        action == ClipAction::Paste ? pasteKit(KitClip) : deleteKit();
        break;
    case ClipSection::Synth:
        if (action == ClipAction::Copy) {
            copySynth(SynthClip);
            fill(SynthClipFull);
            return;
        }
        action == ClipAction::Paste ? pasteSynth(SynthClip) : deleteSynth(currentNoteLength);
        break;
    case ClipSection::Wave:
        if (action == ClipAction::Copy) {
            copyWave(WaveClip);
            fill(WaveClipFull);
            return;
        }
        action == ClipAction::Paste ? pasteWave(WaveClip) : deleteWave();
        break;
    }
    changed();
}

void PatternClipboard::runAll(ClipAction action, float currentNoteLength) {
    switch (action) {
    case ClipAction::Cut:
        runAll(ClipAction::Copy, currentNoteLength);
        runAll(ClipAction::Delete, currentNoteLength);
        return;
    case ClipAction::Copy:
        // The whole-pattern clipboard has its own three blocks, so runAll never touches the
        // section clipboards or their flags.
        copyKit(PatternClipKit);
        copySynth(PatternClipSynth);
        copyWave(PatternClipWave);
        fill(PatternClipFull);
        return;
    case ClipAction::Paste:
        pasteKit(PatternClipKit);
        pasteSynth(PatternClipSynth);
        pasteWave(PatternClipWave);
        break;
    case ClipAction::Delete:
        deleteKit();
        deleteSynth(currentNoteLength);
        deleteWave();
        break;
    }
    changed();
}

void PatternClipboard::runSteps(ClipAction action, int t, float currentNoteLength) {
    // For an out-of-range track nothing happens, not even a redraw.
    if (t < 0 || t >= Tracks) return;
    const int start = startRow();
    switch (action) {
    case ClipAction::Cut:
        runSteps(ClipAction::Copy, t, currentNoteLength);
        runSteps(ClipAction::Delete, t, currentNoteLength);
        return;
    case ClipAction::Copy:
        // The track's channel is taken out of the words, so that a paste on another track
        // plays on that track's channel.
        for (int s = 0; s < StepsPerPattern; ++s) {
            const SynthCell& c = e.store.SynthCells[start + s][t];
            // Each entry is reset first, so an unset cell is stored as an all-zero entry, which a
            // later paste skips.
            StepsClip[s] = {};
            if (IsSet(c))
                StepsClip[s] = {loadWord(c.noteOn) - t, loadWord(c.noteOff) - t,
                                loadWord(c.length)};
        }
        fill(StepsClipFull);
        return;
    case ClipAction::Paste:
        // Merge: only the clipboard's notes are written, other steps keep their cells.
        for (int s = 0; s < StepsPerPattern; ++s) {
            const StepEntry& en = StepsClip[s];
            // A noteOn of 0 marks an empty step, so those steps of the target keep their own
            // cells.
            if (en.noteOn != 0)
                storeSynth(e.store.SynthCells[start + s][t],
                           {en.noteOn + t, en.noteOff + t, en.length});
        }
        break;
    case ClipAction::Delete:
        for (int s = 0; s < StepsPerPattern; ++s)
            storeSynth(e.store.SynthCells[start + s][t], {0, 0, currentNoteLength});
        break;
    }
    changed();
}

bool PatternClipboard::toolbarRelease(int buttonIndex, bool rightButton, int shiftState,
                                      float currentNoteLength) {
    // Buttons other than 3..5 report the release as handled, so no pop-up opens.
    if (buttonIndex < 3 || buttonIndex > 5) return true;
    // The right button runs no action; the false return makes the caller open the pop-up.
    if (rightButton) return false;
    // Buttons 3, 4 and 5 give Cut, Copy and Paste; Delete cannot come from a button.
    const auto action = static_cast<ClipAction>(buttonIndex - 3);
    const bool shift = (shiftState & 1) != 0, ctrl = (shiftState & 2) != 0,
               alt = (shiftState & 4) != 0;
    const bool plain = !shift && !ctrl && !alt;
    // Each section is tested on its own, so Shift+Ctrl runs kit then wave, and Alt+Shift runs kit
    // then synth. Each section that changes cells redraws separately.
    if (plain || shift) runSection(ClipSection::Kit, action, currentNoteLength);
    if (alt) runSection(ClipSection::Synth, action, currentNoteLength);
    if (plain || ctrl) runSection(ClipSection::Wave, action, currentNoteLength);
    return true;
}

void PatternClipboard::toolbarPopupChoice(ClipSection section, int toolAction,
                                          float currentNoteLength) {
    if (toolAction < 3 || toolAction > 5) return;
    runSection(section, static_cast<ClipAction>(toolAction - 3), currentNoteLength);
}

bool PatternClipboard::sectionFilled(ClipSection section) const {
    switch (section) {
    case ClipSection::Kit:
        // Any section value other than Kit or Synth reports the wave flag.
        return KitClipFull;
    case ClipSection::Synth:
        return SynthClipFull;
    case ClipSection::Wave:
        break;
    }
    return WaveClipFull;
}

void PatternClipboard::resetFlags() {
    // PatternClipFull is left set, since the whole-pattern contents survive.
    KitClipFull = SynthClipFull = WaveClipFull = StepsClipFull = false;
    // flagsChanged may be empty and is only called when set.
    if (flagsChanged) flagsChanged();
}

void PatternClipboard::fill(bool& flag) {
    flag = true;
    if (flagsChanged) flagsChanged();
}

} // namespace steploom
