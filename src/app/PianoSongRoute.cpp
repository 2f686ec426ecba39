/*
 * Hands a requested piano song to the attached piano window at once, or keeps only the latest one
 * until attach() receives a window.
 */
#include "app/PianoSongRoute.h"

#include "editor/ui/FileCommands.h"
#include "piano/ui/formPlay.h"

namespace steploom {

PianoSongRoute::PianoSongRoute(FileCommands& files) {
    connect(&files, &FileCommands::pianoSongRequested, this,
            [this](const QString& path) { request(path); });
}

void PianoSongRoute::request(const QString& path) {
    // An empty path neither replaces nor clears a song that is waiting.
    if (path.isEmpty()) return;
    if (piano) {
        piano->SongFilename = path;
        pending.clear();
        return;
    }
    pending = path;
}

void PianoSongRoute::attach(formPlay* window) {
    piano = window;
    // A null window keeps the song waiting.
    if (piano && !pending.isEmpty()) {
        piano->SongFilename = pending;
        pending.clear();
    }
}

} // namespace steploom
