// The main window's edit menus as data and commands: "Pattern &Edit", "&Kit Edit",
// "&Synth Edit" and "&Wave Edit" with their captions, shortcuts, check marks and which Paste
// items are enabled, plus what each command does to the core. The window turns the data into
// QActions and forwards their triggers to run(); what only the window can do comes back as an
// EditMenuAction. UI thread only.
#pragma once

#include "editor/PatternClipboard.h"
#include "editor/PatternCommands.h"

#include <functional>
#include <string>
#include <vector>

namespace steploom {

enum class EditCommand {
    NewPattern,
    RandomPattern,
    EditDescription,
    CutAll,
    CopyAll,
    PasteAll,
    DeleteAll,
    CutDrum,
    CopyDrum,
    PasteDrum,
    DeleteDrum,
    CutSteps,
    CopySteps,
    PasteSteps,
    DeleteSteps,
    CutSynth,
    CopySynth,
    PasteSynth,
    DeleteSynth,
    CursorFollowBeats,
    SortedList,
    WriteSynth,
    CutWave,
    CopyWave,
    PasteWave,
    DeleteWave,
};

enum class EditMenuId { PatternEdit = 0, KitEdit = 1, SynthEdit = 2, WaveEdit = 3 };

// What the window still does after a command.
enum class EditMenuAction {
    None,
    OpenDescription,        // F4: FrmPatternDesc for the displayed pattern
    RebuildInstrumentLists, // "&Sorted List": empty lstInstSynth and lstInstruments
    WriteModeChanged,       // "Write Synth": follow ChkWrite (piano hWndActive, focus PicKeys)
};

struct EditMenuItem {
    EditCommand command;
    std::string caption;
    std::string shortcut; // QKeySequence text, "" for none
    std::string submenu;  // caption of the submenu holding the item, "" for the menu itself
    bool separatorBefore = false;
    bool checkable = false;
};

struct EditMenu {
    EditMenuId id;
    std::string caption;
    std::vector<EditMenuItem> items;
};

class EditMenuModel {
public:
    // `cursorTrack` and `currentNoteLength` read the synth cursor (VsbMidiChan and
    // CurrentNoteLength) when a command runs.
    EditMenuModel(Engine& engine, PatternClipboard& clipboard, PatternCommands& commands,
                  std::function<int()> cursorTrack, std::function<float()> currentNoteLength);

    static const std::vector<EditMenu>& Menus();

    // Check marks: "Cursor Follow Beats" and "&Sorted List" start set; "Write Synth" mirrors
    // ChkWrite.
    bool cursorFollowBeats() const { return followBeats; }
    bool sortedList() const { return sorted; }
    bool checked(EditCommand command) const;
    // Paste items follow their clipboard's filled flag; everything else is enabled.
    bool enabled(EditCommand command) const;

    // A menu opens: a running playback stops; "Pattern &Edit" when nothing played and
    // "&Kit Edit" always also close the pop-up lists. Read enabled() afterwards.
    void menuOpening(EditMenuId menu);

    // Runs a command. `waveTrackHasSample` is consulted by "&Random Pattern" only.
    EditMenuAction run(EditCommand command,
                       const std::function<bool(int)>& waveTrackHasSample = {});

private:
    Engine& e;
    PatternClipboard& clip;
    PatternCommands& patterns;
    std::function<int()> track;
    std::function<float()> noteLength;
    bool followBeats = true;
    bool sorted = true;
};

} // namespace steploom
