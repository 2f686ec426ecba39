// What the main window asks of the program around it: the sound clock's time being heard, the
// piano window, the MIDI input and clock, the sample file chooser. Every method has the
// window's behaviour without a program as its default, so a test host overrides only what it
// watches. UI thread only.
#pragma once

#include "audio/TimerService.h"
#include "midi/SyncSource.h"

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace steploom {

class MainWindowHost {
public:
    virtual ~MainWindowHost() = default;

    // The time being heard now on the sample clock (frames played minus the output's latency);
    // the playhead shows the step sounding then. None: the timer service's time.
    virtual std::optional<Nanos> heardTime() { return std::nullopt; }
    // Makes the piano window when the toggle first shows it (and again after it was closed);
    // null: the toggle shows a plain placeholder window.
    virtual QWidget* makePianoWindow() { return nullptr; }
    // Chooses a sample file for slot import ("" = cancelled); none: the window's own dialog.
    virtual std::optional<QString> chooseSampleFile() { return std::nullopt; }

    // The input choices after "None" in "Midi &Input" (listed anew each time the menu opens).
    virtual QStringList midiInputPorts() { return {}; }
    // Opens an input ("" = None); false when it cannot be opened.
    virtual bool chooseMidiInput(const QString& /*port*/) { return true; }
    // "Send MIDI &Clock" was switched.
    virtual void sendMidiClock(bool /*on*/) {}
    // Any transport change (the MIDI clock follows the sequencer).
    virtual void transportChanged() {}
    // A device of the "Midi &Devices" menu was checked (0 = "Midi Mapper", 1..n the devices).
    virtual void midiDeviceChecked(int /*index*/) {}
    // A source of the "Sync" submenu was chosen: follow it (None: the project's own tempo).
    virtual void syncChosen(SyncSource /*source*/) {}
    // "Be JACK Timebase Master" was switched (enabled under JACK Transport only).
    virtual void beJackTimebaseMaster(bool /*on*/) {}
    // The outside transport started or stopped while song mode shows (the main mode's
    // transport follows it in the window itself).
    virtual void outsideTransportChanged(bool /*rolling*/) {}
    // The window has drained the sequencers' mailbox (about 60 times a second): the program
    // takes the notes the MIDI input threads queued.
    virtual void mailboxDrained() {}
};

} // namespace steploom
