// Soak: the sequencer plays for a long time on the sample clock, through the null output paced
// in real time, with the built-in synth, while this program's main thread (standing in for the
// UI thread) edits at random several times a second: cells, mutes, programs, volumes, kit
// instruments, tempo, the displayed pattern and the beat length. It drains the engine's mailbox
// every 16 ms, as the window does.
//
// Every MIDI word goes through a tee in front of the synth that keeps, with atomics only (the
// audio thread never allocates or locks), the number of open notes per channel and key, the
// placement of each word the clock thread sends, and the deadlines of the step ticks in a
// preallocated single-producer ring that the main thread drains.
//
// At the end all cells are cleared, the releases in flight are waited for, and the open notes
// left are the hanging notes. The report goes to stdout; the exit status is 1 when any figure
// expected to be zero is not.
//
//   soak [--minutes N | --seconds N] [--seed N]
#include "engine/Engine.h"
#include "audio/Mixer.h"
#include "audio/FrameTime.h"
#include "midi/MidiOut.h"
#include "audio/NullAudioOutput.h"
#include "audio/SampleClock.h"
#include "system/SoundFontPath.h"
#include "midi/SynthMidiOut.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace steploom;

namespace {

// What the tee counts. Written by any sender thread with atomics; read by the main thread.
struct MidiCounters {
    static constexpr int Keys = 16 * 128;
    std::array<std::atomic<std::int32_t>, Keys> open{}; // note-ons not yet released
    std::atomic<std::uint64_t> words{0};
    std::atomic<std::uint64_t> noteOns{0};
    std::atomic<std::uint64_t> noteOffs{0};
    std::atomic<std::uint64_t> unmatchedOffs{0}; // a note-off for a key with no open note
    std::atomic<std::uint64_t> resets{0};
    // Words sent on the clock thread (the ticks and the releases).
    std::atomic<std::uint64_t> clockWords{0};
    std::atomic<std::uint64_t> lateWords{0}; // stamped on a frame already rendered
    std::atomic<std::int64_t> worstPlacement{0}; // |applied frame - deadline frame|, frames

    // Step-tick deadlines (ns), single producer (the clock thread), single consumer (main).
    static constexpr std::uint32_t RingSize = 1u << 16;
    std::array<Nanos, RingSize> ring{};
    std::atomic<std::uint32_t> ringHead{0};
    std::atomic<std::uint32_t> ringTail{0};
    std::atomic<std::uint64_t> ringOverflows{0};
    Nanos lastTick = -1; // clock thread only

    void noteOn(int channel, int key) {
        noteOns.fetch_add(1, std::memory_order_relaxed);
        open[channel * 128 + key].fetch_add(1, std::memory_order_relaxed);
    }
    void noteOff(int channel, int key) {
        noteOffs.fetch_add(1, std::memory_order_relaxed);
        std::atomic<std::int32_t>& n = open[channel * 128 + key];
        std::int32_t v = n.load(std::memory_order_relaxed);
        while (v > 0 && !n.compare_exchange_weak(v, v - 1, std::memory_order_relaxed)) {
        }
        if (v <= 0)
            unmatchedOffs.fetch_add(1, std::memory_order_relaxed);
    }
    void clearChannel(int channel) {
        for (int k = 0; k < 128; ++k)
            open[channel * 128 + k].store(0, std::memory_order_relaxed);
    }
    std::int64_t openNotes() const {
        std::int64_t n = 0;
        for (const auto& o : open)
            n += o.load(std::memory_order_relaxed);
        return n;
    }
    void pushTick(Nanos when) {
        const std::uint32_t h = ringHead.load(std::memory_order_relaxed);
        if (h - ringTail.load(std::memory_order_acquire) >= RingSize) {
            ringOverflows.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        ring[h % RingSize] = when;
        ringHead.store(h + 1, std::memory_order_release);
    }
};

// Passes every word to the synth and counts it. Never allocates, locks or waits.
class TeeMidiOut final : public MidiOut {
public:
    TeeMidiOut(std::unique_ptr<MidiOut> inner, SampleClock& clock, MidiCounters& c)
        : inner(std::move(inner)), clock(clock), c(c) {}

