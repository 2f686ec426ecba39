// Debug-build checks of the threading rules. The audio thread is the one inside a clock
// callback (a timer event firing) or inside the clock's render of a buffer; entry points that
// may block, allocate or touch windows must never run there. The clock marks its thread with
// the scopes below; the checks read the marks.
#pragma once

#include <cassert>

namespace steploom {

class ThreadRole {
public:
    // True while a clock's timer event fires on this thread.
    static bool inTimerCallback();
    // True while a sample clock renders a buffer on this thread.
    static bool inAudioRender();

    // Marks this thread as inside a timer callback for the scope's life (nests).
    class TimerCallbackScope {
    public:
        TimerCallbackScope();
        ~TimerCallbackScope();
        TimerCallbackScope(const TimerCallbackScope&) = delete;
        TimerCallbackScope& operator=(const TimerCallbackScope&) = delete;

    private:
        bool saved;
    };

    // Marks this thread as rendering audio for the scope's life (nests).
    class AudioRenderScope {
    public:
        AudioRenderScope();
        ~AudioRenderScope();
        AudioRenderScope(const AudioRenderScope&) = delete;
        AudioRenderScope& operator=(const AudioRenderScope&) = delete;

    private:
        bool saved;
    };
};

} // namespace steploom

// Timer callbacks: the sequencers' ticks and the note releases.
#define STEPLOOM_ASSERT_AUDIO_THREAD() assert(::steploom::ThreadRole::inTimerCallback())
// UI-side entry points (start/stop, loading sounds, draining the mailbox).
#define STEPLOOM_ASSERT_NOT_AUDIO_THREAD()                                                         \
    assert(!::steploom::ThreadRole::inTimerCallback() && !::steploom::ThreadRole::inAudioRender())
