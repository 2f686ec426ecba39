// The program's timer thread: one thread serving every timer event of the process (the step
// sequencers and the note-release slots) from deadlines on the monotonic clock.
// setEvent/killEvent may be called from any thread, including from inside a callback.
#pragma once

#include "platform/TimerQueue.h"
#include "platform/TimerService.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace steploom {

class RealTimerService final : public TimerService {
public:
    RealTimerService();
    ~RealTimerService() override;

    TimerId setEvent(int periodMs, TimerFn fn, void* context, std::uint64_t user, bool periodic,
                     TimerPriority priority = TimerPriority::Normal) override;
    void killEvent(TimerId id) override;
    Nanos now() const override;

private:
    void run();

    mutable std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable callbackDone;
    TimerQueue queue;
    TimerId runningId = 0;
    bool quit = false;
    std::thread thread;
};

} // namespace steploom