    void shortMsg(std::uint32_t word, Nanos when) override {
        count(word, when);
        inner->shortMsg(word, when);
    }
    void reset(Nanos when) override {
        c.resets.fetch_add(1, std::memory_order_relaxed);
        for (int ch = 0; ch < 16; ++ch)
            c.clearChannel(ch);
        inner->reset(when);
    }

private:
    void count(std::uint32_t word, Nanos when) {
        c.words.fetch_add(1, std::memory_order_relaxed);
        const int status = static_cast<int>(word & 0xF0u);
        const int channel = static_cast<int>(word & 0x0Fu);
        const int d1 = static_cast<int>((word >> 8) & 0x7Fu);
        const int d2 = static_cast<int>((word >> 16) & 0x7Fu);
        if (status == 0x90 && d2 > 0)
            c.noteOn(channel, d1);
        else if (status == 0x80 || status == 0x90)
            c.noteOff(channel, d1);
        else if (status == 0xB0 && (d1 == 120 || d1 == 123))
            c.clearChannel(channel);
        if (!SampleClock::insideProcess())
            return;
        // Clock thread: where the synth applies the word. The synth takes it on the 64-frame
        // block boundary nearest its deadline frame, or at once when that block has already
        // been rendered (a late word).
        c.clockWords.fetch_add(1, std::memory_order_relaxed);
        const std::int64_t deadline = frameAt(when, Mixer::SampleRate);
        const std::int64_t rendered = clock.position();
        const std::int64_t block = Mixer::BlockFrames;
        const std::int64_t nearest = (deadline + block / 2) / block * block;
        const std::int64_t applied = std::max(rendered, nearest);
        if (deadline < rendered)
            c.lateWords.fetch_add(1, std::memory_order_relaxed);
        const std::int64_t err = applied > deadline ? applied - deadline : deadline - applied;
        if (err > c.worstPlacement.load(std::memory_order_relaxed))
            c.worstPlacement.store(err, std::memory_order_relaxed);
        // Kit words (channel 10) and program changes are sent by the step tick only (on the
        // clock thread); the first one with a new stamp marks a step.
        if ((channel == 9 || status == 0xC0) && when != c.lastTick) {
            c.lastTick = when;
            c.pushTick(when);
        }
    }

