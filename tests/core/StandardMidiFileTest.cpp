// The song's standard MIDI file (format 1, 480 ticks a quarter, a track per instrument) read
// back note for note, and both MIDI exports played to their end by FluidSynth's file player.
#include "song/StandardMidiFile.h"

#include "MidiFileReader.h"
#include "engine/Engine.h"
#include "audio/SoundBuffers.h"
#include "audio/VirtualTimerService.h"
#include "song/SongPlayer.h"

#include "SongFixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fluidsynth.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

using namespace steploom;
using namespace steploom::test;

namespace {

const std::string SoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

struct StandardExport : ::testing::Test, test::SongProject {
    MidiFile exported() { return readMidiFile(standardMidiFileBytes(engine)); }
};

std::vector<std::string> trackNames(const MidiFile& f) {
    std::vector<std::string> names;
    for (const Track& t : f.tracks)
        names.push_back(t.meta(0x03) != nullptr ? t.meta(0x03)->text() : "");
    return names;
}

// Plays `file` with FluidSynth's MIDI file player on a synth with the General MIDI SoundFont
// and no audio driver, rendering 10 ms blocks; returns the seconds rendered until the player
// is done, or infinity when it still plays after `limit` seconds. The player stays busy while
// a voice sounds, so a note that is never released keeps it playing.
double secondsToPlay(const Bytes& file, double limit) {
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", 44100.0);
    // The player's clock is the rendered audio, not the wall clock.
    fluid_settings_setstr(settings, "player.timing-source", "sample");
    fluid_synth_t* synth = new_fluid_synth(settings);
    EXPECT_NE(fluid_synth_sfload(synth, SoundFont.c_str(), 1), FLUID_FAILED);
    fluid_player_t* player = new_fluid_player(synth);
    EXPECT_EQ(fluid_player_add_mem(player, file.data(), file.size()), FLUID_OK);
    EXPECT_EQ(fluid_player_play(player), FLUID_OK);
    constexpr int Block = 441;
    std::vector<float> left(Block), right(Block);
    long frames = 0;
    while (fluid_player_get_status(player) != FLUID_PLAYER_DONE && frames < limit * 44100) {
        fluid_synth_write_float(synth, Block, left.data(), 0, 1, right.data(), 0, 1);
        frames += Block;
    }
    const bool done = fluid_player_get_status(player) == FLUID_PLAYER_DONE;
    delete_fluid_player(player);
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return done ? frames / 44100.0 : std::numeric_limits<double>::infinity();
}

} // namespace

TEST_F(StandardExport, KnownSongReadsBackNoteForNote) {
    engine.transport.setTempo(96);
    engine.mixer.setSynthProgram(2, 40); // Violin
    engine.mixer.setSynthVolume(2, 70);
    engine.mixer.setKitVolume(1, 90);
    song({1, 2});
    kitHit(1, 0, 0);  // 36
    kitHit(1, 4, 1);  // 37, volume 90
    kitHit(2, 8, 0);  // 36
    kitHit(2, 15, 3); // 42
    synthNote(1, 0, 0, 60, 1.0f);
    synthNote(1, 2, 0, 64, 2.5f);
    synthNote(1, 6, 2, 48, 0.5f);
    synthNote(2, 3, 0, 67, 15.95f); // past the song's end
    engine.store.WaveTriggers[0][0] = -1;

    const MidiFile f = exported();
    EXPECT_EQ(f.format, 1);
    EXPECT_EQ(f.division, 480);
    ASSERT_EQ(f.tracks.size(), 4u);
    EXPECT_EQ(trackNames(f),
              (std::vector<std::string>{"Tonnika - StepLoom", "Synth 1 - Acoustic Grand Piano",
                                        "Synth 3 - Violin", "Drums"}));

    const Track& tempo = f.tracks[0];
    ASSERT_NE(tempo.meta(0x51), nullptr);
    EXPECT_EQ(tempo.meta(0x51)->data, (Bytes{0x09, 0x89, 0x68})); // 60000000 / 96 = 625000
    ASSERT_NE(tempo.meta(0x58), nullptr);
    EXPECT_EQ(tempo.meta(0x58)->data, (Bytes{4, 2, 24, 8}));
    EXPECT_TRUE(tempo.events.empty());

    // Step s of entry n is tick (16 n + s) x 120; a note lasts its length x 120 ticks.
    const auto at = [](int entry, int step) { return (16L * entry + step) * 120; };
    const Track& piano = f.tracks[1];
    ASSERT_FALSE(piano.events.empty());
    EXPECT_EQ(piano.events[0], (Event{0, 0xC0, 0, 0}));
    const Pairing p = pairNotes(piano.events);
    EXPECT_EQ(p.notes, (std::vector<Note>{{at(0, 0), at(0, 1), 0, 60, 100},
                                          {at(0, 2), at(0, 2) + 300, 0, 64, 100},
                                          {at(1, 3), at(1, 3) + 1914, 0, 67, 100}}));
    EXPECT_EQ(piano.endTick, at(1, 3) + 1914);

    const Track& violin = f.tracks[2];
    ASSERT_FALSE(violin.events.empty());
    EXPECT_EQ(violin.events[0], (Event{0, 0xC2, 40, 0}));
    EXPECT_EQ(pairNotes(violin.events).notes,
              (std::vector<Note>{{at(0, 6), at(0, 6) + 60, 2, 48, 70}}));
    EXPECT_EQ(violin.endTick, at(2, 0));

    const Track& drums = f.tracks[3];
    EXPECT_EQ(pairNotes(drums.events).notes,
              (std::vector<Note>{{at(0, 0), at(0, 0) + 60, 9, 36, 100},
                                 {at(0, 4), at(0, 4) + 60, 9, 37, 90},
                                 {at(1, 8), at(1, 8) + 60, 9, 36, 100},
                                 {at(1, 15), at(1, 15) + 60, 9, 42, 100}}));
    EXPECT_EQ(drums.endTick, at(2, 0));
    EXPECT_EQ(tempo.endTick, at(2, 0));
}

