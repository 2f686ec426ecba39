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
    // Opens the device, sets the engine's latency to suggestedLatency() and starts calling
    // engine.render(); false on failure (or when already started).
    virtual bool start(AudioEngine& engine) = 0;
    // Stops calling engine.render(); the engine may be destroyed afterwards.
    virtual void stop() = 0;
    // Latency the engine should use between an event's stamp and its sound.
    virtual Nanos suggestedLatency() const = 0;
};

// "auto" (sound card), "null", or "wav:FILE" (the --audio option). Returns nullptr for an
// unknown choice or an empty file name.
std::unique_ptr<AudioOutput> makeAudioOutput(const std::string& choice);

} // namespace steploom
