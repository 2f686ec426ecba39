#include "audio/PulseAudioOutput.h"

#include "system/RealtimeThread.h"
#include "audio/SampleClock.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace steploom {

namespace {
constexpr std::size_t FrameBytes = 2 * sizeof(float);
constexpr Nanos StallLimit = 2 * NanosPerSecond;

} // namespace

PulseAudioOutput::PulseAudioOutput(int bufferFrames)
    : bufferFrames(std::clamp(bufferFrames, 16, 8192)) {}

PulseAudioOutput::~PulseAudioOutput() {
    stop();
}

std::unique_ptr<AudioOutput> PulseAudioOutput::reopened() const {
    return std::make_unique<PulseAudioOutput>(bufferFrames);
}

int PulseAudioOutput::targetFrames(int bufferFrames, int rate) {
    return std::max(4 * bufferFrames, rate * TargetMs / 1000);
}

void PulseAudioOutput::onContextState(pa_context*, void* self) {
    auto* out = static_cast<PulseAudioOutput*>(self);
    pa_threaded_mainloop_signal(out->loop, 0);
}

void PulseAudioOutput::onStreamState(pa_stream*, void* self) {
    auto* out = static_cast<PulseAudioOutput*>(self);
    pa_threaded_mainloop_signal(out->loop, 0);
}

void PulseAudioOutput::onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* self) {
    auto* out = static_cast<PulseAudioOutput*>(self);
    if (eol == 0 && info != nullptr) out->sinkRate = static_cast<int>(info->sample_spec.rate);
    pa_threaded_mainloop_signal(out->loop, 0);
}

void PulseAudioOutput::onUnderflow(pa_stream*, void* self) {
    auto* out = static_cast<PulseAudioOutput*>(self);
    out->underflows.fetch_add(1, std::memory_order_relaxed);
    out->underflowSinceWrite = true;
    if (out->active.load(std::memory_order_acquire)) out->clock->countUnderrun();
}

void PulseAudioOutput::onWrite(pa_stream*, std::size_t bytes, void* self) {
    static_cast<PulseAudioOutput*>(self)->write(bytes);
}

void PulseAudioOutput::write(std::size_t bytes) {
    if (!active.load(std::memory_order_acquire)) return;
    if (!realtimeAsked) {
        realtimeAsked = true;
        RequestRealtimeScheduling();
    }
    const Nanos now = monotonicNow();
    const Nanos gap = now - lastWrite.load(std::memory_order_relaxed);
    if (firstWritten.load(std::memory_order_relaxed) &&
        gap > longestGap.load(std::memory_order_relaxed))
        longestGap.store(gap, std::memory_order_relaxed);
    lastWrite.store(now, std::memory_order_relaxed);
    // A request later than the buffered sound lasts is a gap, whether or not the server has
    // said so yet (an underflow it reports is counted once).
    if (meter.late(now) && !underflowSinceWrite) clock->countUnderrun();
    underflowSinceWrite = false;
    while (bytes >= FrameBytes) {
        void* data = nullptr;
        std::size_t size = bytes - bytes % FrameBytes;
        if (pa_stream_begin_write(stream, &data, &size) < 0 || data == nullptr) break;
        size -= size % FrameBytes;
        if (size == 0) {
            pa_stream_cancel_write(stream);
            break;
        }
        clock->noteBufferHeardAt(now + heardAfter);
        clock->process(static_cast<float*>(data), static_cast<int>(size / FrameBytes));
        if (pa_stream_write(stream, data, size, nullptr, 0, PA_SEEK_RELATIVE) < 0) break;
        bytes -= size;
    }
    firstWritten.store(true, std::memory_order_release);
}

bool PulseAudioOutput::fail(std::string why) {
    reason = std::move(why);
    teardown();
    return false;
}

void PulseAudioOutput::teardown() {
    if (loop == nullptr) return;
    active.store(false, std::memory_order_release);
    pa_threaded_mainloop_lock(loop);
    if (stream != nullptr) {
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_set_underflow_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
    }
    if (context != nullptr) {
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }
    pa_threaded_mainloop_unlock(loop);
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
    loop = nullptr;
    if (clock != nullptr && clock->driven()) clock->detachDriver();
    clock = nullptr;
}

