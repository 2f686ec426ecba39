#include "audio/JackAudioOutput.h"

#include "audio/SampleClock.h"

#include <jack/jack.h>

#include <algorithm>
#include <cstring>
#include <thread>

namespace steploom {

namespace {
void latencyChanged(jack_latency_callback_mode_t mode, void* self) {
    if (mode == JackPlaybackLatency) static_cast<JackAudioOutput*>(self)->measureLatency();
}
} // namespace

namespace {
constexpr Nanos StallLimit = 2 * NanosPerSecond;

// libjack's own complaints (no server, a refused connection) would repeat with every try after
// a server has gone; the output says once, in a line of its own, why it could not start.
void quiet(const char*) {}
} // namespace

JackAudioOutput::~JackAudioOutput() {
    stop();
}

std::unique_ptr<AudioOutput> JackAudioOutput::reopened() const {
    return std::make_unique<JackAudioOutput>();
}

bool JackAudioOutput::fail(std::string why) {
    reason = std::move(why);
    if (client != nullptr) {
        jack_client_close(client);
        client = nullptr;
    }
    if (clock != nullptr && clock->driven()) clock->detachDriver();
    clock = nullptr;
    return false;
}

bool JackAudioOutput::start(SampleClock& c) {
    if (client != nullptr) return false;
    reason.clear();
    shutDown.store(false);
    jack_set_error_function(&quiet);
    jack_set_info_function(&quiet);
    jack_status_t status{};
    client = jack_client_open("StepLoom", JackNoStartServer, &status);
    if (client == nullptr)
        return fail((status & JackServerFailed) != 0 ? "no JACK server is running"
                                                     : "the JACK server refused the connection");
    rate = static_cast<int>(jack_get_sample_rate(client));
    if (!c.setSampleRate(rate)) {
        return fail("the JACK server runs at " + std::to_string(rate) + " Hz and the sound " +
                    (c.position() > 0 ? "has been playing at " : "cannot play at ") +
                    std::to_string(c.position() > 0 ? c.sampleRate() : rate) + " Hz");
    }
    mix.assign(2 * static_cast<std::size_t>(MaxFrames), 0.0f);
    for (int i = 0; i < 2; ++i) {
        const std::string name = "out_" + std::to_string(i + 1);
        ports[i] =
            jack_port_register(client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        if (ports[i] == nullptr) return fail("the JACK server refused an output port");
    }
    jack_set_process_callback(client, &JackAudioOutput::onProcess, this);
    jack_set_xrun_callback(client, &JackAudioOutput::onXrun, this);
    jack_set_latency_callback(client, &latencyChanged, this);
    jack_on_shutdown(client, &JackAudioOutput::onShutdown, this);
    clock = &c;
    firstCycle = true;
    serverFrames.reset();
    xrunsSeen = xruns.load();
    lastCycle.store(monotonicNow());
    c.attachDriver();
    active.store(true);
    if (jack_activate(client) != 0) {
        active.store(false);
        return fail("the JACK server did not activate the client");
    }
    // Heard on the first two physical playback ports.
    if (const char** playback = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                               JackPortIsPhysical | JackPortIsInput)) {
        for (int i = 0; i < 2 && playback[i] != nullptr; ++i)
            jack_connect(client, jack_port_name(ports[i]), playback[i]);
        jack_free(playback);
    }
    measureLatency();
    return true;
}

void JackAudioOutput::measureLatency() {
    _jack_port* port = ports[0];
    _jack_client* c = client;
    if (port == nullptr || c == nullptr) return;
    // JACK's playback latency of a port is counted from the start of the cycle that writes it
    // and already holds the device's buffering (a period or more), so the cycle's own period
    // is not added again. Before the server has worked it out (a port that reaches no device
    // yet) one period stands in for it.
    jack_latency_range_t range{};
    jack_port_get_latency_range(port, JackPlaybackLatency, &range);
    latency.store(static_cast<int>(range.max > 0 ? range.max : jack_get_buffer_size(c)),
                  std::memory_order_relaxed);
}

void JackAudioOutput::stop() {
    if (client == nullptr) return;
    active.store(false);
    if (!shutDown.load()) jack_deactivate(client);
    jack_client_close(client);
    client = nullptr;
    ports[0] = ports[1] = nullptr;
    if (clock != nullptr) {
        clock->forgetDeviceFrames();
        clock->detachDriver();
        clock = nullptr;
    }
}

bool JackAudioOutput::setCycleHook(JackCycleHook* hook) {
    JackCycleHook* none = nullptr;
    return cycleHook.compare_exchange_strong(none, hook);
}

void JackAudioOutput::clearCycleHook() {
    // Sequentially consistent with the process thread's mark and load: once the mark reads
    // false after the hook was cleared, no later cycle can have read the old hook.
    cycleHook.store(nullptr);
    while (inCycleHook.load())
        std::this_thread::yield();
}

bool JackAudioOutput::failed() const {
    if (!active.load()) return false;
    if (shutDown.load()) return true;
    return monotonicNow() - lastCycle.load(std::memory_order_relaxed) > StallLimit;
}

int JackAudioOutput::onProcess(std::uint32_t frames, void* self) {
    static_cast<JackAudioOutput*>(self)->process(frames);
    return 0;
}

void JackAudioOutput::onShutdown(void* self) {
    // The server has gone or dropped the client: no JACK call is allowed on it any more.
    static_cast<JackAudioOutput*>(self)->shutDown.store(true);
}

int JackAudioOutput::onXrun(void* self) {
    static_cast<JackAudioOutput*>(self)->xruns.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

void JackAudioOutput::render(float* left, float* right, int frames) {
    for (int done = 0; done < frames;) {
        const int n = std::min(frames - done, MaxFrames);
        clock->process(mix.data(), n);
        for (int i = 0; i < n; ++i) {
            left[done + i] = mix[2 * static_cast<std::size_t>(i)];
            right[done + i] = mix[2 * static_cast<std::size_t>(i) + 1];
        }
        done += n;
    }
}

void JackAudioOutput::process(std::uint32_t count) {
    const Nanos now = monotonicNow();
    lastCycle.store(now, std::memory_order_relaxed);
    const auto frames = static_cast<int>(count);
    auto* left = static_cast<float*>(jack_port_get_buffer(ports[0], count));
    auto* right = static_cast<float*>(jack_port_get_buffer(ports[1], count));
    if (!active.load(std::memory_order_acquire)) {
        std::memset(left, 0, sizeof(float) * count);
        std::memset(right, 0, sizeof(float) * count);
        return;
    }
    const std::int64_t serverFrame = serverFrames.update(jack_last_frame_time(client));
    if (firstCycle) {
        clockMinusServer = clock->position() - serverFrame;
        // The JACK MIDI ports of this server place their words by it.
        clock->setDeviceFrameOffset(-clockMinusServer);
        firstCycle = false;
    }
    inCycleHook.store(true);
    if (JackCycleHook* hook = cycleHook.load()) hook->jackCycle(client, count);
    inCycleHook.store(false);
    bool late = false;
    const std::uint64_t reported = xruns.load(std::memory_order_relaxed);
    if (reported != xrunsSeen) {
        xrunsSeen = reported;
        late = true;
    }
    // Frames the server has moved on without the program: the clock catches up by rendering
    // them and dropping the sound, so the grid stays on the server's frames.
    std::int64_t behind = serverFrame + clockMinusServer - clock->position();
    if (behind > 0) {
        late = true;
        for (std::int64_t budget = CatchUpFramesPerCycle; behind > 0 && budget > 0;) {
            const int n = static_cast<int>(std::min<std::int64_t>({behind, budget, MaxFrames}));
            clock->process(mix.data(), n);
            behind -= n;
            budget -= n;
        }
    }
    if (late) clock->countUnderrun();
    if (behind > 0) {
        // Still catching up: this cycle's frames pass in silence.
        render(left, right, frames);
        std::memset(left, 0, sizeof(float) * count);
        std::memset(right, 0, sizeof(float) * count);
        return;
    }
    clock->noteBufferHeardAt(now + nanosOfFrames(latency.load(std::memory_order_relaxed), rate));
    render(left, right, frames);
}

} // namespace steploom
