// The engine variables shared by the players, the editors and the file code. Every value the
// audio thread (the sequencers' ticks) reads or writes is an atomic; the UI thread writes the
// rest.
#pragma once

#include "platform/TimerService.h"

#include <atomic>
#include <cstdint>

namespace steploom {

struct EngineVars {
    std::atomic<std::int16_t> PatternStartRow{0};
    std::atomic<std::int16_t> PatternLastStep{15}; // 15 (4/4), 11 (3/4), 7 (2/4)
    std::atomic<std::int16_t> PatternEndRow{15};   // PatternStartRow + PatternLastStep
    std::atomic<std::int16_t> PlayRow{0};
    std::atomic<std::int16_t> RangePattern{0};
    std::atomic<std::int16_t> PlayOnce{0}; // -1 / 0
    std::atomic<float> StepMilliseconds{125.0f};
    std::atomic<float> ArmedMilliseconds{125.0f};
    std::atomic<TimerId> StepTimerId{0};
    // True from a sequencer's start to its Stop: a tick that finds it false (a Stop whose kill
    // has not reached the clock yet) ends its own event instead of playing.
    std::atomic<bool> StepTimerLive{false};
    // The single pass has ended: the cursor rests and later ticks play nothing until Stop.
    std::atomic<bool> PassEnded{false};
    int TimerResolution = 1;
    int MidiOutCount = 0;

    // Song player cursor.
    std::atomic<std::int16_t> SongRow{0};
    std::atomic<std::int16_t> SongPatternStart{0};
    std::atomic<std::int16_t> SongPatternEnd{0};
    std::atomic<std::int16_t> SongPosition{0};
    std::atomic<std::int16_t> SongLoopStart{0};
    std::atomic<std::int16_t> LoopSong{-1};
    std::atomic<std::int32_t> SongPassCount{0};

    std::atomic<std::int16_t> Modified{0};

    // Controls of the main window that the sequencer reads on its thread.
    std::atomic<std::int16_t> Tempo{120};           // VsbTempo, 40..240
    std::atomic<std::int16_t> DisplayedPattern{0};  // VsbPtrnNo, 0..99
    std::atomic<std::int16_t> PlayRangeLength{1};   // VsbPatterns, 1..100
    std::atomic<std::int16_t> RangeFirst{1};        // first pattern number of lblPatterns
    std::atomic<std::int16_t> RangeLast{1};         // last pattern number of lblPatterns
    std::atomic<bool> WriteSynth{false};            // ChkWrite
    std::atomic<bool> CursorFollowBeats{false};     // "Cursor Follow Beats" checked
    std::atomic<bool> PianoOpen{false};             // chkTonnika
};

} // namespace steploom
