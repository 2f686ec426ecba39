// Memory for the microphone capture: 16-bit stereo frames in chunks of one second. The capture
// thread only writes into chunks the UI thread made ready beforehand (reserve(), called when
// recording starts and on every status refresh, keeps SpareSeconds ahead), so it never
// allocates; should the UI fall that far behind, frames are dropped and counted rather than
// waited for. Frames written are published with release order, so the UI thread reads every
// frame it counts. Room for MaxSeconds in all.
//
// Threads: captured() on the capture thread; everything else on the UI thread. clear() only
// while no capture runs.
#pragma once

#include "audio/AudioInputStream.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace steploom {

class CaptureBuffer final : public AudioInputSink {
public:
    static constexpr int ChunkFrames = 44100;
    static constexpr int SpareSeconds = 16;
    static constexpr int MaxSeconds = 4 * 3600;

    CaptureBuffer();
    ~CaptureBuffer();
    CaptureBuffer(const CaptureBuffer&) = delete;
    CaptureBuffer& operator=(const CaptureBuffer&) = delete;

    void captured(const std::int16_t* interleaved, int frames) override;

    // UI thread: keeps SpareSeconds of chunks ready beyond the frames written.
    void reserve();
    // UI thread, no capture running: forgets the frames and frees the memory beyond the spare.
    void clear();
    // Frames written so far (stereo frames), and frames dropped for want of room.
    std::int64_t frames() const { return written.load(std::memory_order_acquire); }
    std::int64_t droppedFrames() const { return dropped.load(std::memory_order_relaxed); }
    // UI thread: a copy of the frames written so far (interleaved left/right).
    std::vector<std::int16_t> samples() const;

private:
    std::vector<std::int16_t*> chunks; // MaxSeconds entries; the first `ready` are allocated
    std::atomic<int> ready{0};
    std::atomic<std::int64_t> written{0};
    std::atomic<std::int64_t> dropped{0};
};

} // namespace steploom
