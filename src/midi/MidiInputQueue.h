// The hand-over of MIDI input events from the input threads (the ALSA sequencer's callback
// thread, the JACK process thread) to the UI thread: a fixed-size lock-free queue. The input
// threads push and never wait; the UI thread takes the events from its mailbox timer. A full
// queue drops the event (counted).
#pragma once

#include "system/BoundedMpscQueue.h"
#include "midi/MidiInputEvent.h"

#include <atomic>
#include <cstdint>

namespace steploom {

class MidiInputQueue {
public:
    static constexpr int Capacity = 1024;

    // Any thread.
    void push(const MidiInputEvent& event) {
        if (!queue.push(event)) lost.fetch_add(1, std::memory_order_relaxed);
    }
    // UI thread.
    bool take(MidiInputEvent& out) { return queue.pop(out); }
    std::uint64_t dropped() const { return lost.load(std::memory_order_relaxed); }

private:
    BoundedMpscQueue<MidiInputEvent> queue{Capacity};
    std::atomic<std::uint64_t> lost{0};
};

} // namespace steploom
