// Where the MIDI inputs hand the beat clock they hear (Timing Clock, Start, Continue, Stop,
// Song Position Pointer): the MIDI clock source that the sequencers may follow.
//
// Threads: take() runs on the input threads (JACK's process thread, the ALSA input threads)
// and must not allocate, lock, log or wait.
#pragma once

#include "midi/MidiInputEvent.h"

#include <atomic>
#include <thread>

namespace steploom {

class MidiClockSink {
public:
    // An input thread: one beat-clock event, stamped on the sample clock.
    virtual void take(const MidiInputEvent& event) = 0;

protected:
    ~MidiClockSink() = default;
};

// A receiver an input thread hands events to (the input queue, the clock sink), replaceable
// while the input runs: set() returns once no input thread is inside the old receiver any
// more, so the old one may go away after it. use() on the input threads never waits.
template <typename Receiver> class InputSlot {
public:
    // Any thread but an input thread of this slot (it may wait for one).
    void set(Receiver* receiver) {
        current.store(receiver, std::memory_order_seq_cst);
        while (inside.load(std::memory_order_seq_cst) != 0)
            std::this_thread::yield();
    }
    // Input thread: `act(Receiver&)` with the receiver, if there is one.
    template <typename Act> void use(Act&& act) {
        inside.fetch_add(1, std::memory_order_seq_cst);
        if (Receiver* r = current.load(std::memory_order_seq_cst)) act(*r);
        inside.fetch_sub(1, std::memory_order_release);
    }
    bool empty() const { return current.load(std::memory_order_acquire) == nullptr; }

private:
    std::atomic<Receiver*> current{nullptr};
    std::atomic<int> inside{0};
};

} // namespace steploom
