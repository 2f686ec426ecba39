#include "engine/cTimer.h"

#include <cmath>

namespace steploom {

int RoundMs(double ms) { return static_cast<int>(std::nearbyint(ms)); }

TimerId cTimer::ReleaseNote(int slot, float delayMs, std::uint32_t message) {
    if (slot < 0 || slot >= Slots)
        return 0;
    return timers.setEvent(RoundMs(delayMs), &cTimer::ReleaseSlot, this, message, true,
                           TimerPriority::Release);
}

void cTimer::ReleaseSlot(void* context, TimerId id, std::uint64_t user) {
    auto* self = static_cast<cTimer*>(context);
    self->midi.send(static_cast<std::uint32_t>(user), self->timers.stamp());
    self->timers.killEvent(id);
}

} // namespace steploom
