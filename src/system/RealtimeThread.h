// Asks the scheduler to run the calling thread (an audio thread) with real-time priority.
// Refusal is normal for a user without the right: the thread then runs as it was, quietly.
#pragma once

namespace steploom {

// True when real-time scheduling was granted.
bool RequestRealtimeScheduling(int priority = 20);

} // namespace steploom
