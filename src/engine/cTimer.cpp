#include "engine/cTimer.h"

#include "system/ThreadRole.h"

#include <algorithm>
#include <cmath>

namespace steploom {

int RoundMs(double ms) { return static_cast<int>(std::nearbyint(ms)); }

int cTimer::BoundedDelayMs(float delayMs) {
    // A length read from a damaged file may be NaN, huge or not positive: the note is still
    // released, at once or after the longest note the program writes.
    if (!(delayMs >= 1.0f))
        return 1;
    if (delayMs >= static_cast<float>(MaxDelayMs))
        return MaxDelayMs;
    return std::max(1, RoundMs(delayMs));
}

TimerId cTimer::ReleaseNote(int slot, float delayMs, std::uint32_t message) {
    if (slot < 0 || slot >= Slots)
        return 0;
    return timers.setEvent(BoundedDelayMs(delayMs), &cTimer::ReleaseSlot, this, message, true,
                           TimerPriority::Release);
}

void cTimer::ReleaseSlot(void* context, TimerId id, std::uint64_t user) {
    STEPLOOM_ASSERT_AUDIO_THREAD();
    auto* self = static_cast<cTimer*>(context);
    self->midi.send(static_cast<std::uint32_t>(user), self->timers.stamp());
    self->timers.killEvent(id);
}

} // namespace steploom
