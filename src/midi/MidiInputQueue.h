// The hand-over of MIDI input events from the input threads (the ALSA sequencer's callback
// thread, the JACK process thread) to the UI thread: a fixed-size lock-free queue. The input
// threads push and never wait; the UI thread takes the events from its mailbox timer. A full
// queue drops the event (counted).
#pragma once

#include "midi/MidiInputEvent.h"
#include "system/CountingQueue.h"

namespace steploom {

// push (any thread), take (UI thread) and dropped() as CountingQueue has them.
class MidiInputQueue final : public CountingQueue<MidiInputEvent> {
public:
    static constexpr int Capacity = 1024;

    MidiInputQueue() : CountingQueue(Capacity) {}
};

} // namespace steploom
