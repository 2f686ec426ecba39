// The note-release scheduler: each synth note's note-off is sent by its own timer event,
// so a note's duration is independent of the step grid. Sixteen slots (the sequencers use
// slot = track); each event is created periodic and kills itself after its first firing.
// Callable from any thread; stateless apart from its references.
#pragma once

#include "platform/MidiOutHandle.h"
#include "platform/TimerService.h"

namespace steploom {

class cTimer {
public:
    static constexpr int Slots = 16;

    cTimer(TimerService& timers, MidiOutHandle& midi) : timers(timers), midi(midi) {}

    // Sends `message` after `delayMs` (rounded to nearest, ties to even). A slot outside 0..15
    // schedules nothing. Returns the event id (0 when nothing was scheduled).
    TimerId ReleaseNote(int slot, float delayMs, std::uint32_t message);

private:
    static void ReleaseSlot(void* context, TimerId id, std::uint64_t user);

    TimerService& timers;
    MidiOutHandle& midi;
};

// Milliseconds rounded to the nearest whole number, ties to even (62.5 -> 62).
int RoundMs(double ms);

} // namespace steploom
