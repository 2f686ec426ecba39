// The main window's five private clipboards and the clip actions on the displayed pattern:
// cut, copy, paste and delete of the kit, synth or wave section, of all three at once, and of
// the 16 steps of one synth track; plus the toolbar's clip buttons with their modifier keys.
// Step s of a clipboard is row PatternStartRow + s; all 16 steps are copied whatever the beat
// setting. The clipboards live for the whole run and are not saved. UI thread only.
#pragma once

#include "engine/Engine.h"

#include <array>
#include <functional>

namespace steploom {

enum class ClipSection { Kit = 0, Synth = 1, Wave = 2 };
// Item numbers of each four-item group of the edit menus and of the toolbar (button - 3).
enum class ClipAction { Cut = 0, Copy = 1, Paste = 2, Delete = 3 };

class PatternClipboard {
public:
    // One step of StepsClip: the synth words with the source track taken out.
    struct StepEntry {
        std::int32_t noteOn = 0;
        std::int32_t noteOff = 0;
        float length = 0.0f;
    };

    explicit PatternClipboard(Engine& engine) : e(engine) {}

    // A section of the displayed pattern. Delete gives synth cells `currentNoteLength`.
    void runSection(ClipSection section, ClipAction action, float currentNoteLength);
    // All three sections with PatternClip.
    void runAll(ClipAction action, float currentNoteLength);
    // The 16 steps of synth track `track` with StepsClip; a track outside 0..7 does nothing.
    void runSteps(ClipAction action, int track, float currentNoteLength);

    // Toolbar clip buttons btnTool(3..5) released. Shift state: 1 Shift, 2 Ctrl, 4 Alt. A plain
    // release runs the kit and the wave action, Shift the kit, Alt the synth, Ctrl the wave
    // action, combinations each named one in that order. Returns false when the button is the
    // right one: the window then opens the clip pop-up menu (ToolAction = buttonIndex).
    // The toolbar ignores the filled flags. Buttons other than 3..5 do nothing.
    bool toolbarRelease(int buttonIndex, bool rightButton, int shiftState, float currentNoteLength);
    // A choice of the toolbar's clip pop-up ("Kit Pattern", "Synth Notes", "Wave Pattern").
    void toolbarPopupChoice(ClipSection section, int toolAction, float currentNoteLength);

    bool PatternClipFull = false;
    bool KitClipFull = false;
    bool SynthClipFull = false;
    bool WaveClipFull = false;
    bool StepsClipFull = false;

    // Called after a copy filled a clipboard and after resetFlags(), so that the Paste items
    // (and their shortcuts) follow the flags at once, not only when a menu opens.
    std::function<void()> flagsChanged;

    bool sectionFilled(ClipSection section) const;
    // New project: clears the flags of the kit, synth, wave and steps clipboards; the contents
    // and the whole-pattern clipboard stay.
    void resetFlags();

    const std::array<StepEntry, StepsPerPattern>& stepsClip() const { return StepsClip; }

private:
    using KitBlock = std::array<std::array<KitCell, Tracks>, StepsPerPattern>;
    using SynthBlock = std::array<std::array<SynthCell, Tracks>, StepsPerPattern>;
    using WaveBlock = std::array<std::array<WaveCell, Tracks>, StepsPerPattern>;

    void copyKit(KitBlock& to);
    void copySynth(SynthBlock& to);
    void copyWave(WaveBlock& to);
    void pasteKit(const KitBlock& from);
    void pasteSynth(const SynthBlock& from);
    void pasteWave(const WaveBlock& from);
    void deleteKit();
    void deleteSynth(float currentNoteLength);
    void deleteWave();
    void changed(); // RefreshPattern(-1) and Modified
    void fill(bool& flag);
    int startRow() const;

    Engine& e;
    KitBlock KitClip{};
    SynthBlock SynthClip{};
    WaveBlock WaveClip{};
    KitBlock PatternClipKit{};
    SynthBlock PatternClipSynth{};
    WaveBlock PatternClipWave{};
    std::array<StepEntry, StepsPerPattern> StepsClip{};
};

} // namespace steploom
