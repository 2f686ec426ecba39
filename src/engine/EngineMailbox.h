// Requests from the sequencers (audio thread) to the windows: show the next pattern of a play
// range, move the step cursor, highlight a song entry, stop at the end of a song, start or stop
// with an outside transport. A fixed-size
// lock-free queue: the tick posts and never waits; the UI thread drains it about every 16 ms
// (Engine::drainMailbox) and carries the requests out through the engine's listener. A full
// mailbox drops the request (counted).
#pragma once

#include "system/CountingQueue.h"

#include <cstdint>

namespace steploom {

struct EngineRequest {
    enum class Kind : std::uint8_t {
        RangePattern,
        StepCursor,
        SongEntry,
        SongStop,
        OutsideRolling, // the outside transport started (GridFollower)
        OutsideStopped, // the outside transport stopped
    };
    Kind kind = Kind::RangePattern;
    std::int16_t value = 0;
};

class EngineMailbox {
public:
    static constexpr int Capacity = 256;

    // Any thread (the audio thread).
    void post(EngineRequest::Kind kind, int value = 0) {
        queue.push({kind, static_cast<std::int16_t>(value)});
    }
    // UI thread.
    bool take(EngineRequest& out) { return queue.take(out); }
    std::uint64_t dropped() const { return queue.dropped(); }

private:
    CountingQueue<EngineRequest> queue{Capacity};
};

} // namespace steploom
