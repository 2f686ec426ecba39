// Where the mix goes: a sound card through a sound server (JackAudioOutput, PulseAudioOutput,
// ALSA through RtAudioOutput), nowhere (NullAudioOutput) or a WAV file (WavFileAudioOutput). Each
// output runs its own audio thread that drives a SampleClock: it calls SampleClock::process() for
// every buffer, so the output's frame counter is the program's clock. The null and WAV outputs pace
// themselves in real time like a sound card. UI thread only (the clock is driven on the output's
// thread).
#pragma once

#include "audio/TimerService.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace steploom {

class SampleClock;

class AudioOutput {
public:
    static constexpr int DefaultBufferFrames = 256;

    virtual ~AudioOutput() = default;
    // waveOutGetNumDevs: 0 when there is no device to play on.
    virtual int deviceCount() = 0;
    // Opens the device and starts driving the clock; false on failure (or when started).
    virtual bool start(SampleClock& clock) = 0;
    // Stops driving the clock; the clock and its engine may be destroyed afterwards.
    virtual void stop() = 0;
    // True once a started device has stopped working (an error from the server, or no
    // buffer asked for in a second): the program hands the clock to another output.
    virtual bool failed() const { return false; }
    // Why the last start() failed, or why the started device stopped working, in a few words
    // for stderr and the start-up message ("no JACK server is running"); empty when nothing
    // went wrong or nothing is known.
    virtual std::string failure() const { return {}; }
    // A new, unstarted output of the same device kind, for trying the device again after it
    // has died; nullptr for outputs that cannot come back.
    virtual std::unique_ptr<AudioOutput> reopened() const { return nullptr; }
    // What plays the sound, for messages and --verbose: "jack", "pulse", "alsa", "null", "wav".
    virtual std::string kind() const = 0;
    // The frames a second the device plays. start() opens the device at its own rate and,
    // when the clock has never run, sets the clock to it first (SampleClock::setSampleRate);
    // a clock that has already run keeps its rate, and a device that cannot play at it (a
    // JACK server at another rate) does not start.
    virtual int sampleRate() const = 0;
    // Frames between a buffer's start and the moment it is heard (buffer plus device).
    virtual int latencyFrames() const = 0;
    // The longest time the device went without asking for sound since it started, for
    // --verbose: a wait longer than its buffer lasts is a gap. 0 when the device does not tell.
    virtual Nanos longestWait() const { return 0; }
};

// One device kind the program can try: its name ("jack") and how to make an unstarted output
// for it.
struct AudioOutputOpener {
    std::string kind;
    std::function<std::unique_ptr<AudioOutput>()> make;
};

// The device choice: start() tries each opener in turn and plays through the first whose
// output starts. Each one that fails prints one line on stderr saying what failed and why
// ("steploom: jack could not be opened (no JACK server is running); trying pulse"); when all
// fail, failure() holds every reason. Once started it behaves as the output it started, and
// reopened() makes a quiet one of that same device kind (a single opener also before a start).
class FallbackAudioOutput final : public AudioOutput {
public:
    // `tell`: whether failures are told on stderr (not for the quiet retries of a lost device).
    explicit FallbackAudioOutput(std::vector<AudioOutputOpener> openers, bool tell = true);
    ~FallbackAudioOutput() override;

    // The devices are looked for by start(), which says why each one fails.
    int deviceCount() override { return openers.empty() ? 0 : 1; }
    bool start(SampleClock& clock) override;
    void stop() override;
    bool failed() const override { return active && active->failed(); }
    std::string failure() const override;
    std::unique_ptr<AudioOutput> reopened() const override;
    // The kind playing; before a start, the only kind tried, or "none" for a choice of several.
    std::string kind() const override;
    int sampleRate() const override;
    int latencyFrames() const override { return active ? active->latencyFrames() : 0; }
    Nanos longestWait() const override { return active ? active->longestWait() : 0; }

    // The output playing (nullptr before a successful start).
    AudioOutput* playing() const { return active.get(); }

private:
    std::vector<AudioOutputOpener> openers;
    std::unique_ptr<AudioOutput> active;
    std::size_t activeIndex = 0;
    std::string reasons;
    bool tell = true;
};

// The output that plays behind `output`: the one a FallbackAudioOutput has opened, else
// `output` itself (nullptr for nullptr, and for a fallback that plays nothing). Parts that work
// in a particular device's own cycle (the JACK transport, the timebase master) look for it here.
AudioOutput* playingOutput(AudioOutput* output);

// The --audio option: "auto" (JACK when a server runs, else PulseAudio, else ALSA, each tried in
// turn), "jack", "pulse", "alsa" or "alsa:DEVICE", "null", or "wav:FILE"; bufferFrames is
// --buffer. The sound servers come wrapped in a FallbackAudioOutput (of one opener when forced).
// Returns nullptr for an unknown choice or an empty file name.
std::unique_ptr<AudioOutput> makeAudioOutput(const std::string& choice,
                                             int bufferFrames = AudioOutput::DefaultBufferFrames);

} // namespace steploom
