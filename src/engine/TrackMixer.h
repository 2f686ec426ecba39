// The per-track sound settings (the main window's track scroll bars and mute boxes).
//
// A setter owns the whole effect of a change: it refuses a value outside the range (returns
// false and changes nothing, as a scroll bar would), does nothing for an unchanged value, and
// otherwise rewrites the track's cells in all 1600 rows, sends the program change, sets the
// sound buffer's volume or frequency, marks the project Modified (not for mutes) and tells the
// listener. UI thread; the mute flags and programs are read by the timer thread.
#pragma once

#include "engine/EngineListener.h"
#include "engine/EngineVars.h"
#include "engine/PatternStore.h"
#include "midi/MidiOutHandle.h"
#include "audio/SoundBuffers.h"

#include <array>
#include <atomic>
#include <cassert>
#include <string>

namespace steploom {

class TrackMixer {
public:
    static constexpr int KitInstrumentMin = 35, KitInstrumentMax = 81;
    static constexpr int VolumeMax = 127;
    static constexpr int WaveVolumeMax = 100;
    static constexpr int FrequencyMin = 100, FrequencyMax = 4800; // units of 10 Hz
    static constexpr std::array<int, Tracks> DefaultKitInstruments{36, 37, 38, 42, 46, 54, 56, 69};
    static constexpr std::array<int, Tracks> DefaultSynthPrograms{0, 17, 34, 39, 51, 81, 89, 91};
    static constexpr int DefaultVolume = 100;
    static constexpr int DefaultFrequency = 2205;

    TrackMixer(PatternStore& store, MidiOutHandle& midi, SoundBuffers& buffers,
               TimerService& timers, EngineVar<std::int16_t>& modified);

    void setListener(EngineListener* l) { listener = l; }

    // Tracks 0..7. The getters need a valid track (a caller with a track from elsewhere checks
    // first); the setters refuse a bad one.
    static bool validTrack(int t) { return t >= 0 && t < Tracks; }

    int kitInstrument(int t) const { return kitInst[idx(t)]; }
    int kitVolume(int t) const { return kitVol[idx(t)]; }
    int synthProgram(int t) const { return synthProg[idx(t)].load(std::memory_order_relaxed); }
    int synthVolume(int t) const { return synthVol[idx(t)]; }
    int waveVolume(int t) const { return waveVol[idx(t)]; }
    int waveFrequency(int t) const { return waveFreq[idx(t)]; }

    bool setKitInstrument(int t, int instrument);
    bool setKitVolume(int t, int volume);
    bool setSynthProgram(int t, int program);
    bool setSynthVolume(int t, int volume);
    bool setWaveVolume(int t, int volume);
    bool setWaveFrequency(int t, int frequency);
    bool setMute(MuteKind kind, int t, bool on);

    bool muted(MuteKind kind, int t) const;
    // Mute flag word as the sequencer reads it: -1 muted, 0 audible.
    std::int16_t muteFlag(MuteKind kind, int t) const;

    // Whether the wave track's volume/frequency controls and delete button are enabled
    // (a sample is loaded).
    bool waveControlsEnabled(int t) const { return waveEnabled[idx(t)]; }
    void setWaveControlsEnabled(int t, bool on);

    // New: every setting back to its default through the setters (so cells are rewritten and
    // program changes sent where a value changes), mutes off.
    void resetDefaults();

    // Label texts.
    static std::string VolumeLabel(int v);        // "100", "090"
    static std::string FrequencyLabel(int f);     // f x 10 Hz: "22050 Hz"
    static std::string WaveVolumeLabel(int v);    // "100", "85"

private:
    // The getters' index: a bad track is a caller's fault, caught in debug builds.
    static int idx(int t) {
        assert(validTrack(t));
        return t;
    }
    void rewriteKitTrack(int t);
    void changed(bool markModified);

    PatternStore& store;
    MidiOutHandle& midi;
    SoundBuffers& buffers;
    TimerService& timers;
    EngineVar<std::int16_t>& modified;
    EngineListener* listener = nullptr;

    std::array<int, Tracks> kitInst = DefaultKitInstruments;
    std::array<int, Tracks> kitVol{100, 100, 100, 100, 100, 100, 100, 100};
    std::array<std::atomic<int>, Tracks> synthProg{};
    std::array<int, Tracks> synthVol{100, 100, 100, 100, 100, 100, 100, 100};
    std::array<int, Tracks> waveVol{100, 100, 100, 100, 100, 100, 100, 100};
    std::array<int, Tracks> waveFreq{2205, 2205, 2205, 2205, 2205, 2205, 2205, 2205};
    std::array<bool, Tracks> waveEnabled{};
    std::array<std::atomic<std::int16_t>, Tracks> kitMute{};
    std::array<std::atomic<std::int16_t>, Tracks> synthMute{};
    std::array<std::atomic<std::int16_t>, Tracks> waveMute{};
};

} // namespace steploom
