#include "song/ModMIDI.h"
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

#include <vector>

using namespace steploom;
using namespace steploom::test;

namespace {

Bytes bytesOf(const MidiBytes& b) {
    return Bytes(b.begin(), b.end());
}

// The file's tracks, each as its channel events.
std::vector<std::vector<Event>> parseFile(const Bytes& f) {
    std::vector<std::vector<Event>> tracks;
    for (const Track& t : readMidiFile(f).tracks)
        tracks.push_back(t.events);
    return tracks;
}

Bytes readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray a = f.readAll();
    return Bytes(a.begin(), a.end());
}

struct SongExport : ::testing::Test, test::SongProject {
    ModMIDI midi;
    SongPlayer player{engine, midi};
    QTemporaryDir dir;

    // Song track events (the first track) of the exported file.
    std::vector<Event> songEvents() { return parseFile(player.midiFileBytes()).at(0); }
    // Pretends the last playback made `passes` passes with a piano recording kept.
    void recordedAlong(int passes) {
        engine.vars.SongPassCount.store(passes);
        midi.MidiTake = {0x00, 0x90, 60, 90};
    }
};

} // namespace

TEST(ModMIDI, VariableLengthQuantities) {
    const std::vector<std::pair<std::int64_t, Bytes>> cases = {
        {0, {0x00}},
        {30, {0x1E}},
        {127, {0x7F}},
        {128, {0x81, 0x00}},
        {200, {0x81, 0x48}},
        {480, {0x83, 0x60}},
        {0x3FFF, {0xFF, 0x7F}},
        {0x4000, {0x81, 0x80, 0x00}},
        {0x200000, {0x81, 0x80, 0x80, 0x00}},
        {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
        // Beyond what a MIDI file can hold: the largest delta, never a fifth byte.
        {0x10000000, {0xFF, 0xFF, 0xFF, 0x7F}},
        {-5, {0x00}},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(bytesOf(ModMIDI::EncodeVarLength(value)), expected) << value;
}

TEST(ModMIDI, EncodersWriteFullStatusAndRememberProgramAndNote) {
    ModMIDI m;
    EXPECT_EQ(m.LastMidiProgram, -8);
    EXPECT_EQ(bytesOf(m.EncodeNoteOn(200, 60, 100, 0)), (Bytes{0x81, 0x48, 0x90, 60, 100}));
    EXPECT_EQ(m.LastMidiNote, 60);
    EXPECT_EQ(bytesOf(ModMIDI::EncodeNoteOff(30, 36, 0, 9)), (Bytes{0x1E, 0x89, 36, 0}));
    EXPECT_EQ(bytesOf(m.EncodeProgramChange(17, 0)), (Bytes{0x00, 0xC0, 17}));
    EXPECT_EQ(m.LastMidiProgram, 17);
    EXPECT_EQ(bytesOf(ModMIDI::EncodeWord16(0x1234)), (Bytes{0x12, 0x34}));
    EXPECT_EQ(bytesOf(ModMIDI::EncodeWord32(0x01020304)), (Bytes{1, 2, 3, 4}));
    // A damaged value never becomes a status byte.
    EXPECT_EQ(bytesOf(m.EncodeNoteOn(0, 200, 255, 9)), (Bytes{0x00, 0x99, 200 & 0x7F, 0x7F}));

    m.MidiTake = {1, 2, 3};
    m.PendingNoteOffs.push_back({1.0, 60, 0});
    m.ResetMidiTrack();
    EXPECT_TRUE(m.MidiTake.empty());
    EXPECT_TRUE(m.PendingNoteOffs.empty());
    EXPECT_EQ(m.LastMidiProgram, -8);
    EXPECT_EQ(m.LastMidiNote, 0);
}

TEST_F(SongExport, OneKitHitAtTempo120IsExactlyHeaderAndTrack) {
    song({1});
    kitHit(1, 0, 0); // instrument 36, volume 100
    const QString path = dir.filePath("one.mid");
    ASSERT_TRUE(player.SaveMIDI(path.toStdString()));
    const Bytes expected = {'M',  'T',  'h',  'd',  0,    0,    0,    6,    0,    0,    0,    1,
                            0,    120,  'M',  'T',  'r',  'k',  0,    0,    0,    13,   0x00, 0x99,
                            0x24, 0x64, 0x83, 0x60, 0x89, 0x24, 0x00, 0x00, 0xFF, 0x2F, 0x00};
    EXPECT_EQ(readFile(path), expected);
    // The division follows the tempo.
    engine.transport.setTempo(87);
    EXPECT_EQ(player.midiFileBytes()[13], 87);
}

TEST_F(SongExport, ProgramChangeOnlyWhenTheProgramDiffers) {
    song({1});
    // Tracks 0 and 1 (programs 0 and 17) on alternate steps, then a run on track 0.
    for (int s = 0; s < 8; ++s)
        synthNote(1, s, s % 2, 60 + s, 1.0f);
    for (int s = 8; s < 16; ++s)
        synthNote(1, s, 0, 60 + s, 1.0f);
    const auto ev = songEvents();
    std::vector<int> programsBeforeNotes;
    int changes = 0;
    for (std::size_t i = 0; i < ev.size(); ++i) {
        if (ev[i].status == 0xC0) ++changes;
        if (ev[i].status == 0x90) {
            if (i > 0 && ev[i - 1].status == 0xC0)
                programsBeforeNotes.push_back(ev[i - 1].d1);
            else
                programsBeforeNotes.push_back(-1);
        }
    }
    // Alternating: a change before each of the 8 notes; the run of track 0 (which follows
    // program 17 on step 7) needs only one.
    EXPECT_EQ(programsBeforeNotes,
              (std::vector<int>{0, 17, 0, 17, 0, 17, 0, 17, 0, -1, -1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(changes, 9);
}

TEST_F(SongExport, NoteLengthsBecomeWholeSteps) {
    // A note starting at step 0 is released after floor(length) steps.
    const std::vector<std::pair<float, long>> cases = {
        {0.5f, 0}, {1.0f, 30}, {1.5f, 30}, {2.0f, 60}, {15.95f, 450}};
    song({1});
    for (const auto& [length, ticks] : cases) {
        synthNote(1, 0, 2, 64, length);
        const auto ev = songEvents();
        ASSERT_GE(ev.size(), 3u);
        EXPECT_EQ(ev[1], (Event{0, 0x90, 64, 100})) << length;
        EXPECT_EQ(ev[2], (Event{ticks, 0x80, 64, 0})) << length;
    }
}

TEST_F(SongExport, NotesDueInOneStepAreReleasedInReverseOrder) {
    song({1});
    synthNote(1, 0, 0, 60, 1.0f);
    synthNote(1, 0, 1, 62, 1.0f);
    const auto ev = songEvents();
    ASSERT_GE(ev.size(), 6u);
    EXPECT_EQ(ev[4], (Event{30, 0x80, 62, 0}));
    EXPECT_EQ(ev[5], (Event{30, 0x80, 60, 0}));
}

// A note still sounding when the last pass ends is released right after the pass's closing kit
// note-off, just before the end of the track; every other byte is as before.
TEST_F(SongExport, LongNoteIsReleasedInTheNextPassOrAtTheEnd) {
    song({1});
    synthNote(1, 14, 0, 60, 4.0f);
    // Program change, note-on at step 14 (tick 420), the pass closed at tick 480, then the
    // note-off and the end of the track.
    const Bytes track = {0x00, 0xC0, 0, 0x83, 0x24, 0x90, 60,   100,  0x3C, 0x89,
                         36,   0,    0, 0x80, 60,   0,    0x00, 0xFF, 0x2F, 0x00};
    const Bytes file = player.midiFileBytes();
    ASSERT_EQ(file.size(), ModMIDI::HeaderSize + track.size());
    EXPECT_EQ(Bytes(file.begin() + ModMIDI::HeaderSize, file.end()), track);
    EXPECT_EQ(file[ModMIDI::HeaderSize - 1], track.size());

    auto noteOffs = [](const std::vector<Event>& ev) {
        std::vector<long> at;
        for (const Event& x : ev)
            if (x.status == 0x80) at.push_back(x.tick);
        return at;
    };
    // Two passes: the first pass's note ends 4 steps after it began (tick 540), the second's
    // at the end (tick 960).
    recordedAlong(2);
    EXPECT_EQ(noteOffs(songEvents()), (std::vector<long>{540, 960}));
}

TEST_F(SongExport, EverySynthNoteIsReleasedTheLastOnesLatestFirst) {
    song({1, 2});
    synthNote(1, 0, 0, 48, 1.0f);
    synthNote(2, 12, 0, 60, 8.0f);
    synthNote(2, 14, 3, 64, 4.0f);
    synthNote(2, 15, 1, 67, 15.95f);
    kitHit(2, 15, 2);
    for (const int passes : {1, 3}) {
        recordedAlong(passes);
        const auto ev = songEvents();
        const Pairing synth = pairNotes(onChannel(ev, 0));
        EXPECT_TRUE(synth.unreleased.empty()) << passes << " passes";
        EXPECT_TRUE(synth.strayOffs.empty()) << passes << " passes";
        EXPECT_EQ(synth.notes.size(), 4u * passes);
        // The last pass closes with track 0's kit note-off, then the notes still sounding.
        const long end = 960L * passes;
        ASSERT_GE(ev.size(), 4u);
        EXPECT_EQ(
            std::vector<Event>(ev.end() - 4, ev.end()),
            (std::vector<Event>{
                {end, 0x89, 36, 0}, {end, 0x80, 67, 0}, {end, 0x80, 64, 0}, {end, 0x80, 60, 0}}))
            << passes << " passes";
    }
}

TEST_F(SongExport, PassesJoinWithoutGapAndRestartAtTheLoopStart) {
    song({1, 2});
    kitHit(1, 0, 0);
    kitHit(2, 3, 1);
    engine.vars.SongLoopStart.store(1);
    recordedAlong(3);
    const auto ev = songEvents();
    const std::vector<Event> expected = {
        {0, 0x99, 36, 100},    {570, 0x99, 37, 100}, {960, 0x89, 36, 0}, // pass 1: parts 1, 2
        {1050, 0x99, 37, 100}, {1440, 0x89, 36, 0},                      // pass 2: part 2
        {1530, 0x99, 37, 100}, {1920, 0x89, 36, 0},                      // pass 3: part 2
    };
    EXPECT_EQ(ev, expected);
}

TEST_F(SongExport, SongEndsAtTheFirstEntryWithoutAValidPattern) {
    for (int bad : {0, 101, 255}) {
        song({1, bad, 2});
        kitHit(1, 0, 0);
        kitHit(2, 0, 0);
        const auto ev = songEvents();
        EXPECT_EQ(ev, (std::vector<Event>{{0, 0x99, 36, 100}, {480, 0x89, 36, 0}})) << bad;
    }
}

TEST_F(SongExport, PianoRecordingBecomesASecondTrackAndIsPutBack) {
    song({1});
    kitHit(1, 0, 0);
    engine.vars.SongPassCount.store(2);
    midi.MidiTake = {0x00, 0xC0, 5, 0x00, 0x90, 60, 90, 0x10, 0x80, 60, 0};
    midi.LastMidiProgram = 5;
    midi.LastMidiNote = 60;
    const ModMIDI before = midi;
    const QString path = dir.filePath("with-piano.mid");
    ASSERT_TRUE(player.SaveMIDI(path.toStdString()));
    const Bytes file = readFile(path);
    ASSERT_GE(file.size(), 14u);
    EXPECT_EQ(file[9], 1);  // format 1
    EXPECT_EQ(file[11], 2); // two tracks
    const auto tracks = parseFile(file);
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].size(), 4u); // two passes: hit + closing note-off each
    EXPECT_EQ(tracks[1],
              (std::vector<Event>{{0, 0xC0, 5, 0}, {0, 0x90, 60, 90}, {16, 0x80, 60, 0}}));
    EXPECT_EQ(Bytes(file.end() - 4, file.end()), (Bytes{0x00, 0xFF, 0x2F, 0x00}));
    EXPECT_EQ(midi.MidiTake, before.MidiTake);
    EXPECT_EQ(midi.LastMidiProgram, 5);
    EXPECT_EQ(midi.LastMidiNote, 60);
}

// A piano recording kept along with the song may end with keys still held: the second track
// releases them at its end, latest first, so the file leaves no note hanging.
TEST(ModMIDI, ExtraTakeReleasesTheNotesItLeavesSounding) {
    ModMIDI m;
    m.FinishMidiFile(120); // an empty song track: only its end-of-track
    const Bytes end = {0x00, 0xFF, 0x2F, 0x00};
    const auto plus = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Bytes released = {0, 0x90, 60, 90, 0x10, 0x80, 60, 0};
    const Bytes twoHeld = {0, 0x90, 60, 90, 5, 0x91, 64, 80};
    const Bytes zeroVelocity = {0, 0x90, 60, 90, 0x10, 0x90, 60, 0};
    const Bytes sameKeyTwice = {0, 0x90, 60, 90, 1, 0x90, 60, 90, 2, 0x80, 60, 0};
    const Bytes runningStatus = {0, 0x90, 60, 90, 0x10, 62, 90};
    const struct {
        const char* what;
        Bytes take, track;
    } cases[] = {
        {"all released", released, plus(released, end)},
        {"two held", twoHeld, plus(twoHeld, {0, 0x81, 64, 0, 0, 0x80, 60, 0, 0, 0xFF, 0x2F, 0})},
        {"velocity 0 releases", zeroVelocity, plus(zeroVelocity, end)},
        {"one of two on one key held", sameKeyTwice,
         plus(sameKeyTwice, {0, 0x80, 60, 0, 0, 0xFF, 0x2F, 0})},
        // The end-of-track keeps its time: the note-off takes its delta.
        {"held over its end-of-track",
         {0, 0x90, 60, 90, 0x20, 0xFF, 0x2F, 0},
         {0, 0x90, 60, 90, 0x20, 0x80, 60, 0, 0, 0xFF, 0x2F, 0}},
        {"unreadable: left as it is", runningStatus, plus(runningStatus, end)},
    };
    for (const auto& c : cases) {
        const Bytes file = m.fileBytes(c.take);
        const std::size_t at = ModMIDI::HeaderSize + end.size() + 8; // after "MTrk" and length
        ASSERT_GE(file.size(), at) << c.what;
        EXPECT_EQ(Bytes(file.begin() + static_cast<std::ptrdiff_t>(at), file.end()), c.track)
            << c.what;
        EXPECT_EQ(file[at - 1], c.track.size()) << c.what;
    }
}

TEST_F(SongExport, FileIsReplacedWholeOrNotAtAll) {
    song({1});
    kitHit(1, 0, 0);
    EXPECT_TRUE(player.SaveMIDI("")); // a cancelled dialog: nothing to do
    const QString path = dir.filePath("song.mid");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(1000, 'x'));
    old.close();
    ASSERT_TRUE(player.SaveMIDI(path.toStdString()));
    EXPECT_EQ(readFile(path).size(), 35u);

    const QString missing = dir.filePath("no-such-folder/song.mid");
    EXPECT_FALSE(player.SaveMIDI(missing.toStdString()));
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"song.mid"});
}
