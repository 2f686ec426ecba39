#include "song/StandardMidiFile.h"

#include "engine/Engine.h"
#include "engine/InstrumentNames.h"
#include "engine/ProductName.h"
#include "engine/Transport.h"
#include "engine/cTimer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <vector>

namespace steploom {

namespace {

constexpr int Division = 480;           // ticks per quarter note
constexpr int TicksPerStep = 120;       // a sixteenth
constexpr int DrumTicks = 60;           // a 32nd: how long a kit hit is held
constexpr std::uint8_t DrumChannel = 9; // MIDI channel 10

std::uint8_t dataByte(int v) {
    return static_cast<std::uint8_t>(v & 0x7F);
}

// One note as the sequencer plays it, in ticks from the song's start.
struct Note {
    std::int64_t start;
    std::int64_t end;
    std::uint8_t key;
    std::uint8_t velocity;
};

// A track's events with their deltas, written in time order.
class TrackWriter {
public:
    void event(std::int64_t tick, std::initializer_list<std::uint8_t> body) {
        put(ModMIDI::EncodeVarLength(tick - last));
        bytes.insert(bytes.end(), body.begin(), body.end());
        last = std::max(last, tick);
    }
    void meta(std::int64_t tick, std::uint8_t type, const std::vector<std::uint8_t>& data) {
        put(ModMIDI::EncodeVarLength(tick - last));
        bytes.push_back(0xFF);
        bytes.push_back(type);
        put(ModMIDI::EncodeVarLength(static_cast<std::int64_t>(data.size())));
        bytes.insert(bytes.end(), data.begin(), data.end());
        last = std::max(last, tick);
    }
    void name(const std::string& text) { meta(0, 0x03, {text.begin(), text.end()}); }
    // The end-of-track event at `tick`, or at the last event if that is later.
    MidiTrackBytes finish(std::int64_t tick) {
        meta(std::max(tick, last), 0x2F, {});
        return std::move(bytes);
    }

private:
    void put(const MidiBytes& b) {
        for (const std::uint8_t byte : b)
            bytes.push_back(byte);
    }
    MidiTrackBytes bytes;
    std::int64_t last = 0;
};

// Writes `notes` (in the order they are played) on `channel`. Before each note-on the notes
// that have ended by then are released (earliest end first); a note of the same key still
// sounding is ended at the new note's start, so a reader never sees two note-ons of one key
// without a note-off between them.
void writeNotes(TrackWriter& w, const std::vector<Note>& notes, std::uint8_t channel) {
    struct Sounding {
        std::int64_t end;
        std::size_t order;
        std::uint8_t key;
    };
    std::vector<Sounding> sounding;
    const auto off = [&](std::int64_t tick, std::uint8_t key) {
        w.event(tick, {static_cast<std::uint8_t>(0x80 | channel), key, 0});
    };
    const auto releaseUntil = [&](std::int64_t tick) {
        for (;;) {
            const auto next = std::min_element(
                sounding.begin(), sounding.end(), [](const Sounding& a, const Sounding& b) {
                    return a.end != b.end ? a.end < b.end : a.order < b.order;
                });
            if (next == sounding.end() || next->end > tick) return;
            off(next->end, next->key);
            sounding.erase(next);
        }
    };
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const Note& n = notes[i];
        releaseUntil(n.start);
        const auto same = std::find_if(sounding.begin(), sounding.end(),
                                       [&](const Sounding& s) { return s.key == n.key; });
        if (same != sounding.end()) {
            off(n.start, n.key);
            sounding.erase(same);
        }
        w.event(n.start, {static_cast<std::uint8_t>(0x90 | channel), n.key, n.velocity});
        sounding.push_back({n.end, i, n.key});
    }
    releaseUntil(std::numeric_limits<std::int64_t>::max());
}

// Ticks a synth note of `length` steps sounds: the sequencer releases it after length x the
// step's milliseconds, bounded to 1 ms .. cTimer::MaxDelayMs, so a damaged length still gives a
// note that ends. At least one tick, so its note-off follows its note-on.
std::int64_t noteTicks(float length, double stepMs) {
    const double shortest = 1.0 / stepMs;
    const double longest = cTimer::MaxDelayMs / stepMs;
    const double steps = length >= shortest ? std::min<double>(length, longest) : shortest;
    return std::max<std::int64_t>(1, std::llround(steps * TicksPerStep));
}

std::vector<std::uint8_t> bigEndian(std::uint32_t value, int bytes) {
    std::vector<std::uint8_t> out;
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
    return out;
}

int songEntryPattern(const PatternStore& s, int entry) {
    if (entry < 0 || entry >= SongEntries) return 0;
    const int p = loadWord(s.SongArrangement[entry]);
    return p >= 1 && p <= Patterns ? p : 0;
}

} // namespace