    std::unique_ptr<MidiOut> inner;
    SampleClock& clock;
    MidiCounters& c;
};

long residentKb() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

PcmSound shortSample(int t) {
    PcmSound s;
    s.channels = 1;
    s.bitsPerSample = 16;
    s.sampleRate = 22050;
    const int frames = 2205; // 0.1 s
    s.data.resize(static_cast<std::size_t>(frames) * 2);
    const double hz = 220.0 * (t + 1);
    for (int i = 0; i < frames; ++i) {
        const double env = 1.0 - static_cast<double>(i) / frames;
        const auto v = static_cast<std::int16_t>(
            12000.0 * env * std::sin(2.0 * 3.14159265358979 * hz * i / s.sampleRate));
        s.data[2 * i] = static_cast<std::uint8_t>(v & 0xFF);
        s.data[2 * i + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    }
    return s;
}

constexpr int PatternsUsed = 4;

void fillPatterns(Engine& e, std::mt19937& rng) {
    std::uniform_int_distribution<int> note(36, 84), vol(60, 127), len(25, 400);
    for (int row = 0; row < PatternsUsed * StepsPerPattern; ++row) {
        for (int t = 0; t < Tracks; ++t) {
            MakeKitCell(e.store.KitCells[row][t], e.mixer.kitInstrument(t), e.mixer.kitVolume(t));
            MakeSynthCell(e.store.SynthCells[row][t], t, note(rng), vol(rng));
            storeWord(e.store.SynthCells[row][t].length, static_cast<float>(len(rng)) / 100.0f);
            storeWord<WaveCell>(e.store.WaveTriggers[row][t], -1);
        }
    }
}

// The main thread's edits, each as the window's control would make it.
struct Editor {
    Engine& e;
    std::mt19937& rng;
    std::array<std::uint64_t, 10> done{};

    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    void one() {
        const int kind = pick(0, 9);
        ++done[kind];
        const int t = pick(0, Tracks - 1);
        const int row = pick(0, PatternsUsed * StepsPerPattern - 1);
        switch (kind) {
        case 0: // a kit cell set or cleared (track 0 stays set: it marks every step)
            if (t != 0 && pick(0, 3) == 0)
                ClearKitCell(e.store.KitCells[row][t]);
            else
                MakeKitCell(e.store.KitCells[row][t], e.mixer.kitInstrument(t),
                            e.mixer.kitVolume(t));
            break;
        case 1: { // synth cells: a burst of new notes with their lengths, as a paste writes them
            CellEdit edit;
            const int n = pick(1, 16);
            for (int i = 0; i < n; ++i) {
                const int r = pick(0, PatternsUsed * StepsPerPattern - 1);
                const int tr = pick(0, Tracks - 1);
                SynthCell& c = e.store.SynthCells[r][tr];
                if (pick(0, 5) == 0) {
                    ClearSynthCell(c);
                } else {
                    MakeSynthCell(c, tr, pick(24, 96), pick(40, 127));
                    storeWord(c.length, static_cast<float>(pick(1, 1595)) / 100.0f);
                }
            }
            break;
        }
        case 2: // a wave trigger
            storeWord<WaveCell>(e.store.WaveTriggers[row][t], pick(0, 3) == 0 ? 0 : -1);
            break;
        case 3: { // a mute (kit track 0 stays audible: it marks every step)
            const auto mk = static_cast<MuteKind>(pick(0, 2));
            if (!(mk == MuteKind::Kit && t == 0))
                e.mixer.setMute(mk, t, pick(0, 2) == 0);
            break;
        }
        case 4:
            e.mixer.setSynthProgram(t, pick(0, 127));
            break;
        case 5: // volumes (kit and synth volumes rewrite the track's cells in every row)
            switch (pick(0, 2)) {
            case 0: e.mixer.setKitVolume(t, pick(40, 127)); break;
            case 1: e.mixer.setSynthVolume(t, pick(40, 127)); break;
            default: e.mixer.setWaveVolume(t, pick(0, 100)); break;
            }
            break;
        case 6: // the kit instrument: every cell of the track gets new note-on/note-off words
            e.mixer.setKitInstrument(t, pick(TrackMixer::KitInstrumentMin,
                                             TrackMixer::KitInstrumentMax));
            break;
        case 7: // tempo, mostly fast
            e.transport.setTempo(pick(0, 3) == 0 ? pick(Transport::TempoMin, Transport::TempoMax)
                                                 : pick(180, Transport::TempoMax));
            break;
        case 8:
            e.setDisplayedPattern(pick(0, PatternsUsed - 1));
            break;
        default: {
            static constexpr int Beats[] = {15, 11, 7};
            e.setPatternLastStep(Beats[pick(0, 2)]);
            break;
        }
        }
    }
};

// Step periods (frames) the tempo control can set: RoundMs(60000 / tempo / 4) ms each.
std::vector<std::int64_t> stepPeriodsNs() {
    std::set<std::int64_t> s;
    for (int t = Transport::TempoMin; t <= Transport::TempoMax; ++t)
        s.insert(static_cast<std::int64_t>(RoundMs(60000.0 / t / 4.0)) * 1'000'000);
    return {s.begin(), s.end()};
}

struct TickStats {
    std::uint64_t ticks = 0;
    std::int64_t worstGridFrames = 0; // interval's distance from the nearest step period
    Nanos last = -1;
};

void drainTicks(MidiCounters& c, TickStats& st, const std::vector<std::int64_t>& periods) {
    std::uint32_t tail = c.ringTail.load(std::memory_order_relaxed);
    const std::uint32_t head = c.ringHead.load(std::memory_order_acquire);
    for (; tail != head; ++tail) {
        const Nanos when = c.ring[tail % MidiCounters::RingSize];
        ++st.ticks;
        if (st.last >= 0) {
            const Nanos d = when - st.last;
            std::int64_t best = INT64_MAX;
            for (std::int64_t p : periods) {
                // A tick interval is one step period (a tempo change re-arms the step timer on
                // the following step, so each interval is the old or the new period).
                const std::int64_t f = std::llabs(framesIn(d, Mixer::SampleRate) - framesIn(p, Mixer::SampleRate));
                best = std::min(best, f);
            }
            st.worstGridFrames = std::max(st.worstGridFrames, best);
        }
        st.last = when;
    }
    c.ringTail.store(tail, std::memory_order_release);
}

} // namespace

int main(int argc, char** argv) {
    double seconds = 30 * 60;
    unsigned seed = 20261213;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--minutes") == 0)
            seconds = 60.0 * std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--seed") == 0)
            seed = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
    }
    if (argc % 2 == 0 || seconds <= 0) {
        std::fprintf(stderr, "usage: soak [--minutes N | --seconds N] [--seed N]\n");
        return 2;
    }

