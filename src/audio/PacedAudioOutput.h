// An output without a sound card that still behaves like one: its own thread drives the clock
// with a buffer of bufferFrames every bufferFrames / (the clock's rate) s on the monotonic clock
// and hands each rendered buffer to consume(). Waking later than one buffer after its moment
// (a card would have run dry) counts as an underrun. The base of NullAudioOutput and
// WavFileAudioOutput, and the output the program falls back to when its sound device dies.
// start/stop on the UI thread; consume() runs on the output's thread.
#pragma once

#include "audio/AudioOutput.h"

#include <atomic>
#include <thread>
#include <vector>

namespace steploom {

class PacedAudioOutput : public AudioOutput {
public:
    explicit PacedAudioOutput(int bufferFrames = DefaultBufferFrames);
    ~PacedAudioOutput() override;
    int deviceCount() override { return 1; }
    bool start(SampleClock& clock) override;
    void stop() override;
    int latencyFrames() const override { return bufferFrames; }
    // The clock's own rate: a paced output plays whatever rate it is handed.
    int sampleRate() const override { return rate.load(std::memory_order_acquire); }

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
    void run(SampleClock* clock);

    const int bufferFrames;
    std::thread thread;
    SampleClock* driving = nullptr;
    std::atomic<bool> quit{false};
    std::atomic<int> rate{44100};
    std::vector<float> buffer;
};

} // namespace steploom
