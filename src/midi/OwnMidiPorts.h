// The program's own MIDI ports, "StepLoom In" and "StepLoom Out", opened at start and kept
// while the program runs: the JACK client "StepLoom MIDI" while a JACK server runs, and the
// ALSA sequencer client "StepLoom MIDI" while the sequencer exists, so patchbays (qjackctl,
// Carla, qpwgraph, aconnect) can connect keyboards and synths to them before any menu choice.
//
// What arrives at either "StepLoom In" goes into queue() (notes, for the UI thread to drain
// beside the chosen input's) and to the clock sink (the beat clock); what the chosen MIDI output
// carries goes out of both "StepLoom Out" (outs(), joined to the chosen device by
// SystemMidiDevices).
//
// Threads: construction, setClockSink and destruction on the UI thread; queue().take on the UI
// thread; the input threads push into the queue.
#pragma once

#include "midi/MidiInputQueue.h"
#include "midi/MidiOut.h"

#include <memory>
#include <vector>

namespace steploom {

class AlsaMidiClient;
class JackMidiClient;
class MidiClockSink;
class SampleClock;

class OwnMidiPorts {
public:
    explicit OwnMidiPorts(const SampleClock* clock);
    ~OwnMidiPorts();
    OwnMidiPorts(const OwnMidiPorts&) = delete;
    OwnMidiPorts& operator=(const OwnMidiPorts&) = delete;

    bool hasJack() const { return jack != nullptr; }
    bool hasAlsa() const { return alsa != nullptr; }
    // The JACK client (null without a server at start).
    JackMidiClient* jackClient() const { return jack.get(); }

    MidiInputQueue& queue() { return events; }
    // The beat clock of both "StepLoom In" goes to `sink` (null: nowhere).
    void setClockSink(MidiClockSink* sink);

    // The outputs through "StepLoom Out": the ALSA one, and the JACK one unless `withJack` is
    // false (a chosen JACK destination is already fed through the JACK port).
    std::vector<std::shared_ptr<MidiOut>> outs(bool withJack) const;

private:
    MidiInputQueue events; // outlives the clients' input threads (declared first)
    std::shared_ptr<JackMidiClient> jack;
    std::shared_ptr<AlsaMidiClient> alsa;
    std::shared_ptr<MidiOut> jackOut, alsaOut;
};

} // namespace steploom
