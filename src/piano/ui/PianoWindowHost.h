// What the piano window asks of the program around it: the main window's panel colours, its
// "Disable" box, Stop and MIDI device menu, the system's volume control, the instrument picker,
// the about window, the keyboard shortcut sheet, and song mode (whether it shows, its tempo,
// play, stop and Save MIDI of the song window). Every method has the window's behaviour without
// a program as its default, so a test host overrides only what it watches. UI thread only.
#pragma once

#include <QColor>

#include <optional>
#include <utility>

namespace steploom {

class PianoWindowHost {
public:
    virtual ~PianoWindowHost() = default;

    // The label row's colours; none: the window's own.
    virtual std::optional<std::pair<QColor, QColor>> panelColors() const { return std::nullopt; }
    // The main window's "Disable" box, set while the piano is minimised.
    virtual void setDisableLock(bool /*on*/) {}
    // Esc (and Clear): the main window's Stop when it is enabled.
    virtual void stopMainPlayback() {}
    // The "MIDI" box: the main window's MIDI device menu.
    virtual void openMidiDevices() {}
    // "Volume": the system's volume control.
    virtual void openVolumeControl() {}
    // A press on an instrument box: the instrument picker for it (alternate = the second box).
    // False: no picker here, the box opens its own list.
    virtual bool openInstrumentPicker(bool /*alternate*/) { return false; }
    // The about window.
    virtual void showAbout() {}
    // "?": the keyboard shortcut sheet at the piano window's keys.
    virtual void showKeyboardShortcuts() {}
    // Song mode of the main window: whether it shows, its tempo (40..240; none: 125), play the
    // song from its start, stop it (the song window's Stop), the song window's Save MIDI.
    virtual bool songModeShowing() const { return false; }
    virtual std::optional<int> tempo() const { return std::nullopt; }
    virtual void playSong() {}
    virtual void stopSong() {}
    virtual void exportSongMidi() {}
};

} // namespace steploom
