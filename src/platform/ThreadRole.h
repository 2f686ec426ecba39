// Debug-build checks of the threading rules. The audio thread is the one inside a clock
// callback (a timer event firing) or inside SampleClock::process(); entry points that may
// block, allocate or touch windows must never run there.
#pragma once

#include "platform/SampleClock.h"
#include "platform/TimerService.h"

#include <cassert>

// Timer callbacks: the sequencers' ticks and the note releases.
#define STEPLOOM_ASSERT_AUDIO_THREAD() assert(::steploom::TimerService::inCallback())
// UI-side entry points (start/stop, loading sounds, draining the mailbox).
#define STEPLOOM_ASSERT_NOT_AUDIO_THREAD()                                                         \
    assert(!::steploom::TimerService::inCallback() && !::steploom::SampleClock::insideProcess())
