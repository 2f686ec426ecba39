// A JACK client of a live test that plays the MIDI beat clock (or any one-byte messages) on
// exact frames of a JACK server, and notes the server frame each byte went out on.
#pragma once

#include "audio/DeviceTiming.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

namespace steploom::test {

// The bytes a ClockSender plays and the frames between them: it begins with Start.
struct ClockScript {
    int rate;
    std::vector<std::uint8_t> bytes{0xFA};
    std::vector<double> gaps{0};

    // `n` clocks at `bpm` (24 to the quarter note), the first `firstGap` frames after the byte
    // before it when given.
    void clocks(double bpm, int n, double firstGap = -1) {
        const double gap = 60.0 * rate / (bpm * 24);
        for (int k = 0; k < n; ++k) {
            bytes.push_back(0xF8);
            gaps.push_back(k == 0 && firstGap >= 0 ? firstGap : gap);
        }
    }
    // A one-byte message (Stop, Continue) 300 frames after the byte before it.
    void message(std::uint8_t byte) {
        bytes.push_back(byte);
        gaps.push_back(300);
    }
};

// A JACK client of the test that plays the MIDI beat clock into "StepLoom In": a script of
// Start, clocks at a tempo, Stop and Continue, each on an exact frame, each frame recorded.
class ClockSender {
public:
    struct Sent {
        std::int64_t frame;
        std::uint8_t byte;
    };
    bool open() {
        client = jack_client_open("clock-sender", JackNoStartServer, nullptr);
        if (!client) return false;
        port = jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client, &ClockSender::process, this);
        return port && jack_activate(client) == 0;
    }
    ~ClockSender() {
        if (client) jack_client_close(client);
    }
    // Test thread, while the sender is idle: the bytes to send, each `gaps[i]` frames (as a
    // fraction) after the one before, from the next cycle on.
    void play(const ClockScript& s) {
        script = s.bytes;
        spacing = s.gaps;
        next = 0;
        sent.clear();
        sent.reserve(script.size());
        armed.store(true, std::memory_order_release);
    }
    bool done() const { return !armed.load(std::memory_order_acquire); }
    std::vector<Sent> sent; // read once done()

private:
    static int process(jack_nframes_t frames, void* self) {
        static_cast<ClockSender*>(self)->cycle(frames);
        return 0;
    }
    void cycle(jack_nframes_t frames) {
        void* buffer = jack_port_get_buffer(port, frames);
        jack_midi_clear_buffer(buffer);
        if (!armed.load(std::memory_order_acquire)) return;
        const std::int64_t start = counter.update(jack_last_frame_time(client));
        if (next == 0 && sent.empty()) at = static_cast<double>(start);
        while (next < script.size()) {
            const auto frame = static_cast<std::int64_t>(std::llround(at));
            if (frame >= start + frames) break;
            const auto offset =
                static_cast<jack_nframes_t>(std::max<std::int64_t>(frame - start, 0));
            jack_midi_event_write(buffer, offset, &script[next], 1);
            sent.push_back({start + offset, script[next]}); // reserved: no allocation
            ++next;
            if (next < script.size()) at += spacing[next];
        }
        if (next == script.size()) armed.store(false, std::memory_order_release);
    }
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    std::vector<std::uint8_t> script;
    std::vector<double> spacing;
    std::size_t next = 0;
    double at = 0;
    FrameCounter64 counter;
    std::atomic<bool> armed{false};
};

} // namespace steploom::test
