// A small value handed from one writer thread to readers on other threads without a lock: the
// writer (a JACK process thread) stores a whole new copy each time, a reader takes a consistent
// copy or, when the writer is busy with it at that very moment, keeps the one it had. The value
// lies in atomic words, so neither side ever waits, allocates or races.
// One writer at a time; any number of readers.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace steploom {

template <typename T> class SeqlockSnapshot {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    SeqlockSnapshot() { store(T{}); }

    // The writer's thread.
    void store(const T& value) {
        std::array<std::uint64_t, WordCount> raw{};
        std::memcpy(raw.data(), &value, sizeof(T));
        // Sequentially consistent throughout (no fences, which ThreadSanitizer cannot follow):
        // a reader that sees any new word also sees the odd count stored before it.
        const std::uint32_t s = seq.load(std::memory_order_relaxed);
        seq.store(s + 1, std::memory_order_seq_cst);
        for (std::size_t i = 0; i < WordCount; ++i)
            words[i].store(raw[i], std::memory_order_seq_cst);
        seq.store(s + 2, std::memory_order_seq_cst);
    }

    // Any thread: true with a consistent copy in `out`; false (and `out` unchanged) when the
    // writer was storing during every try.
    bool load(T& out) const {
        for (int tries = 0; tries < 8; ++tries) {
            const std::uint32_t s1 = seq.load(std::memory_order_seq_cst);
            if (s1 & 1u) continue;
            std::array<std::uint64_t, WordCount> raw{};
            for (std::size_t i = 0; i < WordCount; ++i)
                raw[i] = words[i].load(std::memory_order_seq_cst);
            if (seq.load(std::memory_order_seq_cst) != s1) continue;
            std::memcpy(static_cast<void*>(&out), raw.data(), sizeof(T));
            return true;
        }
        return false;
    }

private:
    static constexpr std::size_t WordCount = (sizeof(T) + 7) / 8;
    std::atomic<std::uint32_t> seq{0};
    std::array<std::atomic<std::uint64_t>, WordCount> words{};
};

} // namespace steploom
