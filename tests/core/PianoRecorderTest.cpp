// The piano's note recording and replays: the song text and the MIDI take written while keys
// are played, the time marks, Delete, the song replay and the robot player on the 10 ms clock,
// the tempo, the switches that exclude each other, the slots and the .sng / .mid saves.
#include "piano/PianoRecorder.h"
#include "PianoRig.h"
#include "files/FileDialogKind.h"
#include "piano/PianoKeys.h"
#include "piano/SongText.h"
#include "system/Prompts.h"
#include "song/ModMIDI.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace steploom;

namespace {

struct RecorderRig : test::PianoRig {
    QTemporaryDir dir;
    ModMIDI midi;
    ScriptedPrompts prompts;
    PianoRecorder rec{piano, midi, prompts, dir.path()};

    void ticks(int n) {
        for (int i = 0; i < n; ++i)
            rec.tick();
    }
    // Ticks `n` times; the tick (1-based) at which each note-on of `status` came.
    std::vector<int> noteTicks(int n, int status = 0x9B) {
        std::vector<int> out;
        for (int i = 1; i <= n; ++i) {
            const std::size_t before = notesOn(status).size();
            rec.tick();
            for (std::size_t k = before; k < notesOn(status).size(); ++k)
                out.push_back(i);
        }
        return out;
    }
    std::vector<std::uint8_t> take() const { return midi.MidiTake; }
};

SongText Bytes(std::initializer_list<int> b) {
    SongText t;
    for (int v : b)
        t.append(static_cast<char>(v));
    return t;
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(PianoRecorder, RecordsKeysPausesAndTheMidiTake) {
    RecorderRig rig;
    rig.piano.setReverb(false); // releases reach the take
    rig.rec.setRec(true);
    EXPECT_TRUE(rig.rec.saveEnabled());
    EXPECT_EQ(rig.rec.ClockStep(), 10);
    rig.press('Q');
    rig.ticks(50); // 0.5 s
    rig.release('Q');
    rig.press('W');
    rig.ticks(100);
    rig.rec.setRec(false);
    EXPECT_EQ(rig.rec.player(SongKind).text,
              Bytes({'Q', 0, '|', 0x01, 0xF4, 'W', 0, '|', 0x03, 0xE8}));
    EXPECT_TRUE(rig.rec.player(SongKind).modified);
    EXPECT_TRUE(rig.rec.songText().isEmpty());
    // Program, Q on, Q off 100 ticks later (5 ms a tick), W on at once, and the closing note-off
    // of the last note, its delta capped at 127.
    EXPECT_EQ(rig.take(),
              (std::vector<std::uint8_t>{0x00, 0xC0, 0, 0x00, 0x90, 48, 100, 0x64, 0x80, 48, 0,
                                         0x00, 0x90, 50, 100, 0x7F, 0x80, 50, 0}));

    // A stop within one tick of the last key stores nothing.
    RecorderRig quick;
    quick.rec.setRec(true);
    quick.press('Q');
    quick.rec.setRec(false);
    EXPECT_TRUE(quick.rec.player(SongKind).text.isEmpty());
    EXPECT_FALSE(quick.rec.player(SongKind).modified);
}

TEST(PianoRecorder, LongPausesAreCappedAndNonNoteKeysRecordZero) {
    RecorderRig rig;
    rig.rec.setRec(true);
    rig.press('Q');
    rig.ticks(3300); // 33 s
    EXPECT_EQ(rig.rec.SongClock(), 33000);
    rig.press('W');
    EXPECT_EQ(rig.rec.songText(), Bytes({'Q', 0, '|', 0x7F, 0xFF, 'W', 0}));

    // A key without a note (the Up arrow) records the character 0; Shift+Q records "q"; the A key
    // records "A". All with the instrument box.
    RecorderRig keys;
    keys.piano.setInstrument(10);
    keys.rec.setRec(true);
    keys.press(38);
    keys.press(test::PianoRig::Shift, 1);
    keys.press('Q', 1);
    keys.release(test::PianoRig::Shift);
    keys.press('A');
    EXPECT_EQ(keys.rec.songText(), Bytes({0, 10, '|', 0, 0, 'q', 10, '|', 0, 0, 'A', 10}));
}

TEST(PianoRecorder, ReplaysAsRecordedExactlyAndInALoop) {
    // "q" plays position 1 (O1C, note 36) lit; "A" plays nothing; "@" is Shift+2, position 29.
    RecorderRig rig;
    rig.rec.player(SongKind).text = Bytes({'q', 0, 'A', 0, '@', 0});
    rig.rec.setPlay(true);
    rig.ticks(1);
    EXPECT_EQ(rig.notesOn(), (std::vector<int>{36, 37}));
    EXPECT_TRUE(rig.piano.isLit(1));
    // With no time mark the whole text is one step, and the next tick starts it again.
    rig.ticks(1);
    EXPECT_EQ(rig.notesOn(), (std::vector<int>{36, 37, 36, 37}));

    // A text cut inside its last mark or entry plays what is whole and loops.
    RecorderRig cut;
    cut.rec.player(SongKind).text = Bytes({'Q', 0, '|', 0x00});
    cut.rec.setPlay(true);
    cut.ticks(3);
    EXPECT_EQ(cut.notesOn(), (std::vector<int>{48, 48, 48}));
    RecorderRig half;
    half.rec.player(SongKind).text = Bytes({'Q', 0, 'W'});
    half.rec.setPlay(true);
    half.ticks(2);
    EXPECT_EQ(half.notesOn(), (std::vector<int>{48, 48}));
}

TEST(PianoRecorder, TempoScalesTheWaits) {
    // Q, 100 ms, W, 100 ms: the gap between the notes in ticks is the wait x TempoFactor / 10
    // plus the tick on which the wait is seen to have passed.
    const SongText song = Bytes({'Q', 0, '|', 0, 100, 'W', 0, '|', 0, 100});
    struct Case {
        int bar;
        double factor;
        int gap;
    };
    for (const Case c :
         {Case{900, 1.0, 11}, Case{800, 2.0, 21}, Case{950, 0.5, 6}, Case{1000, 0.0, 1}}) {
        RecorderRig rig;
        ASSERT_TRUE(rig.rec.setTempoBar(c.bar));
        EXPECT_DOUBLE_EQ(rig.rec.TempoFactor(), c.factor);
        rig.rec.player(SongKind).text = song;
        rig.rec.setPlay(true);
        const std::vector<int> at = rig.noteTicks(1 + 2 * c.gap);
        ASSERT_EQ(at.size(), 3u) << c.bar;
        EXPECT_EQ(at[1] - at[0], c.gap) << c.bar;
        EXPECT_EQ(at[2] - at[1], c.gap) << c.bar;
    }
    RecorderRig rig;
    EXPECT_FALSE(rig.rec.setTempoBar(1001));
    rig.rec.setTempoBar(0);
    EXPECT_EQ(rig.rec.tempoLabel(), "1000");
    rig.rec.normalTempo();
    EXPECT_EQ(rig.rec.tempoLabel(), "100");
}

TEST(PianoRecorder, CtrlPlaysTheNextGroupAtOnce) {
    RecorderRig rig;
    rig.rec.player(SongKind).text = Bytes({'Q', 0, '|', 0x10, 0, 'W', 0, '|', 0x10, 0});
    rig.rec.ctrlKey();
    EXPECT_EQ(rig.notesOn(), (std::vector<int>{48}));
    rig.rec.ctrlKey();
    EXPECT_EQ(rig.notesOn(), (std::vector<int>{48, 50}));
    rig.rec.ctrlKey();
    EXPECT_EQ(rig.notesOn(), (std::vector<int>{48, 50, 48}));
}

TEST(PianoRecorder, DeleteCutsTheLastNoteOffAndTheLastEntry) {
    RecorderRig rig;
    rig.piano.setReverb(false);
    rig.rec.setRec(true);
    rig.tap('Q');
    rig.ticks(10);
    rig.press('W');
    rig.ticks(10);
    rig.release('W');
    const std::vector<std::uint8_t> withW{0x00, 0xC0, 0, 0x00, 0x90, 48, 100, 0x00,
                                          0x80, 48,   0, 0x14, 0x90, 50, 100};
    std::vector<std::uint8_t> full = withW;
    for (int b : {0x14, 0x80, 50, 0})
        full.push_back(static_cast<std::uint8_t>(b));
    ASSERT_EQ(rig.take(), full);
    ASSERT_EQ(rig.rec.songText().size(), 7);
    rig.log->clear();
    rig.rec.deleteLastNote();
    EXPECT_EQ(rig.take(), withW);
    EXPECT_EQ(rig.rec.songText(), Bytes({'Q', 0}));
    // The blip on channel 12.
    EXPECT_EQ(rig.words(), (std::vector<std::uint32_t>{0x28CC, 0x785D9C, 0x28CC, 0x5D8C}));

    // One entry: the text keeps its two characters; the take loses the note-off, then all.
    RecorderRig one;
    one.piano.setReverb(false);
    one.rec.setRec(true);
    one.tap('Q');
    one.rec.deleteLastNote();
    EXPECT_EQ(one.rec.songText(), Bytes({'Q', 0}));
    EXPECT_EQ(one.take(), (std::vector<std::uint8_t>{0x00, 0xC0, 0, 0x00, 0x90, 48, 100}));
    one.rec.deleteLastNote();
    EXPECT_TRUE(one.take().empty());

    // A pause of 5.76 s gives the delta bytes 89 00, which look like a drum note-off: the cut
    // still falls between whole events.
    RecorderRig pause;
    pause.piano.setReverb(false);
    pause.rec.setRec(true);
    pause.press('Q');
    pause.ticks(576);
    pause.release('Q');
    ASSERT_EQ(pause.take(), (std::vector<std::uint8_t>{0x00, 0xC0, 0, 0x00, 0x90, 48, 100, 0x89,
                                                       0x00, 0x80, 48, 0}));
    pause.rec.deleteLastNote();
    EXPECT_EQ(pause.take(), (std::vector<std::uint8_t>{0x00, 0xC0, 0, 0x00, 0x90, 48, 100}));

    // Not recording: Delete does nothing.
    RecorderRig idle;
    idle.rec.player(SongKind).text = Bytes({'Q', 0});
    idle.rec.deleteLastNote();
    EXPECT_TRUE(idle.words().empty());
}

TEST(PianoRecorder, DrumsGoToChannel9AndChordsAndSongModeSetTheTicks) {
    RecorderRig rig;
    rig.piano.setDrums(true);
    rig.rec.setRec(true);
    rig.press('Q'); // drum 35
    rig.ticks(20);
    rig.press('W'); // drum 36, 200 ms = 40 ticks later
    EXPECT_EQ(rig.take(), (std::vector<std::uint8_t>{0x00, 0x99, 35, 100, 0x00, 0x89, 35, 100, 40,
                                                     0x99, 36, 100, 0x00, 0x89, 36, 100}));

    // An auto-chord with a delay of 0.2 s: every note carries 20 ticks, chord notes no others.
    RecorderRig chord;
    chord.piano.setChord(5); // Fifth
    chord.piano.setChordDelay(200);
    chord.rec.setRec(true);
    chord.ticks(10);
    chord.press('Q');
    EXPECT_EQ(chord.take(), (std::vector<std::uint8_t>{0x00, 0xC0, 0, 20 + 20, 0x90, 48, 100, 20,
                                                       0x90, 55, 100}));

    // Song mode: the song starts with the recording, the tick is tempo / 25 ms (120 -> 4), and
    // the song stops with it.
    RecorderRig song;
    int played = 0, stopped = 0;
    song.rec.songModeShowing = [] { return true; };
    song.rec.songTempo = [] { return 120; };
    song.rec.playSong = [&] { ++played; };
    song.rec.stopSong = [&] { ++stopped; };
    song.rec.setRec(true);
    EXPECT_EQ(song.rec.TickDivisor(), 4);
    EXPECT_EQ(played, 1);
    song.press('Q');
    song.ticks(10);
    song.press('W');
    EXPECT_EQ(song.take()[song.take().size() - 4], 25); // 100 ms / 4
    song.ticks(5);
    song.rec.setRec(false);
    EXPECT_EQ(stopped, 1);
    // A new recording outside song mode goes back to 5 ms.
    song.rec.songModeShowing = [] { return false; };
    song.rec.setRec(true);
    EXPECT_EQ(song.rec.TickDivisor(), 5);
}

TEST(PianoRecorder, SwitchesExcludeEachOther) {
    // Rec while the song replay runs: the replay goes off, and its reset switches Rec off.
    for (bool robot : {false, true}) {
        RecorderRig rig;
        if (robot)
            rig.rec.setRobotPlay(true);
        else
            rig.rec.setPlay(true);
        rig.rec.setRec(true);
        EXPECT_FALSE(rig.rec.recording()) << robot;
        EXPECT_FALSE(rig.rec.replaying());
        EXPECT_FALSE(rig.rec.robotPlaying());
        rig.press('Q');
        EXPECT_TRUE(rig.rec.songText().isEmpty());
        EXPECT_EQ(rig.rec.ClockStep(), 0);
    }

    // Space stops a recording without starting the robot; the next Space starts it.
    RecorderRig rig;
    rig.rec.setRec(true);
    rig.rec.spaceKey();
    EXPECT_FALSE(rig.rec.recording());
    EXPECT_FALSE(rig.rec.robotPlaying());
    rig.rec.spaceKey();
    EXPECT_TRUE(rig.rec.robotPlaying());
    // The robot recording switches the robot off, whose reset ends that recording again: the
    // next switch starts it. StopAll switches everything off.
    rig.rec.setRobotRec(true);
    EXPECT_FALSE(rig.rec.robotPlaying());
    EXPECT_FALSE(rig.rec.robotRecording());
    rig.rec.setRobotRec(true);
    EXPECT_TRUE(rig.rec.robotRecording());
    rig.rec.setPlay(true); // its reset ends the robot recording
    EXPECT_FALSE(rig.rec.robotRecording());
    rig.rec.setRobotPlay(true);
    rig.rec.StopAll();
    EXPECT_FALSE(rig.rec.replaying() || rig.rec.robotPlaying() || rig.rec.recording());
    EXPECT_EQ(rig.rec.ClockStep(), 0);

    // The robot going off leaves a running song replay's clock running.
    RecorderRig both;
    both.rec.setPlay(true);
    both.rec.setRobotPlay(true);
    both.rec.setRobotPlay(false);
    EXPECT_EQ(both.rec.ClockStep(), 10);
}

TEST(PianoRecorder, RobotPlaysQuieterOnChannel12AndRecordsTheAlternateInstrument) {
    struct Case {
        int volume, velocity;
    };
    for (const Case c : {Case{80, 75}, Case{120, 100}, Case{10, 75}}) {
        RecorderRig rig;
        rig.piano.setVolume(c.volume);
        rig.rec.player(RobotKind).text = Bytes({'Q', 33, '|', 0, 50});
        rig.rec.setRobotPlay(true);
        rig.ticks(1);
        EXPECT_EQ(rig.words(), (std::vector<std::uint32_t>{
                                   0x21CC, static_cast<std::uint32_t>(0x309C | c.velocity << 16)}))
            << c.volume;
        EXPECT_FALSE(rig.piano.isLit(8));
    }

    // Without Alt the robot records the alternate instrument (25), with Alt the instrument box;
    // the song recording the other way round.
    RecorderRig rig;
    rig.rec.setRobotRec(true);
    rig.press('Q');
    rig.press(test::PianoRig::Alt, 4);
    rig.press('W', 4);
    rig.ticks(5);
    rig.rec.setRobotRec(false);
    EXPECT_EQ(rig.rec.player(RobotKind).text, Bytes({'Q', 25, '|', 0, 0, 'W', 0, '|', 0, 50}));
    EXPECT_TRUE(rig.rec.player(RobotKind).modified);
    EXPECT_TRUE(rig.take().empty()); // the robot recording writes no MIDI
    RecorderRig song;
    song.rec.setRec(true);
    song.press('Q');
    song.press(test::PianoRig::Alt, 4);
    song.press('W', 4);
    EXPECT_EQ(song.rec.songText(), Bytes({'Q', 0, '|', 0, 0, 'W', 25}));

    // A click takes the alternate instrument without Alt, in both recordings, its mark after it.
    RecorderRig mouse;
    mouse.rec.setRec(true);
    mouse.ticks(3);
    mouse.piano.mousePressed(7); // Q
    EXPECT_EQ(mouse.rec.songText(), Bytes({'Q', 25, '|', 0, 30}));
    EXPECT_EQ(mouse.rec.SongClock(), 0);
}

TEST(PianoRecorder, SlotsLoadAndSaveTheirFiles) {
    RecorderRig rig;
    EXPECT_TRUE(rig.rec.SlotFileName(SongKind, 0).endsWith("/song1.sng"));
    EXPECT_TRUE(rig.rec.SlotFileName(RobotKind, 7).endsWith("/robot8.sng"));
    const QDir dir(rig.dir.path());
    ASSERT_TRUE(WriteSongText(dir.filePath("song3.sng"), Bytes({'E', 5})));
    ASSERT_TRUE(WriteSongText(dir.filePath("robot2.sng"), Bytes({'R', 6})));
    // The stored slots are 2 and 1; the lists load item 0 first.
    rig.piano.setSongSlot(2);
    rig.piano.setRobotSlot(1);
    rig.rec.start();
    EXPECT_EQ(rig.rec.player(SongKind).text, Bytes({'E', 5}));
    EXPECT_EQ(rig.rec.player(SongKind).slot, 2);
    EXPECT_EQ(rig.rec.player(RobotKind).text, Bytes({'R', 6}));
    EXPECT_EQ(rig.rec.songItems()[2], "song3");
    EXPECT_EQ(rig.rec.songItems()[0], "Song 1");

    // A recording replaces the slot's text; another slot writes it to its file first.
    rig.rec.setRec(true);
    rig.press('Q');
    rig.ticks(2);
    rig.rec.setRec(false);
    ASSERT_TRUE(rig.rec.selectSongSlot(4));
    EXPECT_EQ(ReadAll(dir.filePath("song3.sng")), Bytes({'Q', 0, '|', 0, 20}));
    EXPECT_TRUE(rig.rec.player(SongKind).text.isEmpty());
    EXPECT_EQ(rig.rec.songItems()[4], "Song 5");
    EXPECT_FALSE(rig.rec.selectSongSlot(8));

    // The robot: a new melody, written at the close; an unchanged slot writes nothing.
    rig.rec.setRobotRec(true);
    rig.press('W');
    rig.ticks(2);
    rig.rec.setRobotRec(false);
    rig.rec.saveSlotsAtClose();
    EXPECT_EQ(ReadAll(dir.filePath("robot2.sng")), Bytes({'W', 25, '|', 0, 20}));
    EXPECT_FALSE(QFile::exists(dir.filePath("song5.sng")));

    // A file longer than the cap is read up to the cap.
    QFile big(dir.filePath("big.sng"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(QByteArray(MaxSongFileBytes + 10, 'Q'));
    big.close();
    EXPECT_EQ(ReadSongText(big.fileName()).size(), MaxSongFileBytes);
    EXPECT_TRUE(ReadSongText(dir.filePath("none.sng")).isEmpty());
}

TEST(PianoRecorder, SaveWritesSngOrMidAndOpenReplays) {
    RecorderRig rig;
    const QDir dir(rig.dir.path());
    rig.rec.saveSong(); // disabled until Rec was switched once
    EXPECT_TRUE(rig.prompts.dialogs.empty());

    // An empty take: the message, and the item is still renamed.
    rig.rec.setRec(true);
    rig.rec.setRec(false);
    const auto answer = [&](const QString& name) {
        const QString path = dir.filePath(name);
        rig.prompts.fileAnswers.push_back({path.toStdString(), name.toStdString(), true, 0});
        return path;
    };
    const QString empty = answer("empty.MID");
    rig.rec.saveSong();
    ASSERT_EQ(rig.prompts.shown.size(), 1u);
    EXPECT_EQ(rig.prompts.shown[0].text, "Nothing recorded yet.");
    EXPECT_EQ(rig.prompts.shown[0].icon, PromptIcon::Information);
    EXPECT_FALSE(QFile::exists(empty));
    EXPECT_EQ(rig.rec.songItems()[0], "empty");

    // A recorded take: a format-0 file whose division is TempoFactor x 80, in any letter case.
    rig.rec.setRec(true);
    rig.press('Q');
    rig.ticks(3);
    rig.rec.setRec(false);
    rig.rec.setTempoBar(850); // 150: division 120
    const std::size_t takeSize = rig.take().size();
    for (const char* name : {"a.mid", "b.Mid"}) {
        const QByteArray file = ReadAll(answer(name));
        EXPECT_TRUE(file.isEmpty());
        rig.rec.saveSong();
    }
    const QByteArray a = ReadAll(dir.filePath("a.mid"));
    ASSERT_GE(a.size(), 22);
    EXPECT_EQ(a.left(4), "MThd");
    EXPECT_EQ(static_cast<unsigned char>(a[12]) * 256 + static_cast<unsigned char>(a[13]), 120);
    EXPECT_EQ(a.size(), qsizetype(22 + 7 + takeSize + 4)); // with the tempo event
    EXPECT_EQ(a.right(4), Bytes({0x00, 0xFF, 0x2F, 0x00}));
    EXPECT_TRUE(QFile::exists(dir.filePath("b.Mid")));
    EXPECT_EQ(rig.rec.songItems()[0], "b");

    // A .sng: the slot's text; the slot is no longer modified.
    const QString sng = answer("tune.sng");
    rig.rec.saveSong();
    EXPECT_EQ(ReadAll(sng), rig.rec.player(SongKind).text);
    EXPECT_FALSE(rig.rec.player(SongKind).modified);
    EXPECT_EQ(rig.rec.songItems()[0], "tune");

    // Open: the chosen file becomes the slot's text and replays; a cancel keeps the text.
    ASSERT_TRUE(WriteSongText(dir.filePath("other.sng"), Bytes({'W', 3})));
    answer("other.sng");
    rig.rec.openSong();
    EXPECT_EQ(rig.rec.player(SongKind).text, Bytes({'W', 3}));
    EXPECT_TRUE(rig.rec.replaying());
    EXPECT_EQ(rig.rec.songItems()[0], "other");
    rig.rec.openSong();
    EXPECT_EQ(rig.rec.player(SongKind).text, Bytes({'W', 3}));
    EXPECT_EQ(rig.prompts.dialogs.back(), FileDialogKind::OpenPianoSong);

    // In song mode Save exports the song instead.
    int exported = 0;
    rig.rec.songModeShowing = [] { return true; };
    rig.rec.exportSongMidi = [&] { ++exported; };
    const std::size_t dialogs = rig.prompts.dialogs.size();
    rig.rec.saveSong();
    EXPECT_EQ(exported, 1);
    EXPECT_EQ(rig.prompts.dialogs.size(), dialogs);
}

TEST(PianoRecorder, ClearEmptiesTheRecordingButKeepsTheSlot) {
    RecorderRig rig;
    rig.rec.player(SongKind).text = Bytes({'Q', 0});
    rig.rec.setRec(true);
    rig.press('W');
    rig.rec.Clear();
    EXPECT_FALSE(rig.rec.recording());
    EXPECT_TRUE(rig.rec.songText().isEmpty());
    EXPECT_TRUE(rig.take().empty());
    EXPECT_EQ(rig.rec.player(SongKind).text, Bytes({'Q', 0}));
    EXPECT_TRUE(rig.piano.playedNotes().isEmpty());
}

TEST(PianoRecorder, TheInstalledRobotMelodiesPlayInALoop) {
    // Every melody is a whole song text: groups of key entries that play a key with a General
    // MIDI program, separated by time marks, ending with the loop's pause; it loops on the robot.
    const QDir data(QStringLiteral(STEPLOOM_SOURCE_DATA_DIR));
    for (int i = 1; i <= 8; ++i) {
        const SongText t = ReadSongText(data.filePath(QStringLiteral("robot%1.sng").arg(i)));
        ASSERT_GE(t.size(), 5) << i;
        ASSERT_EQ(t[t.size() - 3], '|') << i;
        int groups = 0;
        for (qsizetype p = 0; p < t.size();) {
            if (t[p] == '|') {
                const int pause = static_cast<unsigned char>(t[p + 1]) * 256 +
                                  static_cast<unsigned char>(t[p + 2]);
                EXPECT_GT(pause, 0) << i;
                EXPECT_LE(pause, MaxTimeMark) << i;
                p += 3;
                continue;
            }
            ASSERT_LT(p + 1, t.size()) << i;
            const auto [character, mode] = ReplayKeyOf(static_cast<unsigned char>(t[p]));
            EXPECT_GT(KeyIndexOf(character, mode), 0) << i << " at " << p;
            EXPECT_LT(static_cast<unsigned char>(t[p + 1]), 128) << i;
            if (p == 0 || (p >= 3 && t[p - 3] == '|')) ++groups;
            p += 2;
        }
        EXPECT_GE(groups, 8) << i;

        RecorderRig rig;
        QFile::copy(data.filePath(QStringLiteral("robot%1.sng").arg(i)),
                    rig.rec.SlotFileName(RobotKind, 0));
        rig.rec.start();
        ASSERT_EQ(rig.rec.player(RobotKind).text, t);
        rig.rec.setRobotPlay(true);
        rig.ticks(2000); // 20 s: the loop comes round
        EXPECT_GT(rig.notesOn(0x9C).size(), static_cast<std::size_t>(2 * groups)) << i;
    }
}

// Keys whose presses come within GroupWindowMs of a group's first key join that group: the
// replay sounds them together (one Ctrl step) and Delete removes them together. Keys without a
// time stamp are groups of their own.
TEST(PianoRecorder, KeysPressedTogetherFormOneGroup) {
    RecorderRig rig;
    rig.rec.setRec(true);
    const auto press = [&](int vk, quint64 ms) {
        rig.piano.keyPressed(vk, 0, false, ms);
        rig.release(vk);
    };
    press('Q', 1000);
    rig.ticks(50);
    press('W', 2000);
    press('E', 2004);
    press('R', 2000 + PianoRecorder::GroupWindowMs); // the window's last millisecond
    press('T', 2000 + PianoRecorder::GroupWindowMs + 1);
    EXPECT_EQ(rig.rec.songText(),
              Bytes({'Q', 0, '|', 0x01, 0xF4, 'W', 0, 'E', 0, 'R', 0, '|', 0, 0, 'T', 0}));
    // Delete takes the last group, then the chord, each with the mark before it; the first
    // group stays.
    rig.rec.deleteLastNote();
    EXPECT_EQ(rig.rec.songText(), Bytes({'Q', 0, '|', 0x01, 0xF4, 'W', 0, 'E', 0, 'R', 0}));
    rig.rec.deleteLastNote();
    EXPECT_EQ(rig.rec.songText(), Bytes({'Q', 0}));
    rig.rec.deleteLastNote();
    EXPECT_EQ(rig.rec.songText(), Bytes({'Q', 0}));

    // The chord replays in one Ctrl step.
    press('W', 3000);
    press('E', 3003);
    rig.ticks(20);
    rig.rec.setRec(false);
    rig.log->clear();
    rig.rec.ctrlKey();
    EXPECT_EQ(rig.notesOn(), (std::vector<int>{48}));
    rig.rec.ctrlKey();
    EXPECT_EQ(rig.notesOn(), (std::vector<int>{48, 50, 52}));

    // Without time stamps (or after a click) every key is a group of its own.
    RecorderRig plain;
    plain.rec.setRec(true);
    plain.piano.keyPressed('Q', 0);
    plain.piano.keyPressed('W', 0);
    plain.piano.keyPressed('E', 0, false, 500);
    plain.piano.ProcessMouseKey(10);
    plain.piano.keyPressed('R', 0, false, 501);
    EXPECT_EQ(plain.rec.songText(), Bytes({'Q', 0,   '|', 0,   0, 'W', 0,   '|', 0, 0,   'E',
                                           0,   'E', 25,  '|', 0, 0,   '|', 0,   0, 'R', 0}));
}

// Shift+\ types "|", the time mark's character: it is stored as its own character and replays
// as the key it was, with the following mark read as before.
TEST(PianoRecorder, ShiftBackslashReplaysAsItsKey) {
    RecorderRig rig;
    rig.rec.setRec(true);
    rig.press(test::PianoRig::Shift, 1);
    rig.press(test::PianoRig::Backslash, 1);
    rig.release(test::PianoRig::Backslash, 1);
    rig.release(test::PianoRig::Shift);
    rig.ticks(30);
    rig.press('Q');
    rig.ticks(10);
    rig.rec.setRec(false);
    EXPECT_EQ(rig.rec.player(SongKind).text,
              Bytes({ShiftBackslashChar, 0, '|', 0x01, 0x2C, 'Q', 0, '|', 0, 100}));
    const int heard = rig.notesOn().front(); // O2D# played live
    rig.log->clear();
    rig.rec.setPlay(true);
    EXPECT_EQ(rig.noteTicks(40), (std::vector<int>{1, 32})); // 300 ms apart, no 3 s pause
    EXPECT_EQ(rig.notesOn(), (std::vector<int>{heard, 48}));
}

// A text without time marks (a damaged or foreign .sng) is one endless run of entries: each
// tick plays at most MaxEntriesPerStep of them and the rest goes on at the next tick, so the
// work of a tick stays small whatever the file's size.
TEST(PianoRecorder, AMarklessTextPlaysABoundedRunPerTick) {
    RecorderRig rig;
    SongText text;
    while (text.size() < MaxSongFileBytes)
        text += Bytes({'Q', 0, 'W', 0});
    rig.rec.player(SongKind).text = text;
    rig.rec.setPlay(true);
    for (int tick = 1; tick <= 3; ++tick) {
        rig.ticks(1);
        EXPECT_EQ(rig.notesOn().size(), std::size_t(tick * PianoRecorder::MaxEntriesPerStep));
    }
    // The run goes on where it stopped: Q and W alternate across the ticks.
    const auto on = rig.notesOn();
    for (std::size_t i = 0; i < on.size(); ++i)
        ASSERT_EQ(on[i], i % 2 == 0 ? 48 : 50) << i;
    // A chord of a few keys still plays in one step.
    RecorderRig chord;
    chord.rec.player(SongKind).text = Bytes({'Q', 0, 'W', 0, 'E', 0, '|', 0, 50});
    chord.rec.setPlay(true);
    chord.ticks(1);
    EXPECT_EQ(chord.notesOn(), (std::vector<int>{48, 50, 52}));
}

// A saved .mid starts with the tempo that makes a tick last what it lasted in the recording
// (the tick divisor's milliseconds), whatever the division; the take's bytes follow unchanged.
TEST(PianoRecorder, SavedMidiPlaysAtTheRecordedSpeed) {
    struct Case {
        const char* name;
        int songTempo; // 0: not in song mode
        int tempoBar;
        int division;
        std::uint32_t perQuarter; // microseconds
    } cases[] = {
        {"normal", 0, PianoRecorder::NormalTempoBar, 80, 400000},             // 80 ticks of 5 ms
        {"tempo 150", 0, 850, 120, 600000},                                   // 120 ticks of 5 ms
        {"song mode at 120", 120, PianoRecorder::NormalTempoBar, 80, 320000}, // 4 ms ticks
    };
    for (const Case& c : cases) {
        RecorderRig rig;
        const QDir dir(rig.dir.path());
        if (c.songTempo) {
            rig.rec.songModeShowing = [] { return true; };
            rig.rec.songTempo = [&] { return c.songTempo; };
        }
        rig.rec.setRec(true);
        rig.press('Q');
        rig.ticks(30);
        rig.press('W');
        rig.ticks(30);
        rig.rec.setRec(false);
        rig.rec.songModeShowing = nullptr; // Save writes the piano's take
        rig.rec.setTempoBar(c.tempoBar);
        const std::vector<std::uint8_t> take = rig.take();
        const QString path = dir.filePath("take.mid");
        rig.prompts.fileAnswers.push_back({path.toStdString(), "take.mid", true, 0});
        rig.rec.saveSong();
        const QByteArray file = ReadAll(path);
        ASSERT_EQ(file.size(), qsizetype(22 + 7 + take.size() + 4)) << c.name;
        EXPECT_EQ(static_cast<unsigned char>(file[12]) * 256 + static_cast<unsigned char>(file[13]),
                  c.division)
            << c.name;
        const std::uint32_t length = (static_cast<unsigned char>(file[18]) << 24) |
                                     (static_cast<unsigned char>(file[19]) << 16) |
                                     (static_cast<unsigned char>(file[20]) << 8) |
                                     static_cast<unsigned char>(file[21]);
        EXPECT_EQ(length, 7 + take.size() + 4) << c.name;
        EXPECT_EQ(file.mid(22, 7),
                  Bytes({0x00, 0xFF, 0x51, 0x03, int(c.perQuarter >> 16),
                         int((c.perQuarter >> 8) & 0xFF), int(c.perQuarter & 0xFF)}))
            << c.name;
        EXPECT_EQ(file.mid(29, qsizetype(take.size())),
                  QByteArray(reinterpret_cast<const char*>(take.data()), qsizetype(take.size())))
            << c.name;
        // The take itself goes on without the tempo event.
        EXPECT_EQ(rig.take().front(), 0x00);
        EXPECT_EQ(rig.take()[1], 0xC0) << c.name;
    }
}