    const std::string soundFont = FindSoundFont();
    Mixer audio;
    if (soundFont.empty() || !audio.loadSoundFont(soundFont)) {
        std::fprintf(stderr, "soak: no General MIDI SoundFont could be loaded\n");
        return 2;
    }
    SampleClock clock(audio);
    MidiCounters counters;
    Engine engine(clock, audio);
    engine.MidiOut.attach(std::make_unique<TeeMidiOut>(openSynthOut(audio), clock, counters));

    std::mt19937 rng(seed);
    for (int t = 0; t < Tracks; ++t) {
        audio.load(t, shortSample(t));
        engine.mixer.setWaveControlsEnabled(t, true);
    }
    fillPatterns(engine, rng);
    engine.transport.setTempo(Transport::TempoMax);
    engine.setDisplayedPattern(0);

    NullAudioOutput output;
    if (!output.start(clock)) {
        std::fprintf(stderr, "soak: the null output did not start\n");
        return 2;
    }
    engine.transport.play();

    using Clock = std::chrono::steady_clock;
    const auto periods = stepPeriodsNs();
    TickStats ticks;
    Editor editor{engine, rng};
    const auto pump = [&](Clock::duration d) {
        const auto until = Clock::now() + d;
        while (Clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
            engine.drainMailbox();
            drainTicks(counters, ticks, periods);
        }
    };

