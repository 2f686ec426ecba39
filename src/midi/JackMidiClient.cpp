#include "midi/JackMidiClient.h"

#include "audio/FrameTime.h"
#include "midi/MidiInputQueue.h"
#include "audio/SampleClock.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace steploom {

namespace {

jack_client_t* openClient(const char* name) {
    if (!JackMidiClient::serverRunning()) return nullptr;
    jack_status_t status{};
    return jack_client_open(name, JackNoStartServer, &status);
}

void silence(const char*) {}

} // namespace

bool JackMidiClient::serverRunning() {
    const char* env = std::getenv("JACK_DEFAULT_SERVER");
    const std::string server = env && *env ? env : "default";
    const std::string name =
        "jack_" + server + "_" + std::to_string(static_cast<unsigned>(getuid())) + "_0";
    std::error_code ec;
    for (const char* dir : {"/dev/shm/", "/tmp/"})
        if (std::filesystem::is_socket(std::string(dir) + name, ec)) return true;
    return false;
}

jack_client_t* JackMidiClient::openOwnClient(const char* name, std::string& why) {
    if (!serverRunning()) {
        why = "no JACK server is running";
        return nullptr;
    }
    jack_set_error_function(&silence);
    jack_set_info_function(&silence);
    jack_client_t* c = openClient(name);
    if (c == nullptr) why = "the JACK server refused the connection";
    return c;
}

std::vector<std::string> JackMidiClient::listPorts(bool destinations) {
    std::vector<std::string> names;
    jack_set_error_function(&silence);
    jack_set_info_function(&silence);
    jack_client_t* probe = openClient("StepLoom list");
    if (!probe) return names;
    const char** ports = jack_get_ports(probe, nullptr, JACK_DEFAULT_MIDI_TYPE,
                                        destinations ? JackPortIsInput : JackPortIsOutput);
    const std::string own = std::string(ClientName) + ":";
    for (const char** p = ports; p && *p; ++p)
        if (std::string(*p).rfind(own, 0) != 0) names.emplace_back(*p);
    jack_free(ports);
    jack_client_close(probe);
    return names;
}

std::shared_ptr<JackMidiClient> JackMidiClient::shared(const SampleClock* clock) {
    static std::mutex mutex;
    static std::weak_ptr<JackMidiClient> current;
    std::lock_guard lock(mutex);
    if (auto existing = current.lock()) return existing;
    jack_set_error_function(&silence);
    jack_set_info_function(&silence);
    jack_client_t* c = openClient(ClientName);
    if (!c) return nullptr;
    std::shared_ptr<JackMidiClient> made(new JackMidiClient(c, clock));
    if (!made->inPort || !made->outPort || jack_activate(c) != 0) return nullptr;
    current = made;
    return made;
}

JackMidiClient::JackMidiClient(jack_client_t* c, const SampleClock* clk)
    : TimedMidiPort(clk), client(c) {
    inPort = jack_port_register(client, InPortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    outPort = jack_port_register(client, OutPortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(client, &JackMidiClient::Process, this);
    jack_on_shutdown(client, &JackMidiClient::ShutDown, this);
}

JackMidiClient::~JackMidiClient() {
    // The ports live as long as the program, so the server may well have gone (or been
    // restarted) before they close. A client the server has dropped is left alone: libjack
    // crashes closing it once a new server of the same name runs, and the server that knew it
    // is gone.
    if (shutDown.load()) return;
    jack_deactivate(client);
    jack_client_close(client);
}

void JackMidiClient::ShutDown(void* arg) {
    static_cast<JackMidiClient*>(arg)->shutDown.store(true);
}

std::string JackMidiClient::inPortFullName() const {
    return jack_port_name(inPort);
}
std::string JackMidiClient::outPortFullName() const {
    return jack_port_name(outPort);
}

bool JackMidiClient::connectSource(const std::string& port) {
    return !shutDown.load() && jack_connect(client, port.c_str(), jack_port_name(inPort)) == 0;
}

void JackMidiClient::disconnectSource(const std::string& port) {
    if (!shutDown.load()) jack_disconnect(client, port.c_str(), jack_port_name(inPort));
}

bool JackMidiClient::connectDestination(const std::string& port) {
    return !shutDown.load() && jack_connect(client, jack_port_name(outPort), port.c_str()) == 0;
}

void JackMidiClient::disconnectDestination(const std::string& port) {
    if (!shutDown.load()) jack_disconnect(client, jack_port_name(outPort), port.c_str());
}

int JackMidiClient::Process(jack_nframes_t frames, void* arg) {
    static_cast<JackMidiClient*>(arg)->process(frames);
    return 0;
}

int JackMidiClient::periodFrames() const {
    if (shutDown.load()) return 0;
    return static_cast<int>(jack_get_buffer_size(client));
}

void JackMidiClient::process(jack_nframes_t frames) {
    const std::int64_t cycleStart = serverFrames.update(jack_last_frame_time(client));
    readInput(frames, cycleStart);
    writeOutput(frames, cycleStart);
}

void JackMidiClient::readInput(jack_nframes_t frames, std::int64_t cycleStart) {
    void* buffer = jack_port_get_buffer(inPort, frames);
    const jack_nframes_t count = jack_midi_get_event_count(buffer);
    const Nanos now = clock ? static_cast<const TimerService*>(clock)->now() : 0;
    const std::int64_t offset =
        clock ? clock->deviceFrameOffset() : SampleClock::NoDeviceFrameOffset;
    const auto rate = static_cast<std::int64_t>(jack_get_sample_rate(client));
    for (jack_nframes_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, i) != 0) continue;
        const Nanos arrival = now + nanosOfFrames(event.time, rate);
        // The sample clock's frame of the event: exact while the sound output plays here.
        const Nanos exact =
            offset == SampleClock::NoDeviceFrameOffset
                ? arrival
                : nanosOfFrames(cycleStart + event.time - offset, clock->sampleRate());
        parser.feed(event.buffer, event.size, exact, [&](const MidiInputEvent& e) {
            if (e.beatClock()) {
                clockSink.use([&](MidiClockSink& sink) { sink.take(e); });
            } else {
                MidiInputEvent note = e;
                note.when = arrival;
                input.use([&](MidiInputQueue& queue) { queue.push(note); });
            }
        });
    }
}

