// What the piano model tells the note recording while it plays: a key pressed while a
// recording runs (its typed character and the instrument the recording chose, after the note
// sounded), a key clicked with the mouse during a recording, and every note it sends (for the
// MIDI take). PianoRecorder implements it; the model works without one. UI thread only.
#pragma once

#include <QtGlobal>

namespace steploom {

class PianoRecording {
public:
    virtual ~PianoRecording() = default;
    // The song recording or the robot recording runs: pressed keys are recorded.
    virtual bool recordingRuns() const = 0;
    // The instrument a key pressed now records and plays with (`byMouse` for a click).
    virtual int recordingInstrument(bool altHeld, bool byMouse) const = 0;
    // A note key was pressed and played during a recording. `pressMs` is the press event's time
    // stamp in milliseconds (0 when unknown): keys pressed together form one group.
    virtual void keyRecorded(int typedCharacter, int instrument, quint64 pressMs) = 0;
    // A key button was clicked and played during a recording.
    virtual void mouseKeyRecorded(int character, int instrument) = 0;
    // A note of a note text was sent (velocity 0: released); `noKeyDown` when no key is held.
    virtual void notePlayed(int note, int velocity, int program, bool noKeyDown) = 0;
};

} // namespace steploom
