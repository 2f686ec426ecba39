/*
 * captured() copies frames into chunks that reserve() has allocated and counted in `ready`,
 * clear() rewinds and frees all but the spare, and samples() copies the chunks back into one
 * interleaved vector.
 */
#include "audio/CaptureBuffer.h"

#include <algorithm>
#include <cstring>

namespace steploom {

CaptureBuffer::CaptureBuffer() : chunks(MaxSeconds, nullptr) {}

CaptureBuffer::~CaptureBuffer() {
    for (std::int16_t* c : chunks)
        delete[] c;
}

void CaptureBuffer::captured(const std::int16_t* interleaved, int frames) {
    // Only this thread stores `written`, so a relaxed load is enough; `ready` is acquired so every
    // chunk it counts is seen allocated.
    std::int64_t at = written.load(std::memory_order_relaxed);
    const int available = ready.load(std::memory_order_acquire);
    int done = 0;
    while (done < frames) {
        const auto chunk = static_cast<int>(at / ChunkFrames);
        // The rest of the block is counted as dropped; `written` stops where room ran out.
        if (chunk >= available) {
            dropped.fetch_add(frames - done, std::memory_order_relaxed);
            break;
        }
        const auto offset = static_cast<int>(at % ChunkFrames);
        // Stops at the chunk's end: 300 frames starting at frame 44000 copy 100 here and 200 into
        // the next chunk.
        const int n = std::min(frames - done, ChunkFrames - offset);
        std::memcpy(chunks[chunk] + 2 * offset, interleaved + 2 * done,
                    sizeof(std::int16_t) * 2 * static_cast<std::size_t>(n));
        done += n;
        at += n;
    }
    written.store(at, std::memory_order_release);
}

void CaptureBuffer::reserve() {
    const auto needed =
        std::min<std::int64_t>(MaxSeconds, frames() / ChunkFrames + 1 + SpareSeconds);
    int have = ready.load(std::memory_order_relaxed);
    while (have < needed) {
        if (chunks[have] == nullptr)
            chunks[have] = new std::int16_t[2 * static_cast<std::size_t>(ChunkFrames)];
        ready.store(++have, std::memory_order_release);
    }
}

void CaptureBuffer::clear() {
    written.store(0, std::memory_order_release);
    dropped.store(0, std::memory_order_relaxed);
    const int keep = std::min(ready.load(std::memory_order_relaxed), SpareSeconds + 1);
    for (int i = keep; i < MaxSeconds && chunks[i] != nullptr; ++i) {
        delete[] chunks[i];
        chunks[i] = nullptr;
    }
    ready.store(keep, std::memory_order_release);
}

std::vector<std::int16_t> CaptureBuffer::samples() const {
    const std::int64_t n = frames();
    std::vector<std::int16_t> out(2 * static_cast<std::size_t>(n));
    for (std::int64_t at = 0; at < n;) {
        const auto chunk = static_cast<std::size_t>(at / ChunkFrames);
        const std::int64_t count = std::min<std::int64_t>(n - at, ChunkFrames);
        std::memcpy(out.data() + 2 * at, chunks[chunk],
                    sizeof(std::int16_t) * 2 * static_cast<std::size_t>(count));
        at += count;
    }
    return out;
}

} // namespace steploom
