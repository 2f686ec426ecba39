// Where the mix goes: a sound card (RtAudio), nowhere (NullAudioOutput) or a WAV file
// (WavFileAudioOutput). Each output runs its own audio thread that calls AudioEngine::render()
// at 44100 Hz stereo with the buffer's start time on the monotonic clock (the timer service's
// clock); the null and WAV outputs pace themselves in real time like a sound card.
// UI thread only.
#pragma once

#include "platform/TimerService.h"

#include <memory>
#include <string>

namespace steploom {

class AudioEngine;

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // waveOutGetNumDevs: 0 when there is no device to play on.
    virtual int deviceCount() = 0;
    // Opens the device and starts calling engine.render(); false on failure.
    virtual bool start(AudioEngine& engine) = 0;
    virtual void stop() = 0;
    // Latency the engine should use between an event's stamp and its sound.
    virtual Nanos suggestedLatency() const = 0;
};

// "auto" (sound card), "null", or "wav:FILE". Returns nullptr for an unknown choice.
std::unique_ptr<AudioOutput> makeAudioOutput(const std::string& choice);

} // namespace steploom
