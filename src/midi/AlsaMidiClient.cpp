/*
 * Connects the program to the ALSA sequencer through one client with an input port and an output
 * port. open() builds the client and, only when every resource was made, starts a reader thread.
 * That thread polls the sequencer's descriptors and an eventfd used to stop it. Incoming events
 * are decoded to MIDI bytes and parsed, then split between the clock sink and the input queue.
 * Outgoing bytes arrive through the Wire that out() hands to AlsaMidiPortOut. The Wire holds a
 * shared pointer, so the client outlives every port it made. One mutex serialises all use of the
 * sequencer handle and the coders between the reader thread and senders.
 */
#include "midi/AlsaMidiClient.h"

#include "audio/FrameTime.h"
#include "audio/SampleClock.h"
#include "midi/AlsaMidiPortOut.h"
#include "midi/MidiInputQueue.h"

#include <alsa/asoundlib.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace steploom {

namespace {
// Capacity of each MIDI coder and of the buffer one decoded event is written into.
constexpr int MessageBytes = 256;
}

class AlsaMidiClient::Wire final : public AlsaMidiWire {
public:
    explicit Wire(std::shared_ptr<AlsaMidiClient> c) : client(std::move(c)) {}
    void send(const std::uint8_t* bytes, std::size_t size) override { client->send(bytes, size); }

private:
    std::shared_ptr<AlsaMidiClient> client;
};

std::shared_ptr<AlsaMidiClient> AlsaMidiClient::open(const SampleClock* clock) {
    std::error_code ec;
    // A system without the sequencer device gets no client, not an error.
    if (!std::filesystem::exists("/dev/snd/seq", ec)) return nullptr;
    snd_seq_t* seq = nullptr;
    // Non-blocking, so readEvents drains the input until it is told nothing is left.
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) return nullptr;
    std::shared_ptr<AlsaMidiClient> made(new AlsaMidiClient(seq, clock));
    // An incomplete client is released here, and its destructor closes the sequencer; no reader
    // thread is running yet.
    if (made->inPort < 0 || made->outPort < 0 || !made->decoder || !made->encoder ||
        made->quitFd < 0)
        return nullptr;
    // A raw pointer is enough: the destructor joins this thread before any member is freed.
    made->reader = std::thread([raw = made.get()] { raw->run(); });
    return made;
}

AlsaMidiClient::AlsaMidiClient(snd_seq_t* s, const SampleClock* c) : seq(s), clock(c) {
    snd_seq_set_client_name(seq, ClientName);
    id = snd_seq_client_id(seq);
    const unsigned type = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION;
    // Others write to the input port to send to us; the output port is read by its subscribers.
    inPort = snd_seq_create_simple_port(seq, InPortName,
                                        SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE, type);
    outPort = snd_seq_create_simple_port(seq, OutPortName,
                                         SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ, type);
    if (snd_midi_event_new(MessageBytes, &decoder) < 0) decoder = nullptr;
    if (snd_midi_event_new(MessageBytes, &encoder) < 0) encoder = nullptr;
    if (decoder) snd_midi_event_no_status(decoder, 1); // every message with its status byte
    quitFd = eventfd(0, EFD_CLOEXEC);
}

AlsaMidiClient::~AlsaMidiClient() {
    if (reader.joinable()) {
        const std::uint64_t one = 1;
        // Wakes the reader's poll through the quit descriptor, which it checks before reading.
        [[maybe_unused]] const ssize_t n = write(quitFd, &one, sizeof one);
        reader.join();
    }
    if (quitFd >= 0) ::close(quitFd);
    if (decoder) snd_midi_event_free(decoder);
    if (encoder) snd_midi_event_free(encoder);
    snd_seq_close(seq);
}

std::unique_ptr<AlsaMidiPortOut> AlsaMidiClient::out() {
    // shared_from_this needs the client to be owned by a shared_ptr, which open() provides.
    return AlsaMidiPortOut::overWire(std::make_unique<Wire>(shared_from_this()), clock);
}

void AlsaMidiClient::run() {
    std::vector<pollfd> fds;
    {
        // The descriptors are queried under the lock, because send may use the handle from another
        // thread.
        std::lock_guard guard(lock);
        const int n = snd_seq_poll_descriptors_count(seq, POLLIN);
        fds.resize(static_cast<std::size_t>(n) + 1);
        snd_seq_poll_descriptors(seq, fds.data() + 1, static_cast<unsigned>(n), POLLIN);
    }
    // Slot 0 holds the quit descriptor; the sequencer's descriptors follow it.
    fds[0] = {quitFd, POLLIN, 0};
    for (;;) {
        if (poll(fds.data(), static_cast<nfds_t>(fds.size()), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[0].revents) return;
        readEvents();
    }
}

void AlsaMidiClient::readEvents() {
    std::lock_guard guard(lock);
    for (;;) {
        snd_seq_event_t* ev = nullptr;
        const int got = snd_seq_event_input(seq, &ev);
        if (got == -ENOSPC) continue; // the input overran: what was lost is lost
        if (got < 0 || !ev) return;   // -EAGAIN: nothing more for now
        // Only events addressed to our input port are passed on.
        if (ev->dest.port != inPort) continue;
        unsigned char bytes[MessageBytes];
        const long size = snd_midi_event_decode(decoder, bytes, sizeof bytes, ev);
        if (size <= 0) continue; // not a MIDI message (port announcements)
        // Wall time is taken at decode time, so beat-clock messages can be stamped with their
        // arrival.
        const Nanos wall = monotonicNow();
        const Nanos now = clock ? static_cast<const TimerService*>(clock)->now() : 0;
        // Beat-clock messages go to the clock sink with their arrival time mapped through the
        // clock; all other messages go to the input queue with the time `now`.
        parser.feed(bytes, static_cast<std::size_t>(size), now, [&](const MidiInputEvent& e) {
            if (e.beatClock()) {
                MidiInputEvent beat = e;
                if (clock) beat.when = arrival.stamp(*clock, wall);
                clockSink.use([&](MidiClockSink& sink) { sink.take(beat); });
            } else {
                input.use([&](MidiInputQueue& queue) { queue.push(e); });
            }
        });
    }
}

void AlsaMidiClient::send(const std::uint8_t* bytes, std::size_t size) {
    std::lock_guard guard(lock);
    // The reset keeps an unfinished message from an earlier send from running into this one.
    snd_midi_event_reset_encode(encoder);
    for (std::size_t done = 0; done < size;) {
        snd_seq_event_t ev;
        snd_seq_ev_clear(&ev);
        const long used =
            snd_midi_event_encode(encoder, bytes + done, static_cast<long>(size - done), &ev);
        // An encoder error drops the rest of the bytes.
        if (used <= 0) return;
        done += static_cast<std::size_t>(used);
        // No event yet: the encoder needs more bytes to complete the message.
        if (ev.type == SND_SEQ_EVENT_NONE) continue;
        snd_seq_ev_set_source(&ev, static_cast<unsigned char>(outPort));
        // Sent directly to every subscriber of the output port, without queueing.
        snd_seq_ev_set_subs(&ev);
        snd_seq_ev_set_direct(&ev);
        snd_seq_event_output_direct(seq, &ev); // a full pool drops the message
    }
}

} // namespace steploom
