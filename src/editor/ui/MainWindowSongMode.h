// What the main window hands to song mode while the song window shows: its song-mode keys
// (Enter plays the song, Esc stops it, Alt+F4 closes the song window), the toolbar buttons that
// act on the song window, the song player's requests from the mailbox and the end of an undo.
// Without one, these do nothing and the toolbar acts on the pattern. UI thread only.
#pragma once

namespace steploom {

class MainWindowSongMode {
public:
    virtual ~MainWindowSongMode() = default;

    // Enter: the song window's PlaySong (single pass off, from entry 0).
    virtual void playSong() = 0;
    // Esc: the song window's Stop.
    virtual void stopSong() = 0;
    // Alt+F4: the song window closes (song mode ends).
    virtual void closeSongWindow() = 0;
    // A toolbar button (Cut, Paste, Play, Stop act on the song window); true when taken.
    virtual bool songToolCommand(int index) = 0;
    // The song player's requests: the playing entry, the end of the song.
    virtual void songEntryReached(int entry) = 0;
    virtual void songStopRequested() = 0;
    // After undo or redo, once the window shows the project again (the song list reloads).
    virtual void afterUndo() = 0;
};

} // namespace steploom
