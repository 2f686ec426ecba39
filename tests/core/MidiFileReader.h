// A small Standard MIDI File reader for the export tests: the header, each track's channel and
// meta events at their absolute ticks, and the pairing of note-ons with note-offs. It reads
// only what the exports may write: full status bytes (running status is reported as a failure),
// channel, meta and system-exclusive events, one end-of-track closing each track. Test thread.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace steploom::test {

using Bytes = std::vector<std::uint8_t>;

// One channel event of a track, at its absolute tick (d2 is 0 for one-byte events).
struct Event {
    long tick;
    int status, d1, d2;
    bool operator==(const Event&) const = default;
};

inline void PrintTo(const Event& e, std::ostream* os) {
    *os << "{" << e.tick << ", " << std::hex << e.status << std::dec << ", " << e.d1 << ", " << e.d2
        << "}";
}

struct MetaEvent {
    long tick;
    int type;
    Bytes data;
    std::string text() const { return std::string(data.begin(), data.end()); }
};

struct Track {
    std::vector<Event> events;    // channel events
    std::vector<MetaEvent> metas; // meta events but the end-of-track
    long endTick = -1;            // tick of the end-of-track event; -1 when missing
    Bytes bytes;                  // the chunk's data

    // The first meta event of `type`, or nullptr.
    const MetaEvent* meta(int type) const {
        for (const MetaEvent& m : metas)
            if (m.type == type) return &m;
        return nullptr;
    }
};

struct MidiFile {
    int format = -1, trackCount = 0, division = 0;
    std::vector<Track> tracks;
};

namespace detail {

struct Cursor {
    const Bytes& b;
    std::size_t pos;
    std::size_t end;
    bool ok = true;

    int byte() {
        if (pos >= end) {
            ok = false;
            return 0;
        }
        return b[pos++];
    }
    long varLength() {
        long v = 0;
        for (int i = 0; i < 4; ++i) {
            const int c = byte();
            v = (v << 7) | (c & 0x7F);
            if ((c & 0x80) == 0) return v;
        }
        ok = false;
        return v;
    }
};

inline std::uint32_t be(const Bytes& b, std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | (at + i < b.size() ? b[at + i] : 0);
    return v;
}

} // namespace detail

// Reads one track's data; failures are reported to the running test.
inline Track readTrack(const Bytes& f, std::size_t from, std::size_t to) {
    Track t;
    t.bytes.assign(f.begin() + static_cast<std::ptrdiff_t>(from),
                   f.begin() + static_cast<std::ptrdiff_t>(to));
    detail::Cursor c{f, from, to};
    long tick = 0;
    while (c.ok && c.pos < to) {
        if (t.endTick >= 0) {
            ADD_FAILURE() << "event after the end-of-track at byte " << c.pos;
            break;
        }
        tick += c.varLength();
        const int status = c.byte();
        if (status == 0xFF) {
            const int type = c.byte();
            const long length = c.varLength();
            MetaEvent m{tick, type, {}};
            for (long i = 0; i < length && c.ok; ++i)
                m.data.push_back(static_cast<std::uint8_t>(c.byte()));
            if (type == 0x2F)
                t.endTick = tick;
            else
                t.metas.push_back(m);
        } else if (status == 0xF0 || status == 0xF7) {
            const long length = c.varLength();
            for (long i = 0; i < length && c.ok; ++i)
                c.byte();
        } else if (status >= 0x80 && status < 0xF0) {
            const int kind = status & 0xF0;
            const int d1 = c.byte();
            const int d2 = kind == 0xC0 || kind == 0xD0 ? 0 : c.byte();
            if ((d1 | d2) & 0x80) ADD_FAILURE() << "data byte with bit 7 set near " << c.pos;
            t.events.push_back({tick, status, d1, d2});
        } else {
            ADD_FAILURE() << "running status or stray byte " << status << " at byte " << c.pos - 1;
            break;
        }
    }
    if (!c.ok) ADD_FAILURE() << "track cut short at byte " << to;
    if (t.endTick < 0) ADD_FAILURE() << "track without an end-of-track event";
    return t;
}

inline MidiFile readMidiFile(const Bytes& f) {
    MidiFile m;
    if (f.size() < 14 || std::string(f.begin(), f.begin() + 4) != "MThd" ||
        detail::be(f, 4, 4) != 6) {
        ADD_FAILURE() << "no MThd header";
        return m;
    }
    m.format = static_cast<int>(detail::be(f, 8, 2));
    m.trackCount = static_cast<int>(detail::be(f, 10, 2));
    m.division = static_cast<int>(detail::be(f, 12, 2));
    std::size_t pos = 14;
    while (pos + 8 <= f.size()) {
        EXPECT_EQ(std::string(f.begin() + static_cast<std::ptrdiff_t>(pos),
                              f.begin() + static_cast<std::ptrdiff_t>(pos) + 4),
                  "MTrk");
        const std::size_t len = detail::be(f, pos + 4, 4);
        if (pos + 8 + len > f.size()) {
            ADD_FAILURE() << "track length past the end of the file";
            return m;
        }
        m.tracks.push_back(readTrack(f, pos + 8, pos + 8 + len));
        pos += 8 + len;
    }
    EXPECT_EQ(pos, f.size()) << "bytes after the last track";
    EXPECT_EQ(static_cast<std::size_t>(m.trackCount), m.tracks.size());
    return m;
}

// A note-on matched with its note-off (same channel and key, earliest note-on first; a note-on
// of velocity 0 counts as a note-off).
struct Note {
    long on, off;
    int channel, key, velocity;
    bool operator==(const Note&) const = default;
};

inline void PrintTo(const Note& n, std::ostream* os) {
    *os << "{on " << n.on << ", off " << n.off << ", ch " << n.channel << ", key " << n.key
        << ", vel " << n.velocity << "}";
}

struct Pairing {
    std::vector<Note> notes;       // in note-on order
    std::vector<Event> unreleased; // note-ons never released
    std::vector<Event> strayOffs;  // note-offs with no note sounding
    int overlaps = 0;              // note-ons of a key already sounding on the channel
};

inline Pairing pairNotes(const std::vector<Event>& events) {
    Pairing p;
    std::vector<std::size_t> sounding; // indexes into p.notes, note-on order
    for (const Event& e : events) {
        const int kind = e.status & 0xF0;
        const int channel = e.status & 0x0F;
        const bool on = kind == 0x90 && e.d2 != 0;
        const bool off = kind == 0x80 || (kind == 0x90 && e.d2 == 0);
        auto match = sounding.end();
        for (auto it = sounding.begin(); it != sounding.end(); ++it)
            if (p.notes[*it].channel == channel && p.notes[*it].key == e.d1) {
                match = it;
                break;
            }
        if (on) {
            if (match != sounding.end()) ++p.overlaps;
            sounding.push_back(p.notes.size());
            p.notes.push_back({e.tick, -1, channel, e.d1, e.d2});
        } else if (off) {
            if (match == sounding.end()) {
                p.strayOffs.push_back(e);
            } else {
                p.notes[*match].off = e.tick;
                sounding.erase(match);
            }
        }
    }
    for (const std::size_t i : sounding) {
        const Note& n = p.notes[i];
        p.unreleased.push_back({n.on, 0x90 | n.channel, n.key, n.velocity});
    }
    return p;
}

// Only the events of one channel.
inline std::vector<Event> onChannel(const std::vector<Event>& events, int channel) {
    std::vector<Event> out;
    for (const Event& e : events)
        if ((e.status & 0x0F) == channel) out.push_back(e);
    return out;
}

} // namespace steploom::test