bool PulseAudioOutput::start(SampleClock& c) {
    if (loop != nullptr) return false;
    reason.clear();
    broken.store(false);
    underflows.store(0);
    longestGap.store(0);
    loop = pa_threaded_mainloop_new();
    if (loop == nullptr) return fail("the PulseAudio client library could not start");
    context = pa_context_new(pa_threaded_mainloop_get_api(loop), "Tonnika");
    if (context == nullptr) return fail("the PulseAudio client library could not start");
    pa_context_set_state_callback(context, &PulseAudioOutput::onContextState, this);
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return fail(std::string("no PulseAudio server: ") + pa_strerror(pa_context_errno(context)));
    if (pa_threaded_mainloop_start(loop) < 0)
        return fail("the PulseAudio client library could not start");

    pa_threaded_mainloop_lock(loop);
    pa_context_state_t state;
    while ((state = pa_context_get_state(context)) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(state))
        pa_threaded_mainloop_wait(loop);
    if (state != PA_CONTEXT_READY) {
        const std::string why = pa_strerror(pa_context_errno(context));
        pa_threaded_mainloop_unlock(loop);
        return fail("no PulseAudio server: " + why);
    }
    // The default sink's rate, when the clock may still take it.
    rate = c.sampleRate();
    if (!c.driven() && c.position() == 0) {
        sinkRate = 0;
        if (pa_operation* op = pa_context_get_sink_info_by_name(
                context, "@DEFAULT_SINK@", &PulseAudioOutput::onSinkInfo, this)) {
            while (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
                pa_threaded_mainloop_wait(loop);
            pa_operation_unref(op);
        }
        if (sinkRate > 0 && c.setSampleRate(sinkRate)) rate = sinkRate;
    }
    pa_sample_spec format{};
    format.format = PA_SAMPLE_FLOAT32LE;
    format.rate = static_cast<std::uint32_t>(rate);
    format.channels = 2;
    stream = pa_stream_new(context, "StepLoom", &format, nullptr);
    if (stream == nullptr) {
        const std::string why = pa_strerror(pa_context_errno(context));
        pa_threaded_mainloop_unlock(loop);
        return fail("PulseAudio refused the stream: " + why);
    }
    pa_stream_set_state_callback(stream, &PulseAudioOutput::onStreamState, this);
    pa_stream_set_write_callback(stream, &PulseAudioOutput::onWrite, this);
    pa_stream_set_underflow_callback(stream, &PulseAudioOutput::onUnderflow, this);
    const int target = targetFrames(bufferFrames, rate);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(target * FrameBytes);
    attr.prebuf = 0; // never stop on an underflow: the timeline stays on the server's clock
    attr.minreq = static_cast<std::uint32_t>(bufferFrames * FrameBytes);
    attr.fragsize = static_cast<std::uint32_t>(-1);
    clock = &c;
    startFrame = c.position();
    meter.reset();
    // Everything between a write and the moment it is heard (the stream's buffer and the
    // sink's) plays on without the next write; a write later than that is a gap.
    meter.setAllowance(nanosOfFrames(target, rate));
    heardAfter = nanosOfFrames(target, rate);
    latency = target;
    underflowSinceWrite = false;
    realtimeAsked = false;
    firstWritten.store(false);
    lastWrite.store(monotonicNow());
    c.attachDriver();
    active.store(true, std::memory_order_release);
    // Early requests: the sink takes one request's worth at a time and asks again at once, so
    // nearly the whole target waits in the stream's buffer and a request answered up to that
    // long late is still in time. (With the latency adjusted instead, the server splits the
    // target between the sink and the stream and takes half of it in one go: a reply later
    // than about 35 ms, a wait seen about once in 20 runs of 8 s, ran the stream dry.)
    // Corked until the first write has filled the buffer: the server must not start on an
    // empty stream (an underflow before the first sound).
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_EARLY_REQUESTS | PA_STREAM_AUTO_TIMING_UPDATE |
                                       PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_START_CORKED);
    if (pa_stream_connect_playback(stream, nullptr, &attr, flags, nullptr, nullptr) < 0) {
        const std::string why = pa_strerror(pa_context_errno(context));
        pa_threaded_mainloop_unlock(loop);
        return fail("PulseAudio refused the stream: " + why);
    }
    pa_stream_state_t streamState;
    while ((streamState = pa_stream_get_state(stream)) != PA_STREAM_READY &&
           PA_STREAM_IS_GOOD(streamState))
        pa_threaded_mainloop_wait(loop);
    if (streamState != PA_STREAM_READY) {
        const std::string why = pa_strerror(pa_context_errno(context));
        pa_threaded_mainloop_unlock(loop);
        return fail("PulseAudio refused the stream: " + why);
    }
    // The first write comes with the server's first request; a server that never asks within
    // two seconds gets the stream uncorked anyway (and the stall check takes it from there).
    for (int waited = 0; !firstWritten.load(std::memory_order_acquire) && waited < 400 &&
                         PA_STREAM_IS_GOOD(pa_stream_get_state(stream));
         ++waited) {
        pa_threaded_mainloop_unlock(loop);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        pa_threaded_mainloop_lock(loop);
    }
    if (pa_operation* op = pa_stream_cork(stream, 0, nullptr, nullptr)) pa_operation_unref(op);
    // From now on a server that goes away, or a stream it kills, marks the output failed.
    pa_context_set_state_callback(
        context,
        [](pa_context* ctx, void* self) {
            auto* out = static_cast<PulseAudioOutput*>(self);
            if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(ctx))) out->broken.store(true);
        },
        this);
    pa_stream_set_state_callback(
        stream,
        [](pa_stream* s, void* self) {
            auto* out = static_cast<PulseAudioOutput*>(self);
            if (!PA_STREAM_IS_GOOD(pa_stream_get_state(s))) out->broken.store(true);
        },
        this);
    pa_threaded_mainloop_unlock(loop);
    return true;
}

void PulseAudioOutput::stop() {
    teardown();
}

bool PulseAudioOutput::failed() const {
    if (!active.load()) return false;
    if (broken.load()) return true;
    // A server may hold back its first requests while it settles; only a stream that has
    // been playing and then stops asking for two seconds is taken for dead.
    const bool playing = clock != nullptr && clock->position() - startFrame > 2 * rate;
    return playing && monotonicNow() - lastWrite.load(std::memory_order_relaxed) > StallLimit;
}

} // namespace steploom
