// The program's sound: the built-in General MIDI synth, the eight wave-slot sample voices and
// the mix, rendered in stereo at the output's own rate (sampleRate(); 44100 Hz offline).
//
// Threads: the producer side (MIDI words through sendSynth() and a SynthMidiOut, the SoundBuffers commands and
// setters) may be called from any thread; it only writes lock-free queues and atomics.
// render() runs on the audio thread (the output's callback, or the offline renderer) and never
// allocates, locks or logs. load/release/loadSoundFont are UI-thread calls; a replaced sample
// is handed back to the UI thread for freeing.
//
// Music: besides the synth and the slots, the engine mixes up to MusicChannels music voices
// (background music, the microphone capture played back), handed over whole by setMusic() on
// the UI thread and started at the next buffer. With no music voice the mix is exactly what it
// would be without them.
//
// Timing: the engine counts the frames it renders from 0; an event stamped `when` (nanoseconds
// on that count, see SampleClock) belongs to frame frameAt(when, rate) = round(when x rate / 1e9).
// Synth words are applied at the nearest 64-frame block boundary (the synth's own block size;
// blocks lie on multiples of 64 frames); sample-voice commands on their exact frame. An event
// whose frame has already been rendered is applied at once. Events stamped alike keep the
// order they were sent in.
//
// The queue of timed events holds EventCapacity entries; a send to a full queue is dropped
// (counted in droppedEvents()). Destroy the engine only after its output has stopped.
#pragma once

#include "audio/MusicVoice.h"
#include "audio/SoundBuffers.h"

#include <memory>
#include <string>

namespace steploom {

class FluidSynthInstance;

// Receives the built-in synth's output MIDI channel by channel, frame-aligned with the mix it is
// part of (an export's stems). Called inside Mixer::render, on its thread: must not allocate,
// lock or log.
class SynthChannelTap {
public:
    virtual ~SynthChannelTap() = default;
    // The next `frames` frames: channels[2c] and channels[2c + 1] are MIDI channel c's left and
    // right output (dry, reverb and chorus); nullptr when the synth is silent for them.
    virtual void synthChannels(const float* const* channels, int frames) = 0;
};

class Mixer final : public SoundBuffers {
public:
    // The rate of offline renders and of an engine no output has set another rate on.
    static constexpr int SampleRate = 44100;
    static constexpr int SupportedRates[] = {44100, 48000, 88200, 96000};
    static constexpr int BlockFrames = 64;
    static constexpr int SpanBlocks = 64; // synth blocks rendered in one call at most
    static constexpr int SpanFrames = SpanBlocks * BlockFrames;
    static constexpr int EventCapacity = 8192;

    Mixer();
    ~Mixer() override;
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // Frames a second of everything the engine renders (any thread).
    int sampleRate() const;
    // UI thread, before anything is rendered: renders at `rate` (one of SupportedRates) from
    // now on; a synth already loaded, or being loaded, is built again at that rate (in the
    // background, as loadSoundFontInBackground). False for an unsupported rate, and for another
    // rate once the engine has rendered.
    bool setSampleRate(int rate);

    // Loads the SoundFont of the built-in synth (UI thread, before the output starts or while
    // it runs). The synth is built here and handed to the audio thread whole, so a change while
    // playing cuts the sounding notes and starts the channels afresh (programs 0). On failure
    // the current synth stays. Without a SoundFont MIDI words are dropped and hasSynth() is
    // false.
    bool loadSoundFont(const std::string& path);
    // The same on a loader thread of its own, so the window can appear meanwhile (UI thread).
    // Until the synth is ready, note-ons sent to it are dropped (a note struck then must not
    // sound late) and other words wait in the event queue; the sample clock holds its timer
    // events meanwhile (see SampleClock), so playback starts when the synth can sound.
    // hasSynth() is true from the start of the load. A failed load leaves no synth.
    void loadSoundFontInBackground(const std::string& path);
    // UI thread, before loadSoundFontInBackground: the loader waits this long before it reads
    // the file, so tests (and STEPLOOM_SOUNDFONT_DELAY_MS in the program) can see what happens
    // while a slow disk keeps the SoundFont loading.
    void delayBackgroundLoad(int milliseconds);
    // Waits for a background load to end; true when a synth is loaded (UI thread).
    bool waitForSoundFont();
    // True while a background load runs (any thread).
    bool soundFontLoading() const;
    bool hasSynth() const;
    // Any thread: a MIDI word / a reset for the built-in synth, stamped `when`.
    void sendSynth(std::uint32_t word, Nanos when);
    void resetSynth(Nanos when);

    // SoundBuffers
    bool load(int slot, const PcmSound& sound) override;
    void release(int slot) override;
    bool hasBuffer(int slot) const override;
    void stop(int slot, Nanos when) override;
    void rewind(int slot, Nanos when) override;
    void play(int slot, Nanos when) override;
    void setVolume(int slot, int hundredthsDb) override;
    void setFrequency(int slot, int hz) override;

    // Music channels: the background music file and the capture played back.
    static constexpr int MusicBackground = 0;
    static constexpr int MusicCapture = 1;
    static constexpr int MusicChannels = 2;
    // UI thread: plays `voice` on `channel` from the next buffer on, replacing (and so stopping)
    // the one there; nullptr stops the channel. The old voice is freed on the UI thread.
    void setMusic(int channel, std::unique_ptr<MusicVoice> voice);
    // Any thread: whether the channel has a voice that has not finished yet.
    bool musicPlaying(int channel) const;
    // Any thread: the music volume in hundredths of a decibel (for the MIDI-file synth).
    void setMusicVolume(int hundredthsDb);
    int musicVolume() const;

    // Audio thread: renders the next `frames` interleaved stereo float frames (limited to
    // -1..1). Normally called by SampleClock::process(), which fires the timer events first.
    void render(float* interleavedStereo, int frames);

    // UI thread, before anything is rendered: whether render() ends with the limiter (the
    // default). An offline render that sums several engines (one per part of the song) turns
    // it off in each and limits the sum instead, so the sum is what one engine would render.
    void setLimited(bool on);

    // Offline renders, on the render thread, before anything is rendered: hands the synth's
    // channels to `tap` as they are rendered (nullptr: no more). Only a synth made with channel
    // outputs (FluidSynthInstance::OfflineScope) has them; with another the tap hears silence.
    void setSynthChannelTap(SynthChannelTap* tap);

    // Audio thread, before render(): takes a synth the loader has finished; true once the synth
    // can sound (or when no SoundFont is being read, so nothing is awaited).
    bool synthReady();

    // Frames rendered so far (audio thread, or any thread once the output has stopped).
    std::int64_t renderedFrames() const;
    // Timed events refused because the queue was full.
    std::uint64_t droppedEvents() const;
    // UI thread: frees the samples and synths the audio thread has handed back. load, release
    // and loadSoundFont do this too.
    void collectReleased();

    struct Impl;

private:
    // Builds the synth on the loader thread; `previous` (a synth of the same SoundFont at
    // another rate) is freed once the new one is built.
    void startLoader(const std::string& path, std::unique_ptr<FluidSynthInstance> previous = {});

    std::unique_ptr<Impl> impl;
};

} // namespace steploom
