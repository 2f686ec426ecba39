// The program's own JACK MIDI client "StepLoom MIDI" with two ports, "StepLoom In" (other
// programs play into it; the MIDI input) and "StepLoom Out" (the MIDI output as a JACK port,
// also connected to a chosen JACK destination). A client is only ever opened while a JACK
// server runs: its socket must exist, and the client is opened with JackNoStartServer, so no
// server is ever started by the program.
//
// Output timing (a TimedMidiPort): senders push words with their stamp on the sample clock; the
// process callback writes each word at the JACK frame of its sample-clock frame (exactly when the
// sound output runs in this JACK server, else through the wall clock), one period later than due,
// so every word keeps its place within the cycle instead of piling up at its start. Input: every
// event of "StepLoom In" goes through a MidiInputParser; notes go into the MIDI input's queue,
// stamped with the engine clock's position at arrival plus their frame in the cycle; the beat
// clock goes to the clock sink, stamped on its exact frame when the sound output runs in this
// JACK server (the JACK frame less the clock's device frame offset: the frame of the buffer
// rendered in this cycle), else like the notes.
//
// The program opens the client at start while a JACK server runs and keeps it to the end
// (OwnMidiPorts), so a patchbay sees both ports from the start.
//
// Threads: open, the port lists, connections and destruction on the UI thread; sendWord and
// sendReset from any thread (lock-free queue); the process callback runs on JACK's thread and
// neither allocates, locks nor touches Qt.
#pragma once

#include "audio/DeviceTiming.h"
#include "audio/TimerService.h"
#include "midi/MidiClockSink.h"
#include "midi/MidiInputParser.h"
#include "midi/TimedMidiPort.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;
typedef std::uint32_t jack_nframes_t;

namespace steploom {

class MidiInputQueue;
class SampleClock;

class JackMidiClient final : public TimedMidiPort {
public:
    static constexpr const char* ClientName = "StepLoom MIDI";
    static constexpr const char* InPortName = "StepLoom In";
    static constexpr const char* OutPortName = "StepLoom Out";

    // Whether a JACK server answers for this user and server name (JACK_DEFAULT_SERVER, else
    // "default"): its socket exists. Asks no JACK library.
    static bool serverRunning();

    // UI thread: a client of the program's own under `name` (the transport reader, the
    // timebase master), opened quietly and only while a server runs, never starting one. Not
    // activated. nullptr with the reason in `why` when it cannot be opened.
    static jack_client_t* openOwnClient(const char* name, std::string& why);

    // The MIDI ports of the other JACK clients: `destinations` lists the ports that take MIDI
    // (for the output menu), else the ports that give it (for the input menu). Empty without a
    // server.
    static std::vector<std::string> listPorts(bool destinations);

    // The program's client, shared by the MIDI input and output; opened on first use (nullptr
    // without a server or when it cannot be opened). `clock` places outgoing words and stamps
    // incoming ones.
    static std::shared_ptr<JackMidiClient> shared(const SampleClock* clock);

    ~JackMidiClient();
    JackMidiClient(const JackMidiClient&) = delete;
    JackMidiClient& operator=(const JackMidiClient&) = delete;

    // Full names of the own ports ("StepLoom MIDI:StepLoom In").
    std::string inPortFullName() const;
    std::string outPortFullName() const;

    // Input: events of "StepLoom In" go to `queue` (nullptr: dropped).
    void setInputQueue(MidiInputQueue* queue) { input.set(queue); }
    // The beat clock of "StepLoom In" goes to `sink` (nullptr: dropped); returns once the JACK
    // thread no longer uses the old one.
    void setClockSink(MidiClockSink* sink) { clockSink.set(sink); }
    // Frames a cycle of the server (any thread).
    int periodFrames() const;
    bool connectSource(const std::string& port);
    void disconnectSource(const std::string& port);

    // Output: the words of "StepLoom Out". droppedWords() counts the words refused by the full
    // send queue or by JACK (a full port buffer).
    void sendWord(std::uint32_t word, Nanos when) { pushWord(word, when); }
    void sendReset(Nanos when) { pushReset(when); }
    bool connectDestination(const std::string& port);
    void disconnectDestination(const std::string& port);

private:
    JackMidiClient(jack_client_t* client, const SampleClock* clock);
    static int Process(jack_nframes_t frames, void* arg);
    static void ShutDown(void* arg);
    void process(jack_nframes_t frames);
    void readInput(jack_nframes_t frames, std::int64_t cycleStart);
    void writeOutput(jack_nframes_t frames, std::int64_t cycleStart);
    void write(void* buffer, jack_nframes_t at, const unsigned char* bytes, std::size_t size);
    void updateFrameOffset(jack_nframes_t frames, std::int64_t cycleStart);

    jack_client_t* client;
    // Set by JACK's thread when the server has gone or dropped the client: from then on no
    // JACK call is made on it but the close.
    std::atomic<bool> shutDown{false};
    jack_port_t* inPort = nullptr;
    jack_port_t* outPort = nullptr;
    InputSlot<MidiInputQueue> input;
    InputSlot<MidiClockSink> clockSink;
    MidiInputParser parser; // JACK thread only
    // JACK frame minus sample-clock frame: exact when the sound output plays through this
    // server, else from the wall-clock estimates of the last cycles (JACK thread only; see
    // updateFrameOffset).
    static constexpr int OffsetWindow = 128;
    double frameOffset = 0;
    std::array<double, OffsetWindow> wallWindow{};
    int offsetNext = 0, offsetCount = 0;
    FrameCounter64 serverFrames; // JACK's frame counter unwrapped to 64 bits (JACK thread only)
};

} // namespace steploom
