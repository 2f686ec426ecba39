// What the piano model tells the piano window: keys lighting up and going dark, the text of the
// played-notes box, a control whose value the model changed (a command key, the key handling
// clearing the "MIDI" box, restored settings), and the commands that belong to the window's
// other parts (replay, recording, robot player, music). Every call comes on the UI thread; the
// defaults do nothing.
#pragma once

#include <QString>

namespace steploom {

enum class PianoControl {
    Instrument,
    AltInstrument,
    Drums,
    OctaveOption,
    Tone,
    Volume,
    Reverb,
    MidiBox,
    Chord,
    ChordDelay,
    ShowKeys,
    DxVolume,
    Advanced,
    SongSlot,
    RobotSlot,
};

enum class PianoCommand {
    StopAll,          // Esc: the model has reset the MIDI output and cleared the played notes
    StepReplay,       // Ctrl: one step of the user's song replay
    SpaceKey,         // Space: recording off if it runs, else the robot player toggles
    SaveSong,         // Shift+Alt+Enter
    ToggleRecord,     // Shift+Enter
    TogglePlay,       // Alt+Enter
    DeleteLastNote,   // Delete
    FocusVolume,      // Left / Right: the volume bar takes the focus
    OpenMidiSettings, // the "MIDI" box was checked
};

class PianoListener {
public:
    virtual ~PianoListener() = default;
    // Key button of position 1..48 lit (blue) or unlit; position 49 has no button.
    virtual void keyLit(int /*position*/, bool /*lit*/) {}
    virtual void playedNotesChanged(const QString& /*text*/) {}
    virtual void controlChanged(PianoControl /*control*/) {}
    virtual void commandRequested(PianoCommand /*command*/) {}
};

} // namespace steploom
