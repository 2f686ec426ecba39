// One project's engine: the pattern store, the track settings, the engine variables, the open
// MIDI output, the release scheduler and the transport, bound to a timer service and the
// sound buffers. The program has one; tests make as many as they like.
// UI-thread object; the audio thread reaches it only through the sequencers' ticks and the
// release events. Destroy it only after the clock has stopped being driven, or with the clock
// still running: its destructor cancels every timer event it owns either way.
#pragma once

#include "engine/EngineListener.h"
#include "engine/EngineMailbox.h"
#include "engine/PlayheadLog.h"
#include "engine/EngineVars.h"
#include "engine/GridFollower.h"
#include "engine/PatternStore.h"
#include "engine/StepTimer.h"
#include "engine/TrackMixer.h"
#include "engine/Transport.h"
#include "engine/cTimer.h"
#include "midi/JackTimebaseMaster.h"
#include "midi/MidiOutHandle.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace steploom {

class Engine {
public:
    Engine(TimerService& timers, SoundBuffers& buffers);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    TimerService& timers;
    SoundBuffers& buffers;

private:
    std::unique_ptr<PatternStore> storage;

public:
    PatternStore& store;
    EngineVars vars;
    // The sequencers' step timer, on vars.StepTimerId and vars.StepTimerLive: the pattern
    // sequencer and the song player take turns with it.
    StepTimer stepTimer;
    MidiOutHandle MidiOut;
    TrackMixer mixer;
    cTimer releases;
    Transport transport;
    EngineMailbox mailbox;
    // The pattern sequencer's last steps, for the window's playhead.
    PlayheadLog playhead;
    // The outside beat grid the sequencers follow, when one is chosen (follow()).
    GridFollower grid;
    // What the program publishes as JACK timebase master: the tempo, the beats of a bar, and
    // each played step, counted from the start of the pattern or song (PlayStepRow, on the
    // clock thread; reset by the UI thread only while nothing plays).
    TimebaseFeed timebase;
    std::atomic<std::int64_t> timebaseSteps{0};

    void setListener(EngineListener* l);
    // UI thread: carries out the sequencers' requests posted since the last call.
    void drainMailbox();
    EngineListener& listener() { return *currentListener; }

    // Sends a word now (or at the running timer event's deadline).
    void sendMidi(std::uint32_t word) { MidiOut.send(word, timers.stamp()); }
    void markModified() { vars.Modified.store(-1); }
    bool modified() const { return vars.Modified.load() != 0; }

    // The core of RefreshPattern: PatternStartRow/PatternEndRow follow the pattern; the play
    // range is recomputed unless the sequencer moved on within a range.
    void showPattern(int pattern, bool recomputeRange = true);
    // The displayed pattern control (VsbPtrnNo): false when out of 0..99.
    bool setDisplayedPattern(int pattern);
    int displayedPattern() const { return vars.DisplayedPattern.load(); }
    // The beat-length option: 15 (4/4), 11 (3/4) or 7 (2/4).
    void setPatternLastStep(int lastStep);

private:
    EngineListener defaultListener;
    EngineListener* currentListener = &defaultListener;
};

} // namespace steploom
