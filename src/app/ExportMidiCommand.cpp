#include "app/ExportMidiCommand.h"

#include "engine/Engine.h"
#include "engine/ProductName.h"
#include "files/FileDialogKind.h"
#include "files/ShowFileDialog.h"
#include "song/StandardMidiFile.h"
#include "system/Prompts.h"

namespace steploom {

namespace {

// The song's entries up to the first empty one, as song playback and the exports count them.
bool songIsEmpty(const Engine& e) {
    const int first = loadWord(e.store.SongArrangement[0]);
    return first < 1 || first > Patterns;
}

} // namespace

bool ExportStandardMidi(const Engine& engine, Prompts& prompts) {
    if (songIsEmpty(engine)) {
        prompts.message("Nothing to save.", ProductName, PromptIcon::Information);
        return false;
    }
    const FileDialogResult r = ShowFileDialog(prompts, FileDialogKind::ExportStandardMidi);
    if (!r.ok) return false;
    if (SaveStandardMIDI(engine, r.path)) return true;
    prompts.message("Unable to save the file " + r.title, ProductName, PromptIcon::Warning);
    return false;
}

} // namespace steploom
