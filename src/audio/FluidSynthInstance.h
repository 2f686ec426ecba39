// One FluidSynth synthesizer with its settings and SoundFont, at the engine's rate (44100 Hz
// offline, the output's own rate live), reverb and chorus on,
// no internal locking (every call after creation comes from the audio thread).
//
// Threads: create() on any thread but the audio thread (the UI thread, the SoundFont loader, an
// export's render thread; creations run one at a time), the destructor while the instance is
// not in use by the audio thread; everything else on the audio thread (an offline render's
// thread is one). While a thread is marked as the audio
// thread (AudioThreadScope), FluidSynth's messages are dropped there instead of printed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct _fluid_hashtable_t;
struct _fluid_synth_t;

namespace steploom {

class FluidSynthInstance {
public:
    // Master gain of the built-in synth: a pattern with all 16 kit and synth tracks set on
    // every step at tempo 240 peaks near 0.95 with FluidR3_GM and 0.46 with TimGM6mb.
    static constexpr double Gain = 0.35;

    // nullptr when the SoundFont cannot be loaded. `sampleRate` is the frames a second it
    // renders.
    static std::unique_ptr<FluidSynthInstance> create(const std::string& soundFontPath,
                                                      int sampleRate);
    ~FluidSynthInstance();
    FluidSynthInstance(const FluidSynthInstance&) = delete;
    FluidSynthInstance& operator=(const FluidSynthInstance&) = delete;

    // Plays one MIDI short message word (status in bits 0-7).
    void apply(std::uint32_t word);
    // All notes off and all sound off on the 16 channels.
    void reset();
    // Renders frames (any count) of dry+effects stereo into two arrays (overwriting them).
    void renderInto(float* left, float* right, int frames);

    // Channel outputs (see OfflineScope): each MIDI channel renders into a stereo pair of its
    // own, with reverb and chorus units of its own (the effects are linear, so the 16 pairs sum
    // to what one pair with one reverb and one chorus would carry, within float rounding: below
    // -120 dBFS with FluidR3_GM). renderInto then writes their sum.
    static constexpr int Channels = 16;
    static constexpr int ChannelFrames = 4096; // the most frames the channel outputs hold
    bool hasChannelOutputs() const { return !channelBuffers.empty(); }
    // After a renderInto of at most ChannelFrames frames: channel c's left and right output of
    // those frames.
    const float* channelLeft(int c) const { return &channelBuffers[(2 * c) * ChannelFrames]; }
    const float* channelRight(int c) const { return &channelBuffers[(2 * c + 1) * ChannelFrames]; }

    // While one lives, the synths created on its thread render their voices on `cores` threads
    // (FluidSynth's own parallel voice rendering: the same samples as on one thread), and with
    // `channelOutputs` each MIDI channel on outputs of its own (the stems of an export). For
    // offline renders, whose caller waits for them; a live synth keeps one core and one output.
    class OfflineScope {
    public:
        OfflineScope(int cores, bool channelOutputs);
        ~OfflineScope();
        OfflineScope(const OfflineScope&) = delete;
        OfflineScope& operator=(const OfflineScope&) = delete;

    private:
        int savedCores;
        bool savedChannels;
    };

    // Marks the calling thread as the audio thread for its lifetime.
    class AudioThreadScope {
    public:
        AudioThreadScope();
        ~AudioThreadScope();
        AudioThreadScope(const AudioThreadScope&) = delete;
        AudioThreadScope& operator=(const AudioThreadScope&) = delete;

    private:
        bool saved;
    };

private:
    FluidSynthInstance() = default;
    _fluid_hashtable_t* settings = nullptr;
    _fluid_synth_t* synth = nullptr;
    std::vector<float> channelBuffers; // 2 * Channels buffers of ChannelFrames, when split
};

} // namespace steploom