TEST_F(StandardExport, MeterAndSongLengthFollowTheBeatLength) {
    const struct { int lastStep, beats; } cases[] = {{15, 4}, {11, 3}, {7, 2}};
    song({1, 1, 1});
    for (const auto& c : cases) {
        engine.setPatternLastStep(c.lastStep);
        kitHit(1, c.lastStep, 0);
        synthNote(1, 15, 1, 72, 1.0f); // beyond a shorter beat: never played
        const MidiFile f = exported();
        ASSERT_EQ(f.tracks.size(), c.lastStep == 15 ? 3u : 2u) << c.lastStep;
        ASSERT_NE(f.tracks[0].meta(0x58), nullptr);
        EXPECT_EQ(f.tracks[0].meta(0x58)->data[0], c.beats);
        const long entry = (c.lastStep + 1) * 120L;
        EXPECT_EQ(f.tracks[0].endTick, 3 * entry);
        std::vector<long> hits;
        for (const Note& n : pairNotes(f.tracks.back().events).notes)
            hits.push_back(n.on);
        EXPECT_EQ(hits, (std::vector<long>{entry - 120, 2 * entry - 120, 3 * entry - 120}))
            << c.lastStep;
        ClearKitCell(engine.store.KitCells[c.lastStep][0]);
    }
}

// What a reader needs to pair every note: one note-off per note-on, none of one key
// overlapping on a channel, and each track on one channel.
TEST_F(StandardExport, EveryNoteOnHasItsOwnNoteOff) {
    song({1});
    synthNote(1, 0, 0, 60, 4.0f);
    synthNote(1, 1, 0, 62, 3.0f);
    synthNote(1, 2, 0, 60, 1.0f);  // the same key while the first still sounds
    synthNote(1, 14, 0, 60, 6.0f); // past the end
    engine.mixer.setKitInstrument(4, 36);
    kitHit(1, 5, 0);
    kitHit(1, 5, 4); // the same drum twice on one step
    engine.mixer.setMute(MuteKind::Synth, 5, true);
    synthNote(1, 3, 5, 50, 1.0f); // muted: song playback plays it all the same
    MakeSynthCell(engine.store.SynthCells[3][6], 6, 50, 0); // velocity 0 sounds nothing
    const MidiFile f = exported();
    EXPECT_EQ(trackNames(f),
              (std::vector<std::string>{"Tonnika - StepLoom", "Synth 1 - Acoustic Grand Piano",
                                        "Synth 6 - Lead 2 (sawtooth)", "Drums"}));
    for (std::size_t t = 1; t < f.tracks.size(); ++t) {
        const std::vector<Event>& ev = f.tracks[t].events;
        ASSERT_FALSE(ev.empty());
        EXPECT_EQ(onChannel(ev, ev[0].status & 0x0F).size(), ev.size()) << "track " << t;
        const Pairing p = pairNotes(ev);
        EXPECT_TRUE(p.unreleased.empty()) << "track " << t;
        EXPECT_TRUE(p.strayOffs.empty()) << "track " << t;
        EXPECT_EQ(p.overlaps, 0) << "track " << t;
        EXPECT_GE(f.tracks[t].endTick, ev.back().tick);
    }
    // The earlier note of a key ends where the later one begins.
    EXPECT_EQ(pairNotes(f.tracks[1].events).notes, (std::vector<Note>{{0, 240, 0, 60, 100},
                                                                      {120, 480, 0, 62, 100},
                                                                      {240, 360, 0, 60, 100},
                                                                      {1680, 2400, 0, 60, 100}}));
    EXPECT_EQ(f.tracks[1].endTick, 2400);
    EXPECT_EQ(pairNotes(f.tracks[3].events).notes,
              (std::vector<Note>{{600, 600, 9, 36, 100}, {600, 660, 9, 36, 100}}));
}