void JackMidiClient::updateFrameOffset(jack_nframes_t, std::int64_t cycleStart) {
    // Where the sample clock's frames fall on JACK's frames. When the sound output plays
    // through this JACK server it tells the clock the exact difference, fixed while it plays.
    // (Guessing it from the cycles is not safe: whether the sound output has already run in
    // the current cycle changes from cycle to cycle, and a guess that follows it moves every
    // word by a whole period.) Otherwise the mapping goes through the wall clock, from the
    // moment the sound output's last callback ran: a callback that woke late makes that
    // estimate late, never early, by up to many milliseconds on a busy machine, so the
    // earliest estimate of the last cycles is taken.
    if (const std::int64_t exact = clock->deviceFrameOffset();
        exact != SampleClock::NoDeviceFrameOffset) {
        frameOffset = static_cast<double>(exact);
        offsetCount = 0;
        return;
    }
    const std::int64_t position = clock->position();
    const Nanos wall = clock->wallTimeOfFrame(position);
    // JACK's frame counters are 32 bits wide: each reading is unwrapped beside the cycle's.
    const auto wallUs = static_cast<jack_time_t>(std::max<Nanos>(wall, 0) / 1000);
    const double viaWall =
        static_cast<double>(unwrapNear(cycleStart, jack_time_to_frames(client, wallUs))) -
        static_cast<double>(position);
    const int at = offsetNext;
    offsetNext = (offsetNext + 1) % OffsetWindow;
    offsetCount = std::min(offsetCount + 1, OffsetWindow);
    wallWindow[at] = viaWall;
    double earliest = viaWall;
    for (int i = 0; i < offsetCount; ++i)
        earliest = std::min(earliest, wallWindow[i]);
    frameOffset = earliest;
}

void JackMidiClient::write(void* buffer, jack_nframes_t at, const unsigned char* bytes,
                           std::size_t size) {
    // A full port buffer (more words in one cycle than it holds) refuses the word.
    if (jack_midi_event_write(buffer, at, bytes, size) != 0) countDropped();
}

void JackMidiClient::writeOutput(jack_nframes_t frames, std::int64_t cycleStart) {
    void* buffer = jack_port_get_buffer(outPort, frames);
    jack_midi_clear_buffer(buffer);
    if (clock) updateFrameOffset(frames, cycleStart);
    std::int64_t lastOffset = 0;
    while (const Item* item = head()) {
        std::int64_t offset = 0;
        if (clock) {
            const auto due = frameOf(*item) + std::llround(frameOffset);
            // One period late, so a word due anywhere in this cycle keeps its place in it.
            offset = due + frames - cycleStart;
            if (offset >= static_cast<std::int64_t>(frames))
                break; // later: stays held for a later cycle
        }
        offset = std::max(offset, lastOffset);
        lastOffset = offset;
        const auto at = static_cast<jack_nframes_t>(offset);
        messagesOf(*item, [&](const std::uint8_t* bytes, std::size_t size) {
            write(buffer, at, bytes, size);
        });
        sent();
    }
}

} // namespace steploom