    pump(std::chrono::seconds(5)); // warm-up: the synth's voices and the queues settle
    const long rssStart = residentKb();
    const std::uint64_t notesAtStart = counters.noteOns.load();
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(seconds));
    std::exponential_distribution<double> gap(6.0); // about six edits a second
    std::uint64_t edits = 0;
    while (Clock::now() < end) {
        pump(std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(std::min(gap(rng), 1.0))));
        editor.one();
        ++edits;
    }
    const long rssEnd = residentKb();

    // Wind down: clear every cell, then wait out the longest release (16 steps at tempo 40).
    for (int row = 0; row < Rows; ++row)
        for (int t = 0; t < Tracks; ++t) {
            ClearKitCell(engine.store.KitCells[row][t]);
            ClearSynthCell(engine.store.SynthCells[row][t]);
        }
    pump(std::chrono::milliseconds(cTimer::MaxDelayMs + 1000));
    const std::int64_t hanging = counters.openNotes();
    engine.transport.stop();
    pump(std::chrono::milliseconds(200));
    output.stop();
    drainTicks(counters, ticks, periods);

    const std::uint64_t late = clock.lateEventCount();
    const std::uint64_t dropped = clock.droppedEventCount();
    const std::uint64_t underruns = clock.underrunCount();
    const std::uint64_t notes = counters.noteOns.load() - notesAtStart;

    std::printf("StepLoom soak: %.0f s of editing (after 5 s warm-up), seed %u\n", seconds, seed);
    std::printf("  SoundFont                 %s\n", soundFont.c_str());
    std::printf("  edits                     %llu (cells %llu/%llu/%llu, mutes %llu, programs "
                "%llu, volumes %llu, kit instruments %llu, tempo %llu, pattern %llu, beat %llu)\n",
                static_cast<unsigned long long>(edits),
                static_cast<unsigned long long>(editor.done[0]),
                static_cast<unsigned long long>(editor.done[1]),
                static_cast<unsigned long long>(editor.done[2]),
                static_cast<unsigned long long>(editor.done[3]),
                static_cast<unsigned long long>(editor.done[4]),
                static_cast<unsigned long long>(editor.done[5]),
                static_cast<unsigned long long>(editor.done[6]),
                static_cast<unsigned long long>(editor.done[7]),
                static_cast<unsigned long long>(editor.done[8]),
                static_cast<unsigned long long>(editor.done[9]));
    std::printf("  step ticks                %llu\n", static_cast<unsigned long long>(ticks.ticks));
    std::printf("  MIDI words                %llu (%llu on the clock thread)\n",
                static_cast<unsigned long long>(counters.words.load()),
                static_cast<unsigned long long>(counters.clockWords.load()));
    std::printf("  note-ons / note-offs      %llu / %llu (%llu note-ons while editing)\n",
                static_cast<unsigned long long>(counters.noteOns.load()),
                static_cast<unsigned long long>(counters.noteOffs.load()),
                static_cast<unsigned long long>(notes));
    std::printf("  resets                    %llu\n",
                static_cast<unsigned long long>(counters.resets.load()));
    std::printf("  VmRSS start / end         %ld kB / %ld kB\n", rssStart, rssEnd);
    std::printf("Expected zero:\n");
    bool ok = true;
    const auto zero = [&](const char* what, long long v) {
        std::printf("  %-32s %lld%s\n", what, v, v == 0 ? "" : "   <-- NOT ZERO");
        ok = ok && v == 0;
    };
    zero("hanging notes", hanging);
    zero("note-offs with no open note", static_cast<long long>(counters.unmatchedOffs.load()));
    zero("late events (clock)", static_cast<long long>(late));
    zero("dropped events (clock)", static_cast<long long>(dropped));
    zero("underruns (clock)", static_cast<long long>(underruns));
    zero("late words (tee)", static_cast<long long>(counters.lateWords.load()));
    zero("tick ring overflows", static_cast<long long>(counters.ringOverflows.load()));
    zero("step interval off the grid, frames", static_cast<long long>(ticks.worstGridFrames));
    std::printf("Tick-to-frame error: for every word sent on the clock thread (step ticks and\n"
                "note releases), |frame the synth applies it on - frame its deadline maps to|,\n"
                "where the synth applies a word on the 64-frame block nearest its deadline frame,\n"
                "or at once if that block is already rendered. Bound: %d frames.\n",
                Mixer::BlockFrames / 2);
    const std::int64_t worst = counters.worstPlacement.load();
    std::printf("  worst tick-to-frame error %lld frames (%.3f ms)%s\n",
                static_cast<long long>(worst), 1000.0 * static_cast<double>(worst) / 44100.0,
                worst <= Mixer::BlockFrames / 2 ? "" : "   <-- OVER THE BOUND");
    ok = ok && worst <= Mixer::BlockFrames / 2;
    std::printf("Step interval off the grid: each interval between consecutive step deadlines,\n"
                "against the nearest step period a tempo sets (RoundMs(60000/tempo/4) ms).\n");
    std::printf("RESULT: %s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
