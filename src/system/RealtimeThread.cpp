/*
 * Sets the calling thread to SCHED_FIFO at `priority`; any nonzero return from pthread counts as
 * refused.
 */
#include "system/RealtimeThread.h"

#include <pthread.h>
#include <sched.h>

namespace steploom {

bool RequestRealtimeScheduling(int priority) {
    sched_param param{};
    param.sched_priority = priority;
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

} // namespace steploom
