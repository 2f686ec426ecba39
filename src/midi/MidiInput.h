// The MIDI input the user picks in "Midi Input": an ALSA sequencer input port (RtMidi), a JACK
// MIDI port of another program (while a JACK server runs), or the program's own port
// "StepLoom In" that other programs connect to. With the program's own ports open from the
// start (OwnMidiPorts), "StepLoom In" always plays and the choice adds a port to it: a JACK
// port is connected to the own JACK "StepLoom In" (its notes arrive in the own ports' queue),
// an ALSA port is read through RtMidi into queue(); choosing "StepLoom In" itself adds nothing.
// Without own ports, "StepLoom In" is opened on demand as before (an ALSA virtual port, the
// JACK port). The input threads (RtMidi's, JACK's) parse the bytes (MidiInputParser), stamp each
// event with the engine clock's position at arrival and push the notes into queue(), the beat
// clock to the clock sink; they never touch Qt. The UI thread takes the notes from its mailbox
// timer (MidiInputRouter::drain).
// UI thread only, except the input callbacks.
#pragma once

#include "midi/ArrivalStamp.h"
#include "midi/MidiClockSink.h"
#include "midi/MidiInputParser.h"
#include "midi/MidiInputQueue.h"

#include <memory>
#include <string>
#include <vector>

class RtMidiIn;

namespace steploom {

class JackMidiClient;
class OwnMidiPorts;
class SampleClock;

class MidiInput {
public:
    static constexpr const char* OwnPortName = "StepLoom In";

    explicit MidiInput(const SampleClock* clock, OwnMidiPorts* own = nullptr);
    ~MidiInput();
    MidiInput(const MidiInput&) = delete;
    MidiInput& operator=(const MidiInput&) = delete;

    // The choices after "None": "StepLoom In", the ALSA input ports, the JACK MIDI ports that
    // give MIDI (while a server runs).
    std::vector<std::string> ports() const;
    // Opens the named port, closing the one before; "" closes. False when it cannot be opened
    // (then no input is open).
    bool open(const std::string& name);
    void close();
    const std::string& current() const { return openName; }

    MidiInputQueue& queue() { return events; }
    // The beat clock of this input and of the own ports goes to `sink` (null: nowhere); returns
    // once no input thread uses the old one.
    void setClockSink(MidiClockSink* sink);

private:
    static void alsaCallback(double delta, std::vector<unsigned char>* message, void* user);

    const SampleClock* clock;
    OwnMidiPorts* own;
    MidiInputQueue events;
    InputSlot<MidiClockSink> clockSink;
    MidiInputParser alsaParser; // RtMidi's thread only
    ArrivalStamp alsaArrival;   // RtMidi's thread only
    std::unique_ptr<RtMidiIn> alsa;
    std::shared_ptr<JackMidiClient> jack;
    std::string jackSource;
    std::string openName;
};

} // namespace steploom
