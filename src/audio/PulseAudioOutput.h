// The sound through a PulseAudio server (PipeWire's pulse server included), on libpulse's
// asynchronous API: a threaded main loop whose write callback renders straight into the
// server's buffer (pa_stream_begin_write) from SampleClock::process().
//
// Buffering is explicit: a total latency of four buffers, at least 80 ms (PULSE_LATENCY_MSEC,
// when set, wins), which the server splits between the sink and the stream; it asks for more a
// buffer at a time and starts, without prebuffering, once the first write has filled it. (With 40
// ms a null sink that takes 14 ms at a time ran the stream dry several times in 8 s on a busy
// machine.) Without prebuffering the server never stops the stream on an underflow: it plays
// silence for the missing time and drops what comes late, so the timeline stays on the server's
// clock and every later hit stays on the grid. Each underflow the server reports (its underflow
// callback), and each write callback that comes later than the buffered sound allows, counts as an
// underrun.
//
// The rate is the default sink's while the clock has never run (when the engine can play at
// it), else the clock's; the server converts when the sink runs at another rate. The output
// fails when the server goes away, the stream is killed, or the server stops asking for sound
// for two seconds.
// start/stop on the UI thread. The write and underflow callbacks run on the main loop's
// thread: they never allocate (libpulse hands the buffer), take no lock beyond the one libpulse
// holds there, and never log.
#pragma once

#include "audio/AudioOutput.h"
#include "audio/DeviceTiming.h"

#include <atomic>
#include <cstdint>
#include <string>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
struct pa_sink_info;

namespace steploom {

class PulseAudioOutput final : public AudioOutput {
public:
    explicit PulseAudioOutput(int bufferFrames = DefaultBufferFrames);
    ~PulseAudioOutput() override;

    int deviceCount() override { return 1; }
    bool start(SampleClock& clock) override;
    void stop() override;
    bool failed() const override;
    std::string failure() const override { return reason; }
    std::string kind() const override { return "pulse"; }
    int sampleRate() const override { return rate; }
    int latencyFrames() const override { return latency; }
    Nanos longestWait() const override { return longestGap.load(std::memory_order_relaxed); }
    std::unique_ptr<AudioOutput> reopened() const override;

    // Underflows the server has reported since start (any thread).
    std::uint64_t serverUnderflows() const { return underflows.load(std::memory_order_relaxed); }

    static constexpr int TargetMs = 80;
    // The latency the server is asked for with `bufferFrames` at `rate`: four buffers, at
    // least TargetMs.
    static int targetFrames(int bufferFrames, int rate);

private:
    static void onContextState(pa_context* context, void* self);
    static void onStreamState(pa_stream* stream, void* self);
    static void onWrite(pa_stream* stream, std::size_t bytes, void* self);
    static void onUnderflow(pa_stream* stream, void* self);
    static void onSinkInfo(pa_context* context, const pa_sink_info* info, int eol, void* self);
    void write(std::size_t bytes);
    bool fail(std::string why);
    void teardown();

    const int bufferFrames;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    SampleClock* clock = nullptr;
    int rate = 0;
    int sinkRate = 0;
    int latency = 0;
    std::int64_t startFrame = 0;
    std::string reason;
    // Main loop thread only.
    LateCallbackMeter meter;
    bool underflowSinceWrite = false;
    bool realtimeAsked = false;
    Nanos heardAfter = 0;
    // Shared with the UI thread.
    std::atomic<bool> active{false};
    std::atomic<bool> broken{false};
    std::atomic<bool> firstWritten{false}; // the stream is uncorked after its first write
    std::atomic<Nanos> lastWrite{0};
    std::atomic<std::uint64_t> underflows{0};
    std::atomic<Nanos> longestGap{0};
};

} // namespace steploom
