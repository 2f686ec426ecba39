/*
 * Describes the four edit menus as static data and carries out their commands against the engine,
 * the pattern clipboard and the pattern commands. The window reads Menus() once to build its
 * actions, asks checked() and enabled() when a menu opens (after menuOpening()), and forwards each
 * trigger to run(). Two check marks live here as plain flags, and the engine holds copies that
 * each toggle updates. The cursor track and note length are read through the callbacks at the
 * moment a command runs.
 */
#include "editor/EditMenuModel.h"

namespace steploom {

namespace {
using C = EditCommand;
} // namespace

EditMenuModel::EditMenuModel(Engine& engine, PatternClipboard& clipboard, PatternCommands& commands,
                             std::function<int()> cursorTrack,
                             std::function<float()> currentNoteLength)
    : e(engine), clip(clipboard), patterns(commands), track(std::move(cursorTrack)),
      noteLength(std::move(currentNoteLength)) {
    // Pushes the initial check mark (true) into the engine so both agree before any toggle.
    e.vars.CursorFollowBeats.store(followBeats);
}

const std::vector<EditMenu>& EditMenuModel::Menus() {
    // Built once on first call and shared; items carry command, caption, shortcut, submenu
    // caption, then the separator and checkable flags in that order, so the first two Pattern Edit
    // items sit in a "&New Pattern" submenu and the true flags put separators before "Cu&t All
    // Pattern", "Cut Synth Pattern" and "Cursor Follow Beats".
    static const std::vector<EditMenu> menus = {
        {EditMenuId::PatternEdit,
         "Pattern &Edit",
         {
             {C::NewPattern, "&New Pattern", "Ctrl+I", "&New Pattern"},
             {C::RandomPattern, "&Random Pattern", "Ctrl+U", "&New Pattern"},
             {C::EditDescription, "&Edit Description...", "F4", ""},
             {C::CutAll, "Cu&t All Pattern", "Ctrl+X", "", true},
             {C::CopyAll, "&Copy All Pattern", "Ctrl+C", ""},
             {C::PasteAll, "&Paste All Pattern", "Ctrl+V", ""},
             {C::DeleteAll, "&Delete All Pattern", "Ctrl+Y", ""},
         }},
        {EditMenuId::KitEdit,
         "&Kit Edit",
         {
             {C::CutDrum, "Cut Drum Pattern", "", ""},
             {C::CopyDrum, "Copy Drum Pattern", "", ""},
             {C::PasteDrum, "Paste Drum Pattern", "", ""},
             {C::DeleteDrum, "Delete Drum Pattern", "", ""},
         }},
        {EditMenuId::SynthEdit,
         "&Synth Edit",
         {
             {C::CutSteps, "Cut Steps", "", ""},
             {C::CopySteps, "Copy Steps", "", ""},
             {C::PasteSteps, "Paste Steps", "", ""},
             {C::DeleteSteps, "Delete Steps", "Shift+Del", ""},
             {C::CutSynth, "Cut Synth Pattern", "", "", true},
             {C::CopySynth, "Copy Synth Pattern", "", ""},
             {C::PasteSynth, "Paste Synth Pattern", "", ""},
             {C::DeleteSynth, "Delete Synth Pattern", "", ""},
             {C::CursorFollowBeats, "Cursor Follow Beats", "", "", true, true},
             {C::SortedList, "&Sorted List", "", "", false, true},
             {C::WriteSynth, "Write Synth", "F2", "", false, true},
         }},
        {EditMenuId::WaveEdit,
         "&Wave Edit",
         {
             {C::CutWave, "Cut Wave Pattern", "", ""},
             {C::CopyWave, "Copy Wave Pattern", "", ""},
             {C::PasteWave, "Paste Wave Pattern", "", ""},
             {C::DeleteWave, "Delete Wave Pattern", "", ""},
         }},
    };
    return menus;
}

// Two marks come from this object's own flags; Write Synth is read from the engine each time, so a
// change made elsewhere shows the next time the menu opens.
bool EditMenuModel::checked(EditCommand command) const {
    switch (command) {
    case C::CursorFollowBeats:
        return followBeats;
    case C::SortedList:
        return sorted;
    case C::WriteSynth:
        return e.vars.WriteSynth.load();
    default:
        return false;
    }
}

// Only the five Paste commands can be disabled, each by its own clipboard section's filled flag.
bool EditMenuModel::enabled(EditCommand command) const {
    switch (command) {
    case C::PasteAll:
        return clip.PatternClipFull;
    case C::PasteDrum:
        return clip.KitClipFull;
    case C::PasteSteps:
        return clip.StepsClipFull;
    case C::PasteSynth:
        return clip.SynthClipFull;
    case C::PasteWave:
        return clip.WaveClipFull;
    default:
        return true;
    }
}

void EditMenuModel::menuOpening(EditMenuId menu) {
    // The Stop button being enabled is taken as "playback is running"; it is read before stopping
    // so the pop-up rule below still sees the state the menu found.
    const bool wasPlaying = e.transport.stopEnabled();
    if (wasPlaying) e.transport.stop();
    // Pattern Edit closes the pop-up lists only when nothing was playing; Kit Edit closes them
    // every time; the other two menus never do.
    if ((menu == EditMenuId::PatternEdit && !wasPlaying) || menu == EditMenuId::KitEdit)
        e.listener().hidePopupLists();
}

EditMenuAction EditMenuModel::run(EditCommand command,
                                  const std::function<bool(int)>& waveTrackHasSample) {
    // Without a note-length callback, sections are cut, copied, pasted and deleted with a length
    // of 1 step.
    const float len = noteLength ? noteLength() : 1.0f;
    auto section = [&](ClipSection s, ClipAction a) { clip.runSection(s, a, len); };
    // Step commands act on the cursor track, or on track 0 when no cursor callback was given.
    auto steps = [&](ClipAction a) { clip.runSteps(a, track ? track() : 0, len); };
    switch (command) {
    case C::NewPattern:
        patterns.newPattern(false, 0, waveTrackHasSample);
        break;
    case C::RandomPattern:
        patterns.newPattern(true, 0, waveTrackHasSample);
        break;
    case C::EditDescription:
        // The lists close before the description dialog opens, and the window opens it on seeing
        // OpenDescription.
        e.listener().hidePopupLists();
        return EditMenuAction::OpenDescription;
    case C::CutAll:
        clip.runAll(ClipAction::Cut, len);
        break;
    case C::CopyAll:
        clip.runAll(ClipAction::Copy, len);
        break;
    case C::PasteAll:
        // A shortcut may arrive while the item is disabled.
        if (clip.PatternClipFull) clip.runAll(ClipAction::Paste, len);
        break;
    case C::DeleteAll:
        clip.runAll(ClipAction::Delete, len);
        break;
    case C::CutDrum:
        section(ClipSection::Kit, ClipAction::Cut);
        break;
    case C::CopyDrum:
        section(ClipSection::Kit, ClipAction::Copy);
        break;
    case C::PasteDrum:
        if (clip.KitClipFull) section(ClipSection::Kit, ClipAction::Paste);
        break;
    case C::DeleteDrum:
        section(ClipSection::Kit, ClipAction::Delete);
        break;
    case C::CutSteps:
        steps(ClipAction::Cut);
        break;
    case C::CopySteps:
        steps(ClipAction::Copy);
        break;
    case C::PasteSteps:
        // Like the other Paste cases, this repeats the enabled() test because a shortcut bypasses
        // the disabled item.
        if (clip.StepsClipFull) steps(ClipAction::Paste);
        break;
    case C::DeleteSteps:
        steps(ClipAction::Delete);
        break;
    case C::CutSynth:
        section(ClipSection::Synth, ClipAction::Cut);
        break;
    case C::CopySynth:
        section(ClipSection::Synth, ClipAction::Copy);
        break;
    case C::PasteSynth:
        if (clip.SynthClipFull) section(ClipSection::Synth, ClipAction::Paste);
        break;
    case C::DeleteSynth:
        section(ClipSection::Synth, ClipAction::Delete);
        break;
    case C::CursorFollowBeats:
        // The engine copy is updated together with the flag, so checked() and the engine agree.
        followBeats = !followBeats;
        e.vars.CursorFollowBeats.store(followBeats);
        break;
    case C::SortedList:
        // Only the flag changes here; the window empties its instrument lists on
        // RebuildInstrumentLists and they refill in the new order.
        sorted = !sorted;
        e.listener().hidePopupLists();
        return EditMenuAction::RebuildInstrumentLists;
    case C::WriteSynth:
        // Toggles the engine flag directly; checked() reads it back, so there is no local copy to
        // keep in step.
        e.vars.WriteSynth.store(!e.vars.WriteSynth.load());
        return EditMenuAction::WriteModeChanged;
    case C::CutWave:
        section(ClipSection::Wave, ClipAction::Cut);
        break;
    case C::CopyWave:
        section(ClipSection::Wave, ClipAction::Copy);
        break;
    case C::PasteWave:
        if (clip.WaveClipFull) section(ClipSection::Wave, ClipAction::Paste);
        break;
    case C::DeleteWave:
        section(ClipSection::Wave, ClipAction::Delete);
        break;
    }
    // Every command that breaks out of the switch needs nothing more from the window.
    return EditMenuAction::None;
}

} // namespace steploom