MidiTrackBytes standardMidiFileBytes(const Engine& e) {
    const PatternStore& s = e.store;
    const TrackMixer& m = e.mixer;
    const int tempo =
        std::clamp<int>(e.vars.Tempo.load(), Transport::TempoMin, Transport::TempoMax);
    const int lastStep = e.vars.PatternLastStep.load();
    const int stepsPerEntry = std::clamp(lastStep, 0, StepsPerPattern - 1) + 1;
    const double stepMs = 15000.0 / tempo;

    // The song once, row by row, track by track, as song playback sends it.
    std::vector<Note> synth[Tracks];
    std::vector<Note> drums;
    std::int64_t tick = 0;
    for (int entry = 0; songEntryPattern(s, entry) != 0; ++entry) {
        const int base = (songEntryPattern(s, entry) - 1) * StepsPerPattern;
        for (int step = 0; step < stepsPerEntry; ++step, tick += TicksPerStep) {
            const int row = base + step;
            for (int t = 0; t < Tracks; ++t) {
                const std::int32_t kitOn = loadWord(s.KitCells[row][t].noteOn);
                const std::uint8_t kitVelocity = dataByte(kitOn >> 16);
                // A note-on of velocity 0 is a note-off: nothing sounds.
                if (kitOn != 0 && kitVelocity != 0)
                    drums.push_back({tick, tick + DrumTicks, dataByte(kitOn >> 8), kitVelocity});
                const SynthCell& c = s.SynthCells[row][t];
                const std::int32_t on = loadWord(c.noteOn);
                const std::uint8_t velocity = dataByte(on >> 16);
                if (on != 0 && velocity != 0)
                    synth[t].push_back({tick, tick + noteTicks(loadWord(c.length), stepMs),
                                        dataByte(on >> 8), velocity});
            }
        }
    }
    const std::int64_t songEnd = tick;

    std::vector<MidiTrackBytes> tracks;
    {
        TrackWriter w;
        w.name(ProductName);
        w.meta(0, 0x51, bigEndian(static_cast<std::uint32_t>(60000000 / tempo), 3));
        const std::uint8_t beats = lastStep == 11 ? 3 : lastStep == 7 ? 2 : 4;
        // Quarter-note beats, a metronome click every 24 MIDI clocks, eight 32nds a quarter.
        w.meta(0, 0x58, {beats, 2, 24, 8});
        tracks.push_back(w.finish(songEnd));
    }
    for (int t = 0; t < Tracks; ++t) {
        if (synth[t].empty()) continue;
        const auto channel = static_cast<std::uint8_t>(t);
        const int program = m.synthProgram(t);
        const std::string instrument = ProgramName(program);
        TrackWriter w;
        w.name("Synth " + std::to_string(t + 1) + (instrument.empty() ? "" : " - " + instrument));
        w.event(0, {static_cast<std::uint8_t>(0xC0 | channel), dataByte(program)});
        writeNotes(w, synth[t], channel);
        tracks.push_back(w.finish(songEnd));
    }
    if (!drums.empty()) {
        TrackWriter w;
        w.name("Drums");
        writeNotes(w, drums, DrumChannel);
        tracks.push_back(w.finish(songEnd));
    }

    MidiTrackBytes out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    const auto append = [&out](const std::vector<std::uint8_t>& b) {
        out.insert(out.end(), b.begin(), b.end());
    };
    append(bigEndian(static_cast<std::uint32_t>(tracks.size()), 2));
    append(bigEndian(Division, 2));
    for (const MidiTrackBytes& t : tracks) {
        append({'M', 'T', 'r', 'k'});
        append(bigEndian(static_cast<std::uint32_t>(t.size()), 4));
        append(t);
    }
    return out;
}

bool SaveStandardMIDI(const Engine& e, const std::string& path) {
    return ModMIDI::WriteBytes(path, standardMidiFileBytes(e));
}

} // namespace steploom
