// The audio thread never allocates: this test binary replaces the global operator new, and
// every allocation made while a thread is inside SampleClock::process() (firing the timer
// events due in a buffer and rendering it) is recorded. A pattern, a song, the piano and the
// music player then run offline on the sample clock, the code a sound card's callback runs,
// with the built-in synth, sample voices and background music sounding.
// (FluidSynth's own C allocations are not seen here; the engine keeps them off the audio
// thread by preparing the synth beforehand.)
#include "engine/Engine.h"
#include "piano/MusicPlayer.h"
#include "piano/PianoKeyboard.h"
#include "audio/Mixer.h"
#include "audio/OfflineRenderer.h"
#include "system/Prompts.h"
#include "audio/SampleClock.h"
#include "song/ModMIDI.h"
#include "song/SongPlayer.h"

#include "MidiFileBytes.h"
#include "midi/SynthMidiOut.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>

using namespace steploom;

namespace {

std::atomic<std::uint64_t> audioThreadAllocations{0};
std::atomic<std::size_t> lastAudioThreadSize{0};

void* allocate(std::size_t n, std::size_t align = 0) {
    if (SampleClock::insideProcess()) {
        audioThreadAllocations.fetch_add(1, std::memory_order_relaxed);
        lastAudioThreadSize.store(n, std::memory_order_relaxed);
    }
    if (n == 0) n = 1;
    void* p =
        align == 0 ? std::malloc(n) : std::aligned_alloc(align, (n + align - 1) / align * align);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

} // namespace

void* operator new(std::size_t n) {
    return allocate(n);
}
void* operator new[](std::size_t n) {
    return allocate(n);
}
void* operator new(std::size_t n, std::align_val_t a) {
    return allocate(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return allocate(n, static_cast<std::size_t>(a));
}
// The nothrow forms too (std::stable_sort's temporary buffer takes one): every form must come
// from malloc, since every replaced delete frees with free().
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return allocate(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return allocate(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    try {
        return allocate(n, static_cast<std::size_t>(a));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    try {
        return allocate(n, static_cast<std::size_t>(a));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}

namespace {

const std::string SoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

PcmSound tone() {
    PcmSound s;
    s.channels = 1;
    s.bitsPerSample = 16;
    s.sampleRate = 22050;
    for (int i = 0; i < 4000; ++i) {
        const auto v = static_cast<std::int16_t>(6000 * std::sin(i * 0.07));
        s.data.push_back(static_cast<std::uint8_t>(v & 0xFF));
        s.data.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    }
    return s;
}

// An engine on the sample clock with the built-in synth and a sample on every wave track, and
// every track set on every step of patterns 1 and 2.
struct AudioRig {
    Mixer audio;
    SampleClock clock{audio};
    OfflineRenderer renderer{clock, 256};
    Engine engine{clock, audio};

    AudioRig() {
        EXPECT_TRUE(audio.loadSoundFont(SoundFont));
        engine.MidiOut.attach(openSynthOut(audio));
        for (int t = 0; t < Tracks; ++t)
            EXPECT_TRUE(audio.load(t, tone()));
        for (int row = 0; row < 2 * StepsPerPattern; ++row)
            for (int t = 0; t < Tracks; ++t) {
                MakeKitCell(engine.store.KitCells[row][t], 35 + t + row % 5, 100);
                MakeSynthCell(engine.store.SynthCells[row][t], t, 48 + (row + 3 * t) % 24, 90);
                storeWord(engine.store.SynthCells[row][t].length, 0.5f + (row % 3));
                storeWord<WaveCell>(engine.store.WaveTriggers[row][t], row % 2 ? -1 : 0);
            }
        EXPECT_TRUE(engine.transport.setTempo(240));
    }
    // Renders `ms` of sound in buffers, calling `between` on this (the UI) thread after each.
    template <typename F> void run(int ms, F&& between) {
        for (int done = 0; done < ms; done += 20) {
            renderer.render(44100 / 50);
            between();
        }
    }
    void run(int ms) {
        run(ms, [] {});
    }
};

struct AudioThreadAllocation : ::testing::Test {
    void SetUp() override {
        if (!std::filesystem::exists(SoundFont))
            GTEST_FAIL() << "no SoundFont at " << SoundFont
                         << ": install the Debian package timgm6mb-soundfont";
        audioThreadAllocations = 0;
    }
    void TearDown() override {
        EXPECT_EQ(audioThreadAllocations.load(), 0u)
            << "the last one of " << lastAudioThreadSize.load() << " bytes";
    }
};

} // namespace

// First, that the recorder sees what it must.
TEST_F(AudioThreadAllocation, AnAllocationInsideACallbackIsRecorded) {
    Mixer audio;
    SampleClock clock(audio);
    audioThreadAllocations = 0;
    clock.setEvent(
        1,
        [](void*, TimerId, std::uint64_t) {
            auto* p = new int(1); // the fault the other tests look for
            delete p;
        },
        nullptr, 0, false);
    std::vector<float> out(2 * 256);
    clock.process(out.data(), 256);
    EXPECT_EQ(audioThreadAllocations.load(), 1u);
    auto* q = new int(2); // outside process(): not the audio thread's
    delete q;
    EXPECT_EQ(audioThreadAllocations.load(), 1u);
    audioThreadAllocations = 0;
}

TEST_F(AudioThreadAllocation, PatternPlaysWithoutAllocatingOnTheAudioThread) {
    AudioRig rig;
    rig.engine.transport.setPlayRangeLength(2);
    rig.engine.transport.play();
    int i = 0;
    rig.run(3000, [&] {
        // Edits, mutes and tempo changes from the UI thread while it plays.
        ++i;
        rig.engine.mixer.setMute(static_cast<MuteKind>(i % 3), i % Tracks, i % 4 == 0);
        rig.engine.mixer.setSynthProgram(i % Tracks, i % 128);
        MakeKitCell(rig.engine.store.KitCells[i % 32][i % Tracks], 40, 100);
        if (i % 30 == 0) rig.engine.transport.setTempo(200 + i % 60);
        rig.engine.drainMailbox();
    });
    rig.engine.transport.stop();
    rig.run(1000);
}

TEST_F(AudioThreadAllocation, SongPlaysWithoutAllocatingOnTheAudioThread) {
    AudioRig rig;
    ModMIDI midi;
    SongPlayer player(rig.engine, midi);
    for (int i = 0; i < 4; ++i)
        rig.engine.store.SongArrangement[i] = static_cast<std::uint8_t>(1 + i % 2);
    rig.engine.vars.LoopSong.store(-1);
    ASSERT_TRUE(player.PlaySong(false, 0));
    int i = 0;
    rig.run(4000, [&] {
        if (++i % 5 == 0) player.poll();
        rig.engine.drainMailbox();
    });
    player.Stop();
    rig.run(1000);
}

TEST_F(AudioThreadAllocation, PianoPlaysWithoutAllocatingOnTheAudioThread) {
    AudioRig rig;
    PianoKeyboard piano(rig.engine);
    piano.setChord(10); // Dominant 7th: notes on the clock after the key
    piano.setChordDelay(30);
    const int keys[] = {'Q', 'W', 'E', 'R', 'T', 'Y', 'Z', 'X', 'C'};
    int i = 0;
    rig.run(3000, [&] {
        const int key = keys[i % 9];
        if (i % 2 == 0)
            piano.keyPressed(key, 0);
        else
            piano.keyReleased(keys[(i - 1) % 9], 0);
        piano.drainChordNotes();
        ++i;
    });
    rig.run(1000, [&] { piano.drainChordNotes(); });
}

TEST_F(AudioThreadAllocation, MusicPlayerPlaysWithoutAllocatingOnTheAudioThread) {
    AudioRig rig;
    QTemporaryDir dir;
    const std::string file = dir.filePath(QStringLiteral("beat.mid")).toStdString();
    {
        const auto bytes = test::DrumBars(250000);
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    ScriptedPrompts prompts;
    MusicPlayer player(&rig.audio, prompts, SoundFont, [] { return 0; });
    ASSERT_TRUE(player.InitDirectMusic());
    player.playChosenFile(file);
    // With the pattern playing beside it.
    rig.engine.transport.play();
    rig.run(5000); // the two bars repeat more than twice
    player.StopMIDI();
    rig.engine.transport.stop();
    rig.run(500);
}
