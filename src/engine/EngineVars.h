// The engine variables shared by the players, the editors and the file code. Every value the
// audio thread (the sequencers' ticks) reads or writes is an EngineVar, whose type fixes the
// memory order of each load and store; the UI thread writes the rest.
#pragma once

#include "audio/TimerService.h"

#include <atomic>
#include <cstdint>
#include <type_traits>

namespace steploom {

// One shared engine variable. Every operation uses the order the variable was declared with,
// so callers never choose one. Relaxed suits a value read on its own; the step timer's id and
// its live flag are sequentially consistent, because a tick reads both and Stop writes both
// (see StepTimer).
template <class T, std::memory_order Order = std::memory_order_relaxed>
class EngineVar {
public:
    constexpr EngineVar(T initial) noexcept : value(initial) {}
    EngineVar(const EngineVar&) = delete;
    EngineVar& operator=(const EngineVar&) = delete;

    T load() const noexcept { return value.load(Order); }
    void store(T v) noexcept { value.store(v, Order); }
    T exchange(T v) noexcept { return value.exchange(v, Order); }
    bool compare_exchange_strong(T& expected, T desired) noexcept {
        return value.compare_exchange_strong(expected, desired, Order);
    }
    T fetch_add(T delta) noexcept
        requires std::is_integral_v<T>
    {
        return value.fetch_add(delta, Order);
    }

private:
    std::atomic<T> value;
};

template <class T>
using SequencedVar = EngineVar<T, std::memory_order_seq_cst>;

struct EngineVars {
    EngineVar<std::int16_t> PatternStartRow{0};
    EngineVar<std::int16_t> PatternLastStep{15}; // 15 (4/4), 11 (3/4), 7 (2/4)
    EngineVar<std::int16_t> PatternEndRow{15};   // PatternStartRow + PatternLastStep
    EngineVar<std::int16_t> PlayRow{0};
    EngineVar<std::int16_t> RangePattern{0};
    EngineVar<std::int16_t> PlayOnce{0}; // -1 / 0
    EngineVar<float> StepMilliseconds{125.0f};
    EngineVar<float> ArmedMilliseconds{125.0f};
    // The sequencers' step timer (Engine::stepTimer): the id of the event that drives the steps.
    SequencedVar<TimerId> StepTimerId{0};
    // True from a sequencer's start to its Stop: a tick that finds it false (a Stop whose kill
    // has not reached the clock yet) ends its own event instead of playing.
    SequencedVar<bool> StepTimerLive{false};
    // The single pass has ended: the cursor rests and later ticks play nothing until Stop.
    EngineVar<bool> PassEnded{false};
    int TimerResolution = 1;
    int MidiOutCount = 0;

    // Song player cursor.
    EngineVar<std::int16_t> SongRow{0};
    EngineVar<std::int16_t> SongPatternStart{0};
    EngineVar<std::int16_t> SongPatternEnd{0};
    EngineVar<std::int16_t> SongPosition{0};
    EngineVar<std::int16_t> SongLoopStart{0};
    EngineVar<std::int16_t> LoopSong{-1};
    EngineVar<std::int32_t> SongPassCount{0};

    EngineVar<std::int16_t> Modified{0};

    // Controls of the main window that the sequencer reads on its thread.
    EngineVar<std::int16_t> Tempo{120};           // VsbTempo, 40..240
    EngineVar<std::int16_t> DisplayedPattern{0};  // VsbPtrnNo, 0..99
    EngineVar<std::int16_t> PlayRangeLength{1};   // VsbPatterns, 1..100
    EngineVar<std::int16_t> RangeFirst{1};        // first pattern number of lblPatterns
    EngineVar<std::int16_t> RangeLast{1};         // last pattern number of lblPatterns
    EngineVar<bool> WriteSynth{false};            // ChkWrite
    EngineVar<bool> CursorFollowBeats{false};     // "Cursor Follow Beats" checked
    EngineVar<bool> PianoOpen{false};             // chkTonnika
};

} // namespace steploom
