/*
 * Owns the MIDI input, the note router with its two targets, and the clock out; the devices, own
 * ports and settings are only referenced. Choices are saved under MidiInput and SendMidiClock.
 */
#include "app/ProgramMidi.h"

#include "audio/SampleClock.h"
#include "engine/Engine.h"
#include "files/SettingsStore.h"
#include "midi/OwnMidiPorts.h"
#include "midi/SystemMidiDevices.h"
#include "piano/ui/formPlay.h"

#include <string>

namespace steploom {

ProgramMidi::ProgramMidi(SampleClock& sampleClock, Engine& engine, PatternEditor& editor,
                         SystemMidiDevices& midiDevices, SettingsStore& settings)
    : input(&sampleClock, midiDevices.ownPorts()), cursorInput(engine, editor),
      clock(sampleClock, engine.vars, engine.MidiOut), devices(midiDevices),
      own(midiDevices.ownPorts()), store(settings) {
    clock.followGrid(&engine.grid);
}

QStringList ProgramMidi::inputPorts() const {
    QStringList names;
    for (const std::string& p : input.ports())
        names.append(QString::fromStdString(p));
    return names;
}

bool ProgramMidi::chooseInput(const QString& port) {
    // The router's held notes are released before the port changes.
    router.releaseAll(0);
    const bool opened = input.open(port.toStdString());
    // A port that fails to open is saved as "" (None), unlike openSavedInput(), which leaves the
    // saved choice as it is.
    store.SaveSetting(QStringLiteral("MidiInput"), opened ? port : QString());
    return opened;
}

QString ProgramMidi::openSavedInput() {
    const QString saved = store.GetSetting(QStringLiteral("MidiInput"), QString());
    return input.open(saved.toStdString()) ? saved : QString();
}

void ProgramMidi::sendClock(bool on) {
    clock.setEnabled(on);
    store.SaveSetting(QStringLiteral("SendMidiClock"), on ? "1" : "0");
}

bool ProgramMidi::clockSaved() const {
    return store.GetSetting(QStringLiteral("SendMidiClock"), QStringLiteral("0")) == "1";
}

void ProgramMidi::deviceChosen(int index) {
    // The own "StepLoom Out" takes the clock whatever the chosen device is.
    clock.setExternal(devices.isExternal(index - 1) || devices.hasOwnOutput());
}

void ProgramMidi::drain(formPlay* piano) {
    // A different window, or a destroyed one (the QPointer turns null), gets a new piano target.
    // The old target is dropped from the router only while it is the current one.
    if (piano != pianoOfInput.data() || !pianoOfInput) {
        // The window that owned the old piano target may be gone: forget its notes without
        // touching it.
        if (router.target() == pianoInput.get()) router.dropTarget();
        pianoInput.reset();
        pianoOfInput = piano;
        if (piano) pianoInput = std::make_unique<PianoMidiInput>(piano->keyboard());
    }
    MidiNoteTarget* target = &cursorInput;
    // A hidden piano window keeps its target, but notes go to the synth cursor until it shows.
    if (piano && piano->isVisible() && pianoInput) target = pianoInput.get();
    router.setTarget(target);
    router.drain(input.queue());
    // Each call empties both queues, the chosen input's first and then the own ports'.
    if (own) router.drain(own->queue());
}

} // namespace steploom
