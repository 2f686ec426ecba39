// The MIDI input the user picks in "Midi Input": an ALSA sequencer input port (RtMidi), a JACK
// MIDI port of another program (while a JACK server runs), or the program's own port
// "StepLoom In" that other programs connect to (an ALSA sequencer port, and the JACK port
// while a JACK server runs). The input threads (RtMidi's, JACK's) parse the bytes
// (MidiInputParser), stamp each event with the engine clock's position at arrival and push it
// into queue(); they never touch Qt. The UI thread takes the events from its mailbox timer
// (MidiInputRouter::drain).
// UI thread only, except the input callbacks.
#pragma once

#include "midi/MidiInputParser.h"
#include "midi/MidiInputQueue.h"

#include <memory>
#include <string>
#include <vector>

class RtMidiIn;

namespace steploom {

class JackMidiClient;
class SampleClock;

class MidiInput {
public:
    static constexpr const char* OwnPortName = "StepLoom In";

    explicit MidiInput(const SampleClock* clock);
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

private:
    static void alsaCallback(double delta, std::vector<unsigned char>* message, void* user);

    const SampleClock* clock;
    MidiInputQueue events;
    MidiInputParser alsaParser; // RtMidi's thread only
    std::unique_ptr<RtMidiIn> alsa;
    std::shared_ptr<JackMidiClient> jack;
    std::string jackSource;
    std::string openName;
};

} // namespace steploom
