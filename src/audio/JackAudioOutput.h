// The sound through a running JACK server (never starts one), as a JACK client of its own:
// two output ports connected to the first two physical playback ports, the server's rate and
// period. JACK's process callback drives the SampleClock, and the program's timeline follows
// the server's frame time: the clock's frame stays the server's frame minus the frame at which
// the output started, so after an xrun (cycles the server ran without the program) the clock
// is moved on by the skipped frames, which are rendered and discarded, and the grid stays
// where the server's frame counter says. The server's 32-bit frame counter is unwrapped to 64
// bits, so a server up for more than a day changes nothing.
// A cycle the server ran without the program, or an xrun the server reports, counts as an
// underrun. A server that shuts the client down (jack_on_shutdown) or stops calling it for two
// seconds marks the output failed.
// start/stop on the UI thread; the clock runs on JACK's process thread, whose callback never
// allocates, locks or logs.
#pragma once

#include "audio/AudioOutput.h"
#include "audio/DeviceTiming.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct _jack_client;
struct _jack_port;

namespace steploom {

// Work that JACK's process thread does for another part of the program at the start of every
// cycle of the sound output, before the clock renders (the JACK transport's reading). Runs on
// JACK's process thread: never allocates, locks, logs or waits.
class JackCycleHook {
public:
    virtual void jackCycle(_jack_client* client, std::uint32_t frames) = 0;

protected:
    ~JackCycleHook() = default;
};

class JackAudioOutput final : public AudioOutput {
public:
    // The longest period the output renders in one piece (longer ones are rendered in parts).
    static constexpr int MaxFrames = 8192;
    // Frames a cycle renders and discards to catch up after an xrun; the rest in later cycles.
    static constexpr int CatchUpFramesPerCycle = 4 * MaxFrames;

    JackAudioOutput() = default;
    ~JackAudioOutput() override;

    int deviceCount() override { return 1; }
    bool start(SampleClock& clock) override;
    void stop() override;
    bool failed() const override;
    std::string failure() const override { return reason; }
    std::string kind() const override { return "jack"; }
    int sampleRate() const override { return rate; }
    int latencyFrames() const override { return latency.load(std::memory_order_relaxed); }
    // JACK's thread, when the server recomputes latencies (a connection made or changed), and
    // once after connecting: the playback latency of our ports, from a cycle's start to the
    // speakers.
    void measureLatency();
    std::unique_ptr<AudioOutput> reopened() const override;

    // UI thread: the JACK client while the output runs (nullptr otherwise), for the parts that
    // act as this client (the timebase master); they let go of it before stop().
    _jack_client* jackClient() const { return client; }
    // UI thread: `hook` runs at the start of every cycle from the next one on; false when
    // another hook is set. clearCycleHook() returns once the process thread no longer runs it.
    bool setCycleHook(JackCycleHook* hook);
    void clearCycleHook();

private:
    static int onProcess(std::uint32_t frames, void* self);
    static void onShutdown(void* self);
    static int onXrun(void* self);
    void process(std::uint32_t frames);
    void render(float* left, float* right, int frames);
    bool fail(std::string why);

    _jack_client* client = nullptr;
    _jack_port* ports[2] = {nullptr, nullptr};
    SampleClock* clock = nullptr;
    int rate = 0;
    // Read by the process callback; the server's latency pass may change it at any time
    // (right after connecting it may still lack the device's part).
    std::atomic<int> latency{0};
    std::string reason;
    // Process thread only.
    std::vector<float> mix;
    FrameCounter64 serverFrames;
    std::int64_t clockMinusServer = 0;
    bool firstCycle = true;
    std::uint64_t xrunsSeen = 0;
    // Shared with the UI thread and JACK's notification thread.
    std::atomic<bool> shutDown{false};
    std::atomic<bool> active{false};
    std::atomic<std::uint64_t> xruns{0};
    std::atomic<Nanos> lastCycle{0};
    std::atomic<JackCycleHook*> cycleHook{nullptr};
    std::atomic<bool> inCycleHook{false}; // the process thread may be running the hook it read
};

} // namespace steploom
