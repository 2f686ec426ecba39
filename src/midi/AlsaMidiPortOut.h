// An ALSA sequencer output port (through RtMidi, or the program's own "StepLoom Out"), as a
// MidiOut. Senders (the sequencers on the
// audio thread, the UI thread) only push the word with its time stamp into the lock-free queue
// of the TimedMidiPort; the port's own MIDI-out thread sends each word when its frame is heard (the
// sample clock's estimate of the output's wall-clock time, device latency included), so an external
// synth plays in time with the built-in one. Words with a stamp already due go out at once. The
// thread sleeps until the next word's moment (re-reading the clock's estimate at least every
// 10 ms while it waits), and without words until a sender wakes it: a sender only posts a
// semaphore, which never blocks or locks.
// open/destruction on the UI thread.
#pragma once

#include "midi/MidiOut.h"
#include "midi/TimedMidiPort.h"

#include <semaphore.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace steploom {

class SampleClock;

// What puts a message's bytes on the sequencer: only ever called from the port's one sending
// thread; a failed send is dropped.
class AlsaMidiWire {
public:
    virtual ~AlsaMidiWire() = default;
    virtual void send(const std::uint8_t* bytes, std::size_t size) = 0;
};

class AlsaMidiPortOut final : public MidiOut, public TimedMidiPort {
public:
    // The timed sending over `wire` (the program's own port).
    static std::unique_ptr<AlsaMidiPortOut> overWire(std::unique_ptr<AlsaMidiWire> wire,
                                                     const SampleClock* clock);

    // Opens the ALSA sequencer output port listed as `index` under `name` (its name cut to
    // nameLength characters); when the ports have changed since, the first port of that name.
    // nullptr when there is no such port or it cannot be opened.
    static std::unique_ptr<AlsaMidiPortOut> open(unsigned index, const std::string& name,
                                                 std::size_t nameLength,
                                                 const SampleClock* clock = nullptr);
    ~AlsaMidiPortOut() override;

    void shortMsg(std::uint32_t word, Nanos when) override;
    void reset(Nanos when) override;

private:
    AlsaMidiPortOut(std::unique_ptr<AlsaMidiWire> wire, const SampleClock* clock);
    void run();
    void wakeThread();
    void waitUntil(Nanos wallTime);
    void sendNow(const Item& item);

    std::unique_ptr<AlsaMidiWire> port;
    std::atomic<bool> quit{false};
    std::atomic<bool> idle{false}; // the thread sleeps until a word arrives
    sem_t wake{};
    std::thread thread;
};

} // namespace steploom
