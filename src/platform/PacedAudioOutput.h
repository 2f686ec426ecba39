// An output without a sound card that still behaves like one: its own thread renders a
// buffer of BufferFrames every BufferFrames / 44100 s on the monotonic clock and hands it to
// consume(). The base of NullAudioOutput and WavFileAudioOutput.
// start/stop on the UI thread; consume() runs on the output's thread.
#pragma once

#include "platform/AudioOutput.h"

#include <atomic>
#include <thread>
#include <vector>

namespace steploom {

class PacedAudioOutput : public AudioOutput {
public:
    static constexpr int BufferFrames = 256;

    ~PacedAudioOutput() override;
    int deviceCount() override { return 1; }
    bool start(AudioEngine& engine) override;
    void stop() override;
    // One buffer, one 64-frame synth block and 4 ms for the thread's wake-up.
    Nanos suggestedLatency() const override;

protected:
    // Called on the UI thread by start() before the thread runs; false refuses to start.
    virtual bool prepare() { return true; }
    // The output thread's rendered buffer.
    virtual void consume(const float* interleavedStereo, int frames) = 0;
    // Called on the UI thread by stop() after the thread has ended.
    virtual void finished() {}
    // Derived classes call this from their destructor (the thread must end before they go).
    void stopThread();

private:
    void run(AudioEngine* engine);

    std::thread thread;
    std::atomic<bool> quit{false};
    std::vector<float> buffer;
};

} // namespace steploom
