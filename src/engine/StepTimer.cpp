/*
 * Wraps one periodic timer event together with shared live and id variables. The UI thread starts
 * and stops it; the callbacks on the audio thread check admits() and may use rearm() to change the
 * period. A superseded event is killed by whichever side notices it.
 */
#include "engine/StepTimer.h"

#include "system/ThreadRole.h"

namespace steploom {

TimerId StepTimer::start(int periodMs, TimerFn fn, void* context, std::uint64_t user) {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    // Live is set before arming, and the id is stored only after setEvent returns. A first
    // callback that runs in between sees id 0, which admits() accepts.
    liveVar.store(true);
    const TimerId id = timers.setEvent(periodMs, fn, context, user, true);
    idVar.store(id);
    return id;
}

TimerId StepTimer::startInPhase(TimerId leader, int periodMs, TimerFn fn, void* context,
                                std::uint64_t user) {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    liveVar.store(true);
    const TimerId id = timers.setEventInPhase(leader, periodMs, fn, context, user, true);
    idVar.store(id);
    return id;
}

bool StepTimer::stop() {
    const bool wasLive = liveVar.exchange(false);
    // stop() clears both live and the id, and returns whether it was live, so a second stop
    // reports false.
    if (const TimerId id = idVar.exchange(0); id != 0) timers.killEvent(id);
    return wasLive;
}

bool StepTimer::admits(TimerId id) {
    STEPLOOM_ASSERT_AUDIO_THREAD();
    const TimerId current = idVar.load();
    // Any event that isn't the current one, or that fires after stop(), is killed here so that it
    // can't fire again.
    if (liveVar.load() && (current == 0 || current == id)) return true;
    timers.killEvent(id);
    return false;
}

bool StepTimer::rearm(TimerId id, int periodMs, TimerFn fn, void* context, std::uint64_t user) {
    STEPLOOM_ASSERT_AUDIO_THREAD();
    const TimerId next = timers.setEvent(periodMs, fn, context, user, true);
    if (next == 0) return false;
    TimerId expected = id;
    // The id is swapped only if it is still the event being replaced. If stop() or a restart
    // changed it in between, the new event is killed instead and the old one stays in charge.
    if (idVar.compare_exchange_strong(expected, next)) {
        timers.killEvent(id);
        return true;
    }
    timers.killEvent(next);
    return false;
}

} // namespace steploom