TEST_F(StandardExport, LengthsAsThePlayerReleasesThem) {
    // Tempo 120: a step is 125 ms; the player releases after 1 ms at least and after
    // 6000 ms (48 steps) at most.
    const struct {
        float length;
        long ticks;
    } cases[] = {{1.0f, 120},        {0.5f, 60}, {0.01f, 1},      {15.95f, 1914},
                 {std::nanf(""), 1}, {-3.0f, 1}, {1e9f, 48 * 120}};
    song({1});
    for (const auto& c : cases) {
        synthNote(1, 0, 0, 60, c.length);
        const std::vector<Note> notes = pairNotes(exported().tracks.at(1).events).notes;
        ASSERT_EQ(notes.size(), 1u) << c.length;
        EXPECT_EQ(notes[0].off, c.ticks) << c.length;
    }
}

TEST_F(StandardExport, FileIsWrittenWholeOrNotAtAll) {
    song({1});
    kitHit(1, 0, 0);
    QTemporaryDir dir;
    const QString path = dir.filePath("song.mid");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(1000, 'x'));
    old.close();
    ASSERT_TRUE(SaveStandardMIDI(engine, path.toStdString()));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), standardMidiFileBytes(engine));

    const QString missing = dir.filePath("no-such-folder/song.mid");
    EXPECT_FALSE(SaveStandardMIDI(engine, missing.toStdString()));
    EXPECT_FALSE(SaveStandardMIDI(engine, ""));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"song.mid"});
}

// FluidSynth's file player keeps playing while any voice sounds, so a note left without its
// note-off (an organ holds for ever) keeps it from ever finishing.
TEST_F(StandardExport, FluidSynthPlaysBothFormsToTheirEnd) {
    if (!std::filesystem::exists(SoundFont))
        FAIL() << "no SoundFont at " << SoundFont
               << ": install the Debian package timgm6mb-soundfont";
    song({1});
    for (int step = 0; step < 16; step += 4) {
        kitHit(1, step, 0);
        kitHit(1, step + 2, 3);
    }
    synthNote(1, 0, 0, 48, 2.0f);
    synthNote(1, 14, 0, 60, 4.0f);  // piano, past the end
    synthNote(1, 15, 1, 67, 4.0f);  // organ, past the end
    const double songSeconds = 2.0; // 16 steps at tempo 120
    ModMIDI midi;
    SongPlayer player(engine, midi);
    const struct {
        const char* form;
        Bytes file;
        bool drumsRingOut; // kit hits without note-offs: only the synth notes are paired
    } forms[] = {{"song window's", player.midiFileBytes(), true},
                 {"standard", standardMidiFileBytes(engine), false}};
    for (const auto& f : forms) {
        EXPECT_LE(secondsToPlay(f.file, songSeconds + 5), songSeconds + 5) << f.form;
        for (const Track& t : readMidiFile(f.file).tracks) {
            const Pairing p = pairNotes(f.drumsRingOut ? onChannel(t.events, 0) : t.events);
            EXPECT_TRUE(p.unreleased.empty()) << f.form;
            EXPECT_TRUE(p.strayOffs.empty()) << f.form;
        }
    }
}
