/*
 * Parses a MIDI file in memory in three passes. An optional RIFF wrapper is peeled down to its
 * "data" chunk. Each "MTrk" chunk is then decoded by readTrack into tick-stamped events pooled
 * from all tracks. Last, the pooled events are stable-sorted by tick and converted to frame times
 * at 44100 Hz. Tempo events ride in the same list with word 0, so a tempo change in one track
 * retimes the later events of every track. Every failed check returns false at once and leaves
 * `song` empty.
 */
#include "piano/MidiSongReader.h"

#include "system/MidiWord.h"

#include <algorithm>
#include <fstream>
#include <vector>

namespace steploom {

namespace {

// MIDI chunk lengths are big-endian.
std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
// RIFF chunk lengths are little-endian.
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

struct TickEvent {
    std::uint64_t tick;
    std::uint32_t word;
    std::uint32_t tempo; // microseconds per quarter note, for a tempo event (word 0)
};

class Cursor {
public:
    Cursor(const std::uint8_t* p, std::size_t n) : p(p), n(n) {}
    bool more() const { return at < n; }
    bool byte(std::uint8_t& b) {
        if (at >= n) return false;
        b = p[at++];
        return true;
    }
    bool peek(std::uint8_t& b) const {
        if (at >= n) return false;
        b = p[at];
        return true;
    }
    // A variable-length quantity of at most 4 bytes.
    bool vlq(std::uint32_t& v) {
        v = 0;
        for (int i = 0; i < 4; ++i) {
            std::uint8_t b;
            if (!byte(b)) return false;
            v = (v << 7) | (b & 0x7F);
            if ((b & 0x80) == 0) return true;
        }
        return false;
    }
    bool skip(std::uint32_t count) {
        // Compares against what remains rather than adding to `at`, so a huge count cannot wrap
        // around.
        if (count > n - at) return false;
        at += count;
        return true;
    }
    const std::uint8_t* here() const { return p + at; }

private:
    const std::uint8_t* p;
    std::size_t n;
    std::size_t at = 0;
};

// Reads one track; false when it does not hold together.
bool readTrack(const std::uint8_t* data, std::size_t size, std::vector<TickEvent>& events,
               std::uint64_t& endTick) {
    Cursor c(data, size);
    std::uint64_t tick = 0;
    std::uint8_t running = 0;
    while (c.more()) {
        std::uint32_t delta;
        if (!c.vlq(delta)) return false;
        tick += delta;
        std::uint8_t status;
        if (!c.peek(status)) return false;
        // A status byte is consumed; a data byte is left in place and read under the running
        // status.
        if (status & 0x80) {
            c.byte(status);
        } else {
            if (running == 0) return false; // data bytes with no status to run on
            status = running;
        }
        if (status == 0xFF) {
            std::uint8_t type;
            std::uint32_t length;
            if (!c.byte(type) || !c.vlq(length)) return false;
            // The body is read only after skip proves that its length lies inside the track, so
            // body[0..2] below is in range.
            const std::uint8_t* body = c.here();
            if (!c.skip(length)) return false;
            if (type == 0x2F) {
                // Anything after the end-of-track event is ignored.
                endTick = tick;
                return true;
            }
            if (type == 0x51 && length == 3) {
                const std::uint32_t tempo =
                    std::uint32_t(body[0]) << 16 | std::uint32_t(body[1]) << 8 | body[2];
                // A zero tempo is dropped rather than freezing time at one frame.
                if (tempo > 0) {
                    if (events.size() >= MidiSongReader::MaxEvents) return false;
                    events.push_back({tick, 0, tempo});
                }
            }
            continue; // meta events do not change the running status
        }
        if (status == 0xF0 || status == 0xF7) {
            std::uint32_t length;
            if (!c.vlq(length) || !c.skip(length)) return false;
            // System exclusive cancels the running status, so a data byte right after it refuses
            // the track.
            running = 0;
            continue;
        }
        if (status >= 0xF1)
            return false; // system common and real-time messages have no place in a file
        running = status;
        // The status decides whether one or two data bytes follow; d2 stays 0 when there is only
        // one.
        const std::size_t dataBytes = MidiWord::channelDataLength(status);
        std::uint8_t d1 = 0, d2 = 0;
        // A data byte with its high bit set means the message is malformed, and the track is
        // refused.
        if (!c.byte(d1) || (dataBytes == 2 && !c.byte(d2)) || (d1 & 0x80) || (d2 & 0x80))
            return false;
        if (events.size() >= MidiSongReader::MaxEvents) return false;
        events.push_back({tick, MidiWord::pack(status, d1, d2), 0});
    }
    return false; // no end of track
}

} // namespace

bool MidiSongReader::read(const std::uint8_t* data, std::size_t size, MidiSong& song) {
    // Cleared first, so every false return leaves an empty song.
    song = {};
    if (data == nullptr || size > MaxFileBytes) return false;
    // An RMI file: RIFF, size, "RMID", then chunks; the "data" chunk holds the MIDI file.
    if (size >= 12 && std::equal(data, data + 4, "RIFF") &&
        std::equal(data + 8, data + 12, "RMID")) {
        std::size_t at = 12;
        const std::uint8_t* found = nullptr;
        std::size_t foundSize = 0;
        while (at + 8 <= size) {
            const std::uint32_t length = le32(data + at + 4);
            // Checked against what remains, so a corrupt length cannot overflow `at`.
            if (length > size - at - 8) return false;
            if (std::equal(data + at, data + at + 4, "data")) {
                found = data + at + 8;
                foundSize = length;
                break;
            }
            // RIFF pads odd-length chunks to an even size, hence the extra byte.
            at += 8 + length + (length & 1);
        }
        if (found == nullptr) return false;
        data = found;
        size = foundSize;
    }
    // 14 bytes is the 8-byte chunk head plus the 6 header fields read below.
    if (size < 14 || !std::equal(data, data + 4, "MThd")) return false;
    const std::uint32_t headerLength = be32(data + 4);
    if (headerLength < 6 || headerLength > size - 8) return false;
    const int format = data[8] << 8 | data[9];
    const int tracks = data[10] << 8 | data[11];
    const int division = data[12] << 8 | data[13];
    if (format > 2 || tracks < 1 || tracks > MaxTracks || division == 0) return false;

    std::vector<TickEvent> events;
    std::uint64_t endTick = 0;
    // Header bytes past the first 6 are skipped.
    std::size_t at = 8 + headerLength;
    int read = 0;
    // Chunks not named MTrk are skipped without counting. Tracks beyond the declared count are
    // never read, and too few tracks refuse the file.
    while (read < tracks && at + 8 <= size) {
        const std::uint32_t length = be32(data + at + 4);
        if (length > size - at - 8) return false;
        if (std::equal(data + at, data + at + 4, "MTrk")) {
            std::uint64_t trackEnd = 0;
            if (!readTrack(data + at + 8, length, events, trackEnd)) return false;
            endTick = std::max(endTick, trackEnd);
            ++read;
        }
        at += 8 + length;
    }
    if (read != tracks) return false;

    std::stable_sort(events.begin(), events.end(), [](const TickEvent& a, const TickEvent& b) {
        return a.tick < b.tick; // stable: equal ticks keep track and file order
    });

    // Ticks to frames along the tempo map (120 beats a minute until the first tempo event).
    double framesPerTick;
    const bool smpte = (division & 0x8000) != 0;
    if (smpte) {
        // The high byte holds the frame rate negated: 0xE728 gives 256 - 0xE7 = 25 frames a second
        // and 0x28 = 40 ticks a frame. That is 1000 ticks a second, so 44.1 sample frames a tick;
        // 29 stands for 29.97.
        const int fps = 256 - (division >> 8);
        const int perFrame = division & 0xFF;
        if (perFrame == 0 || (fps != 24 && fps != 25 && fps != 29 && fps != 30)) return false;
        const double ticksPerSecond = (fps == 29 ? 29.97 : fps) * perFrame;
        framesPerTick = 44100.0 / ticksPerSecond;
    } else {
        // Until a tempo event, the rate is 500000 microseconds a quarter note (120 a minute). With
        // division 480 that is 22050 / 480 = 45.9375 frames a tick.
        framesPerTick = 500000.0 * 44100.0 / 1e6 / division;
    }
    std::uint64_t lastTick = 0;
    double lastFrame = 0.0;
    song.events.reserve(events.size());
    for (const TickEvent& e : events) {
        // Each stretch since the previous event is priced at the rate then in force, so a tempo
        // event affects only later ticks; events on the same tick get the same frame whatever
        // their order.
        const double frame = lastFrame + static_cast<double>(e.tick - lastTick) * framesPerTick;
        lastTick = e.tick;
        lastFrame = frame;
        if (e.word == 0) {
            // SMPTE timing ignores tempo events.
            if (!smpte) framesPerTick = e.tempo * 44100.0 / 1e6 / division;
            continue;
        }
        song.events.push_back({frame, e.word});
    }
    // endTick is at least every event's tick, since each track's events come before its own end,
    // so the difference is never negative.
    song.lengthFrames = lastFrame + static_cast<double>(endTick - lastTick) * framesPerTick;
    return true;
}

bool MidiSongReader::readFile(const std::string& path, MidiSong& song) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // A failed tellg gives -1 and an empty file gives 0; both are refused, as are files over the
    // reader's limit, before anything is allocated.
    if (size <= 0 || static_cast<std::uint64_t>(size) > MaxFileBytes) return false;
    in.seekg(0);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return false;
    return read(bytes.data(), bytes.size(), song);
}

} // namespace steploom
