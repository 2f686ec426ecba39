// The program's own ALSA sequencer client "StepLoom MIDI" with two ports: "StepLoom In", which
// other programs and keyboards write to (the MIDI input), and "StepLoom Out", which they read
// from (the MIDI output). Opened at program start while the sequencer exists (/dev/snd/seq)
// and kept to the end (OwnMidiPorts).
//
// Input: the client's own thread waits for events, turns them back into bytes, and feeds them
// through a MidiInputParser: notes go into the input queue stamped with the clock's horizon at
// arrival (as every input's notes are); the beat clock goes to the clock sink, stamped through
// the clock's wall-time mapping (ArrivalStamp). Output: out() is a timed port
// (AlsaMidiPortOut) whose words leave through "StepLoom Out" to every subscriber.
//
// Threads: open, out(), setInputQueue, setClockSink and destruction on the UI thread; the
// input thread and the output's sending thread share the sequencer handle under one lock
// (neither is the audio thread). The input thread never touches Qt.
#pragma once

#include "midi/ArrivalStamp.h"
#include "midi/MidiClockSink.h"
#include "midi/MidiInputParser.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

typedef struct _snd_seq snd_seq_t;
typedef struct snd_midi_event snd_midi_event_t;

namespace steploom {

class AlsaMidiPortOut;
class MidiInputQueue;
class SampleClock;

class AlsaMidiClient : public std::enable_shared_from_this<AlsaMidiClient> {
public:
    static constexpr const char* ClientName = "StepLoom MIDI";
    static constexpr const char* InPortName = "StepLoom In";
    static constexpr const char* OutPortName = "StepLoom Out";

    // nullptr without a sequencer or when the client cannot be made.
    static std::shared_ptr<AlsaMidiClient> open(const SampleClock* clock);
    ~AlsaMidiClient();
    AlsaMidiClient(const AlsaMidiClient&) = delete;
    AlsaMidiClient& operator=(const AlsaMidiClient&) = delete;

    int clientId() const { return id; }

    void setInputQueue(MidiInputQueue* queue) { input.set(queue); }
    void setClockSink(MidiClockSink* sink) { clockSink.set(sink); }

    // A timed output over "StepLoom Out" (keeps this client alive).
    std::unique_ptr<AlsaMidiPortOut> out();

private:
    class Wire;
    AlsaMidiClient(snd_seq_t* seq, const SampleClock* clock);
    void run();
    void readEvents();
    void send(const std::uint8_t* bytes, std::size_t size);

    snd_seq_t* seq;
    const SampleClock* clock;
    int id = -1, inPort = -1, outPort = -1;
    std::mutex lock; // the sequencer handle, shared by the input and the sending thread
    snd_midi_event_t* decoder = nullptr; // input thread
    snd_midi_event_t* encoder = nullptr; // sending thread, under the lock
    int quitFd = -1;
    InputSlot<MidiInputQueue> input;
    InputSlot<MidiClockSink> clockSink;
    MidiInputParser parser; // input thread
    ArrivalStamp arrival;   // input thread
    std::thread reader;
};

} // namespace steploom
