// Where the mix goes: a sound card through a sound server (RtAudio: JACK, PulseAudio, ALSA),
// nowhere (NullAudioOutput) or a WAV file (WavFileAudioOutput). Each output runs its own audio
// thread that drives a SampleClock: it calls SampleClock::process() for every buffer, so the
// output's frame counter is the program's clock. The null and WAV outputs pace themselves in
// real time like a sound card.
// UI thread only (the clock is driven on the output's thread).
#pragma once

#include "platform/TimerService.h"

#include <memory>
#include <string>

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
    // What plays the sound, for messages and --verbose: "jack", "pulse", "alsa", "null", "wav".
    virtual std::string kind() const = 0;
    // The frames a second the device plays. start() opens the device at its own rate and,
    // when the clock has never run, sets the clock to it first (SampleClock::setSampleRate);
    // a clock that has already run keeps its rate, and a device that cannot play at it (a
    // JACK server at another rate) does not start.
    virtual int sampleRate() const = 0;
    // Frames between a buffer's start and the moment it is heard (buffer plus device).
    virtual int latencyFrames() const = 0;
};

// The --audio option: "auto" (JACK when a server runs, else PulseAudio, else ALSA), "jack",
// "pulse", "alsa" or "alsa:DEVICE", "null", or "wav:FILE"; bufferFrames is --buffer.
// Returns nullptr for an unknown choice or an empty file name.
std::unique_ptr<AudioOutput> makeAudioOutput(const std::string& choice,
                                             int bufferFrames = AudioOutput::DefaultBufferFrames);

} // namespace steploom
