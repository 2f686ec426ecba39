// The windowed program's MIDI input and MIDI clock out (the "Midi Input" submenu and "Send
// MIDI Clock" of the main window). Incoming notes, from the program's own "StepLoom In" ports
// (open from the start) and from the chosen input, go to the piano window while it shows, else
// to the main window's synth cursor; drain() takes them from the input threads' queues. The
// clock goes to external ports only (the chosen one and the own "StepLoom Out"), never to the
// built-in synth. The choices are kept in the settings. UI thread only.
#pragma once

#include "editor/SynthCursorMidiInput.h"
#include "engine/MidiClockOut.h"
#include "midi/MidiInput.h"
#include "midi/MidiInputRouter.h"
#include "piano/PianoMidiInput.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

namespace steploom {

class Engine;
class OwnMidiPorts;
class PatternEditor;
class SampleClock;
class SettingsStore;
class SystemMidiDevices;
class formPlay;

class ProgramMidi {
public:
    ProgramMidi(SampleClock& clock, Engine& engine, PatternEditor& editor,
                SystemMidiDevices& devices, SettingsStore& store);

    QStringList inputPorts() const;
    // Opens `port` ("" = None) and keeps the choice; false when it cannot be opened.
    bool chooseInput(const QString& port);
    // Opens the input the settings keep; the port now open ("" when none). A port missing now
    // (its program or the JACK server not running) stays chosen in the settings.
    QString openSavedInput();
    // The clock switch: on or off, and kept in the settings.
    void sendClock(bool on);
    bool clockSaved() const;
    // The sequencer changed: the clock follows it.
    void followTransport() { clock.follow(); }
    // A device of the main window's menu was chosen (0 = "Midi Mapper").
    void deviceChosen(int index);
    // Takes the queued notes to the piano window `piano` (null: none) or the synth cursor.
    void drain(formPlay* piano);
    // The beat clock heard at every MIDI input goes to `sink` (the MIDI clock source; null:
    // nowhere). The sink must stay until replaced or until this goes.
    void setClockSink(MidiClockSink* sink) { input.setClockSink(sink); }

private:
    MidiInput input;
    MidiInputRouter router;
    SynthCursorMidiInput cursorInput;
    std::unique_ptr<PianoMidiInput> pianoInput;
    QPointer<formPlay> pianoOfInput;
    MidiClockOut clock;
    SystemMidiDevices& devices;
    OwnMidiPorts* own;
    SettingsStore& store;
};

} // namespace steploom
