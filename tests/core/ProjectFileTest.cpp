/*
 * Checks the fixed-size project format on disk and how the project file reader and writer use it.
 * Projects are built in a ProjectRig, which holds an engine, samples, sound buffers, a listener,
 * recorded MIDI and the project identity. They are written with WriteProject and read back with
 * ReadProject, then compared by plainForm or at fixed byte offsets. Further cases cover validation
 * limits, the optional tail read after the song list, loading one pattern into the last one, and
 * the search for sample files. They also cover saves that fail part-way, compressed projects,
 * reset and the encoding of sample paths. The helpers read and patch little-endian fields and
 * build padded path fields.
 */
#include "FileTestSupport.h"

#include "files/ProjectLayout.h"
#include "files/ProjectReset.h"
#include "files/ShowFileDialog.h"
#include "files/clsZlibWrapper.h"

#include <QDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/resource.h>

using namespace steploom;
using namespace steploom::test;
using L = ProjectLayout;

namespace {

// Builds the value from the highest byte down, so the bytes 00 00 80 3F at `at` give 0x3F800000.
std::uint32_t le32At(const QByteArray& b, qsizetype at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<std::uint8_t>(b[at + i]);
    return v;
}

// Writes v low byte first. For example, 3000 (0x0BB8) becomes B8 0B.
void put16(QByteArray& b, qsizetype at, int v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// Cuts text to the path field size, then pads it with NULs. Text as long as the field is left with
// no terminating NUL.
QByteArray pathField(const QByteArray& text) {
    QByteArray field = text.left(L::PathField);
    field.resize(L::PathField, '\0');
    return field;
}

// A project that uses every section: settings, cells in many patterns, two samples, a song,
// descriptions, 3/4 and a loop position.
void fillProject(ProjectRig& rig) {
    // Tempo 60 reads back later as 250 ms steps. Track 0 keeps program 0 so the round trip can
    // show that an unchanged program is still sent.
    Engine& e = rig.engine;
    TrackMixer& m = e.mixer;
    e.transport.setTempo(60);
    for (int t = 0; t < Tracks; ++t) {
        m.setKitInstrument(t, 40 + t);
        m.setKitVolume(t, 10 + t);
        m.setSynthProgram(t, t == 0 ? 0 : 100 + t); // track 0 keeps its default program
        m.setSynthVolume(t, 20 + t);
    }
    // Every seventh row gets cells where (row + t) % 3 or % 5 is 0, so cells spread over many
    // patterns. Synth cells get length 2.5 so the stored length differs from the default 1.0.
    for (int row = 0; row < Rows; row += 7)
        for (int t = 0; t < Tracks; ++t) {
            if ((row + t) % 3 == 0) MakeKitCell(e.store.KitCells[row][t], m.kitInstrument(t), 90);
            if ((row + t) % 5 == 0) {
                MakeSynthCell(e.store.SynthCells[row][t], t, 48 + t, 70);
                storeWord(e.store.SynthCells[row][t].length, 2.5f);
            }
        }
    ASSERT_TRUE(rig.samples.OpenWaveFile(rig.wav("kick.wav"), 0));
    ASSERT_TRUE(rig.samples.OpenWaveFile(rig.wav("snare.wav", {.rate = 22050}), 1));
    m.setWaveVolume(0, 55);
    m.setWaveFrequency(0, 3000);
    // Wave triggers start at row 3 and repeat every 16 rows, so row 19, track 1 holds one. The
    // round trip reads it at that offset.
    for (int row = 3; row < Rows; row += 16) {
        storeWord(e.store.WaveTriggers[row][0], WaveCell{-1});
        storeWord(e.store.WaveTriggers[row][1], WaveCell{-1});
    }
    for (int i = 0; i < 10; ++i)
        e.store.SongArrangement[i] = static_cast<std::uint8_t>(i + 1);
    e.store.setDescription(0, "Intro");
    e.store.setDescription(99, "Outro");
    // Last step 11 is the 3/4 setting that the reset test expects to survive.
    e.setPatternLastStep(11);
    e.vars.SongLoopStart.store(3);
}

// Lowers the largest file this process may write, so a save fails part-way as on a full disk.
class FileSizeLimit {
public:
    // SIGXFSZ is ignored, so writing past the limit fails with an error instead of ending the test
    // process. Only the soft limit is lowered, and the saved limits are restored when the object
    // is destroyed.
    explicit FileSizeLimit(rlim_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit limited = saved;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved); }

private:
    rlimit saved{};
};

} // namespace

TEST(ProjectFile, NewProjectHasTheFixedLayout) {
    ProjectRig rig;
    ResetProject(rig.engine, rig.identity);
    const QString path = rig.path("new.slf");
    // A longer file is written there first, so the size check proves that the write replaces the
    // file instead of leaving old bytes past the end.
    ASSERT_TRUE(writeBytes(path, QByteArray(400000, 'x'))); // an older, longer file
    ASSERT_TRUE(rig.file.WriteProject(path));
    const QByteArray b = readBytes(path);
    // The layout is fixed. 1600 rows of 8 tracks give 8-byte kit cells after "Kdat" and 12-byte
    // synth cells after "Sdat". Two-byte wave triggers in 16 columns follow "Tdat", and eight
    // 260-byte path fields follow "File".
    ASSERT_EQ(b.size(), 311113);

    const std::pair<std::int64_t, const char*> tags[] = {
        {0, "SLF "},      {4, "Tmpo"},      {9, "Kins"},      {21, "Kvol"},
        {33, "Sins"},     {45, "Svol"},     {57, "Kdat"},     {102461, "Sdat"},
        {256065, "Tdat"}, {307269, "File"}, {309353, "Wvol"}, {309373, "Frqs"},
        {309393, "Song"}, {309897, "Smpo"}, {309903, "Rmpo"}, {311107, "Qmpo"}};
    for (const auto& [at, tag] : tags)
        EXPECT_EQ(b.mid(at, 4), QByteArray(tag)) << at;
    // The tempo byte follows the "Tmpo" tag, and a new project stores 120.
    EXPECT_EQ(static_cast<std::uint8_t>(b[8]), 120);
    EXPECT_EQ(b.mid(13, 8), QByteArray::fromHex("242526 2a 2e 36 38 45"));
    for (int row = 0; row < Rows; ++row)
        for (int t = 0; t < Tracks; ++t)
            ASSERT_EQ(le32At(b, 102465 + (row * 8 + t) * 12 + 8), 0x3F800000u); // 1.0f
    for (int p = 0; p < Patterns; ++p)
        ASSERT_EQ(b.mid(309907 + p * 12, 12),
                  QByteArray("Pattern ") + QByteArray::number(p + 1).rightJustified(3, '0') + " ");
    // All eight path fields are zero when no sample is loaded.
    EXPECT_EQ(b.mid(307273, 2080), QByteArray(2080, '\0'));
    EXPECT_EQ(le32At(b, 309377) & 0xFFFF, 2205u);
    // The "Smpo" value defaults to last step 15, which is 16 steps.
    EXPECT_EQ(le32At(b, 309901) & 0xFFFF, 15u);

    ProjectRig other;
    ASSERT_TRUE(other.file.ReadProject(path, 0));
    EXPECT_EQ(other.file.plainForm(), rig.file.plainForm());
}

TEST(ProjectFile, FullProjectRoundTripsByteForByte) {
    ProjectRig a;
    fillProject(a);
    const QString path = a.path("song.slf");
    ASSERT_TRUE(a.file.WriteProject(path));
    const QByteArray b = readBytes(path);
    ASSERT_EQ(b.size(), 311113);
    // Fields at their fixed offsets.
    const KitCell& kit = a.engine.store.KitCells[21][3];
    // Kit cells are 8 bytes starting 4 bytes after the "Kdat" tag (57 + 4 = 61). Row 21, track 3
    // has (21 + 3) % 3 == 0, so fillProject filled it.
    EXPECT_EQ(le32At(b, 61 + (21 * 8 + 3) * 8), static_cast<std::uint32_t>(kit.noteOn));
    const SynthCell& synth = a.engine.store.SynthCells[1575][5];
    EXPECT_EQ(le32At(b, 102465 + (1575 * 8 + 5) * 12 + 4),
              static_cast<std::uint32_t>(synth.noteOff));
    // Row 19 is 3 + 16, so it carries one of fillProject's wave triggers, stored as 0xFFFF for -1.
    EXPECT_EQ(le32At(b, 256069 + (19 * 16 + 1) * 2) & 0xFFFF, 0xFFFFu);
    EXPECT_EQ(b.mid(307273, 260), pathField(a.path("kick.wav").toLatin1()));

    ProjectRig c;
    ASSERT_TRUE(c.file.ReadProject(path, 0));
    EXPECT_EQ(c.file.plainForm(), a.file.plainForm());
    EXPECT_EQ(c.samples.slot(0).name, QStringLiteral("kick"));
    EXPECT_TRUE(c.engine.mixer.waveControlsEnabled(1));
    EXPECT_FALSE(c.engine.mixer.waveControlsEnabled(2));
    // Tempo 60 read back gives 250 ms per step, in both the live and the armed value.
    EXPECT_EQ(c.engine.vars.StepMilliseconds.load(), 250.0f);
    EXPECT_EQ(c.engine.vars.ArmedMilliseconds.load(), 250.0f);
    EXPECT_EQ(c.engine.vars.PatternEndRow.load(), 11);
    EXPECT_EQ(c.listener.lastBeatLength, 11);
    // Every synth track's program is sent, also track 0 whose program did not change.
    const auto sent = c.midi->snapshot();
    // Reading sends a program change for every synth track, including track 0, whose program
    // stayed at 0.
    for (int t = 0; t < Tracks; ++t) {
        const std::uint32_t pc = ProgramChangeWord(t, t == 0 ? 0 : 100 + t);
        EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [&](auto& e) { return e.word == pc; }))
            << t;
    }
}

TEST(ProjectFile, ValidationRefusesBadFilesAndLeavesTheProjectAsItWas) {
    ProjectRig a;
    const QByteArray base = *a.file.plainForm();
    struct Case {
        const char* name;
        std::int64_t at;
        QByteArray bytes;
        qsizetype cutTo;
        bool accepted;
    };
    const auto byte = [](int v) { return QByteArray(1, static_cast<char>(v)); };
    const auto word = [](int v) {
        QByteArray w(2, '\0');
        put16(w, 0, v);
        return w;
    };
    // Each case either patches bytes at `at` or cuts the file to cutTo. The pairs put each limit
    // just inside and just outside its range: tempo 40..240, kit instrument 35..81, frequency
    // 100..4800. A file cut one byte short of RequiredSize is refused, and one of exactly
    // RequiredSize is accepted.
    const Case cases[] = {
        {"tempo 39", L::Tempo, byte(39), -1, false},
        {"tempo 40", L::Tempo, byte(40), -1, true},
        {"tempo 240", L::Tempo, byte(240), -1, true},
        {"tempo 241", L::Tempo, byte(241), -1, false},
        {"kit instrument 34", L::KitInstruments, byte(34), -1, false},
        {"kit instrument 35", L::KitInstruments, byte(35), -1, true},
        {"kit instrument 81", L::KitInstruments + 7, byte(81), -1, true},
        {"kit instrument 82", L::KitInstruments + 7, byte(82), -1, false},
        {"frequency 99", L::Frequencies, word(99), -1, false},
        {"frequency 100", L::Frequencies, word(100), -1, true},
        {"frequency 4800", L::Frequencies + 14, word(4800), -1, true},
        {"frequency 4801", L::Frequencies + 14, word(4801), -1, false},
        {"wave volume 101", L::WaveVolumes, word(101), -1, false},
        {"synth volume 128", L::SynthVolumes + 3, byte(128), -1, false},
        {"signature", 0, "SLX ", -1, false},
        {"misplaced tag", L::SynthCellsTag, "Sdaz", -1, false},
        {"cut inside the song list", 0, {}, L::RequiredSize - 1, false},
        {"cut after the song list", 0, {}, L::RequiredSize, true},
        {"empty file", 0, {}, 0, false},
    };
    for (const Case& c : cases) {
        QByteArray file = base;
        // A case with empty bytes at offset 0 replaces nothing, so only the truncation changes the
        // file.
        file.replace(c.at, c.bytes.size(), c.bytes);
        if (c.cutTo >= 0) file.truncate(c.cutTo);
        ProjectRig rig;
        // The rig is first given a tempo and a project path, so a refused read can be shown to
        // change neither of them.
        rig.engine.transport.setTempo(77);
        rig.identity.setProject("/music/old.slf", "old.slf");
        const QByteArray before = *rig.file.plainForm();
        const QString path = rig.path("case.slf");
        ASSERT_TRUE(writeBytes(path, file));
        EXPECT_EQ(ProjectFile::ValidateProject(file), c.accepted) << c.name;
        EXPECT_EQ(rig.file.ReadProject(path, 0), c.accepted) << c.name;
        // A refused file must leave everything as it was: the same bytes, the old path, no reset
        // call and no MIDI sent.
        if (!c.accepted) {
            EXPECT_EQ(*rig.file.plainForm(), before) << c.name;
            EXPECT_EQ(rig.identity.ProjectPath, QStringLiteral("/music/old.slf")) << c.name;
            EXPECT_EQ(rig.listener.resets, 0) << c.name;
            EXPECT_TRUE(rig.midi->snapshot().empty()) << c.name;
        }
    }
}

TEST(ProjectFile, OptionalTailIsReadWhereThePreviousReadStopped) {
    ProjectRig a;
    fillProject(a);
    const QByteArray full = *a.file.plainForm();
    struct Case {
        const char* name;
        QByteArray file;
        int lastStep;
        const char* firstDescription;
        int loopStart;
    };
    QByteArray smpo12 = full;
    put16(smpo12, L::LastStep, 12);
    QByteArray smpo7 = full;
    put16(smpo7, L::LastStep, 7);
    QByteArray noRmpo = full;
    noRmpo.replace(L::DescriptionsTag, 4, "XXXX");
    // The tail is read tag by tag. A file ending right after the song list keeps the reset's last
    // step 15, default descriptions and loop start 0. A stored last step of 12 is not taken and 15
    // stays, while 7 and 11 are taken. The rig starts at 7 so that taking the default can be told
    // apart.
    const Case cases[] = {
        {"complete", full, 11, "Intro       ", 3},
        {"ends after the song list", full.left(L::RequiredSize), 15, "Pattern 001 ", 0},
        {"Smpo 12", smpo12, 15, "Intro       ", 3},
        {"Smpo 7", smpo7, 7, "Intro       ", 3},
        // Without "Rmpo" its 1200 bytes are not skipped, so "Qmpo" is not found either.
        {"no Rmpo", noRmpo, 11, "Pattern 001 ", 0},
    };
    for (const Case& c : cases) {
        ProjectRig rig;
        rig.engine.setPatternLastStep(7);
        const QString path = rig.path("tail.slf");
        ASSERT_TRUE(writeBytes(path, c.file));
        ASSERT_TRUE(rig.file.ReadProject(path, 0)) << c.name;
        EXPECT_EQ(rig.engine.vars.PatternLastStep.load(), c.lastStep) << c.name;
        EXPECT_EQ(rig.engine.vars.PatternEndRow.load(), c.lastStep) << c.name;
        EXPECT_EQ(rig.engine.store.description(0), c.firstDescription) << c.name;
        EXPECT_EQ(rig.engine.vars.SongLoopStart.load(), c.loopStart) << c.name;
    }
}

TEST(ProjectFile, LoadPatternsIntoTheLastPatternTakesOnlyTheFirstPattern) {
    ProjectRig a;
    // The source fills rows 0..31, which are two 16-row patterns, so the second pattern must not
    // be copied.
    for (int row = 0; row < 32; ++row) {
        MakeKitCell(a.engine.store.KitCells[row][row % 8], 36, row + 1);
        MakeSynthCell(a.engine.store.SynthCells[row][(row + 1) % 8], (row + 1) % 8, 60, row + 1);
        storeWord(a.engine.store.WaveTriggers[row][row % 8], WaveCell{-1});
    }
    const QString path = a.path("patterns.slf");
    ASSERT_TRUE(a.file.WriteProject(path));

    ProjectRig b;
    b.engine.transport.setTempo(150);
    MakeKitCell(b.engine.store.KitCells[3][2], 38, 99);
    const QByteArray before = *b.file.plainForm();
    const std::vector<KitCell> kitBefore(&b.engine.store.KitCells[0][0],
                                         &b.engine.store.KitCells[0][0] + Rows * Tracks);
    // Target pattern 99 covers rows 1584..1599, the last 16 of 1600. The file's rows 0..15 land
    // there, and every other row keeps its cells.
    ASSERT_TRUE(b.file.ReadProject(path, 99));
    const QByteArray after = *b.file.plainForm();
    for (int row = 0; row < Rows; ++row) {
        const int from = row >= 1584 ? row - 1584 : -1;
        for (int t = 0; t < Tracks; ++t) {
            const KitCell& k = b.engine.store.KitCells[row][t];
            const KitCell& expected =
                from >= 0 ? a.engine.store.KitCells[from][t] : kitBefore[row * Tracks + t];
            ASSERT_EQ(k.noteOn, expected.noteOn) << row << " " << t;
            const SynthCell& s = b.engine.store.SynthCells[row][t];
            ASSERT_EQ(s.noteOn, from >= 0 ? a.engine.store.SynthCells[from][t].noteOn : 0);
            ASSERT_EQ(b.engine.store.WaveTriggers[row][t],
                      from >= 0 ? a.engine.store.WaveTriggers[from][t] : 0);
        }
    }
    // Nothing but cells is taken: tempo, settings and song stay.
    EXPECT_EQ(b.engine.transport.tempo(), 150);
    // The first 61 bytes hold the header, the settings and the "Kdat" tag. Everything from the
    // paths tag on holds the samples, the mixer, the song and the tail. Both must stay unchanged.
    EXPECT_EQ(after.left(61), before.left(61));
    EXPECT_EQ(after.mid(L::PathsTag), before.mid(L::PathsTag));
    EXPECT_TRUE(b.midi->snapshot().empty());
    EXPECT_EQ(b.listener.resets, 0);
}

// A full load replaces the whole project, modified or not: what the file does not hold is at
// its New state afterwards, and the reader asks nothing (the command that chose the file did).
TEST(ProjectFile, AFullLoadAlwaysStartsFromTheResetProject) {
    ProjectRig a;
    const QString path = a.path("plain.slf");
    ASSERT_TRUE(a.file.WriteProject(path));
    for (const bool modified : {false, true}) {
        ProjectRig rig;
        rig.identity.setProject("/music/old.slf", "old.slf");
        rig.engine.mixer.setMute(MuteKind::Kit, 2, true);
        rig.engine.mixer.setMute(MuteKind::Wave, 1, true);
        // Modified is set to -1 or 0, and the load runs the same way in both cases.
        rig.engine.vars.Modified.store(modified ? -1 : 0);
        ASSERT_TRUE(rig.file.ReadProject(path, 0));
        EXPECT_EQ(rig.listener.resets, 1) << modified;
        EXPECT_TRUE(rig.identity.ProjectPath.isEmpty()) << modified;
        EXPECT_FALSE(rig.engine.mixer.muted(MuteKind::Kit, 2)) << modified;
        EXPECT_FALSE(rig.engine.mixer.muted(MuteKind::Wave, 1)) << modified;
        EXPECT_TRUE(rig.prompts.shown.empty()) << modified;
    }
}

TEST(ProjectFile, SamplesAreSearchedBesideTheProjectAndInTheAppFolder) {
    struct Case {
        const char* name;
        QByteArray stored;       // path field text; "%1" = the original folder
        const char* sampleAt;    // "project", "app", "current" (the dialogs' folder), "" nowhere
        const char* projectName; // .slf or .slz
        bool found;
    };
    const Case cases[] = {
        {"moved with its project", "%1/kick.wav", "project", "p.slf", true},
        {"saved on Windows", "C:\\Samples\\kick.wav", "project", "p.slf", true},
        {"compressed project, app folder", "/gone/kick.wav", "app", "p.slz", true},
        {"plain project, app folder not searched", "/gone/kick.wav", "app", "p.slf", false},
        {"plain project, current folder", "/gone/kick.wav", "current", "p.slf", true},
        {"compressed project, current folder not searched", "/gone/kick.wav", "current", "p.slz",
         false},
        {"missing", "%1/kick.wav", "", "p.slf", false},
    };
    for (const Case& c : cases) {
        ProjectRig a;
        storeWord(a.engine.store.WaveTriggers[40][0], WaveCell{-1});
        storeWord(a.engine.store.WaveTriggers[1599][1], WaveCell{-1});
        QByteArray plain = *a.file.plainForm();
        QByteArray stored = c.stored;
        // %1 becomes a folder inside rig a's directory, which the reading rig never has. Only the
        // file name can lead the search to the sample.
        stored.replace("%1", a.path("elsewhere").toLatin1());
        plain.replace(L::Paths, L::PathField, pathField(stored));
        // A frequency is stored on track 0 so the test can check that it survives even when no
        // sample is found.
        put16(plain, L::Frequencies, 3000);

        ProjectRig b;
        QDir().mkpath(b.path("project"));
        QDir().mkpath(b.path("current"));
        SetCurrentFolder(b.path("current"));
        const QString projectPath = b.path("project/") + c.projectName;
        // A compressed project is made by writing the plain bytes to a separate file and
        // compressing that file at level 9 to the .slz name.
        if (ProjectFile::IsCompressedName(projectPath)) {
            const QString plainPath = b.path("plain.slf");
            ASSERT_TRUE(writeBytes(plainPath, plain));
            ASSERT_EQ(clsZlibWrapper().CompressFile(plainPath, projectPath, 9), 0);
        } else {
            ASSERT_TRUE(writeBytes(projectPath, plain));
        }
        QString samplePath;
        if (std::strcmp(c.sampleAt, "project") == 0)
            samplePath = b.path("project/kick.wav");
        else if (std::strcmp(c.sampleAt, "app") == 0)
            samplePath = AppFolder() + "kick.wav";
        else if (std::strcmp(c.sampleAt, "current") == 0)
            samplePath = b.path("current/kick.wav");
        if (!samplePath.isEmpty()) {
            ASSERT_TRUE(writeBytes(samplePath, makeWav()));
        }

        ASSERT_TRUE(b.file.ReadProject(projectPath, 0)) << c.name;
        EXPECT_EQ(b.samples.slot(0).holdsSample(), c.found) << c.name;
        // A sample not found keeps the stored path, marked missing, and its triggers.
        EXPECT_EQ(b.samples.slot(0).missing, !c.found) << c.name;
        EXPECT_EQ(b.samples.slot(0).path, c.found ? samplePath : QString::fromLatin1(stored))
            << c.name;
        EXPECT_EQ(b.buffers.hasBuffer(0), c.found) << c.name;
        // Row 40, track 0 keeps its -1 trigger whether or not the sample was found.
        EXPECT_EQ(b.engine.store.WaveTriggers[40][0], -1) << c.name;
        // The stored frequency is kept either way; the controls work with a sample only.
        EXPECT_EQ(b.engine.mixer.waveFrequency(0), 3000) << c.name;
        EXPECT_EQ(b.engine.mixer.waveControlsEnabled(0), c.found) << c.name;
        // Track 1 has no path stored: its triggers stay.
        EXPECT_EQ(b.engine.store.WaveTriggers[1599][1], -1) << c.name;
    }
    // Clears the current folder so later tests do not search the one made here.
    SetCurrentFolder(QString());
}

TEST(ProjectFile, EmptyOneCharacterAndUnterminatedPathsAreSkipped) {
    // These are an empty field, a single character and 260 bytes with no terminating NUL. Each one
    // is skipped.
    for (const QByteArray& stored : {QByteArray(), QByteArray("a"), QByteArray(260, 'a')}) {
        ProjectRig a;
        storeWord(a.engine.store.WaveTriggers[5][0], WaveCell{-1});
        QByteArray plain = *a.file.plainForm();
        plain.replace(L::Paths, L::PathField, pathField(stored));

        ProjectRig b;
        // A sample is loaded beforehand, so skipping the path is visible as the slot keeping it.
        ASSERT_TRUE(b.samples.OpenWaveFile(b.wav("loop.wav"), 0));
        const QString path = b.path("skip.slf");
        ASSERT_TRUE(writeBytes(path, plain));
        ASSERT_TRUE(b.file.ReadProject(path, 0)) << stored.size();
        // The slot keeps the sample it had, and the track keeps the file's triggers.
        EXPECT_EQ(b.samples.slot(0).name, QStringLiteral("loop")) << stored.size();
        EXPECT_TRUE(b.buffers.hasBuffer(0));
        EXPECT_EQ(b.engine.store.WaveTriggers[5][0], -1) << stored.size();
    }
}

TEST(ProjectFile, StoredWaveSettingsReachAFreshBufferEvenWhenTheControlHoldsThem) {
    ProjectRig a;
    ASSERT_TRUE(a.samples.OpenWaveFile(a.wav("kick.wav"), 0)); // 44100 Hz: control 4410
    ASSERT_TRUE(a.engine.mixer.setWaveFrequency(0, 2205));
    // Slot 3 is set to 4410, yet it reads back below as 2205.
    ASSERT_TRUE(a.engine.mixer.setWaveFrequency(3, 4410)); // slot 3 holds no sample
    const QString path = a.path("tuned.slf");
    ASSERT_TRUE(a.file.WriteProject(path));

    ProjectRig b;
    // After the reset the frequency control already shows 2205. The test looks only after the
    // first Load entry for a buffer frequency of 22050 on slot 0, which is ten times the control
    // value, to show it was still sent.
    ASSERT_TRUE(b.file.ReadProject(path, 0));
    EXPECT_EQ(b.engine.mixer.waveFrequency(0), 2205);
    EXPECT_EQ(b.engine.mixer.waveFrequency(3), 2205);
    using Op = RecordingSoundBuffers::Op;
    const auto& log = b.buffers.log;
    const auto loadAt =
        std::find_if(log.begin(), log.end(), [](auto& e) { return e.op == Op::Load; });
    ASSERT_NE(loadAt, log.end());
    EXPECT_TRUE(std::any_of(loadAt, log.end(), [](auto& e) {
        return e.op == Op::Frequency && e.slot == 0 && e.value == 22050;
    }));
}

TEST(ProjectFile, AFailedSaveLeavesThePreviousFileByteIdentical) {
    struct Case {
        const char* name;
        rlim_t limit;
    };
    // Both limits are below the size of the file being written: 100000 bytes for the 311113-byte
    // plain file and 1000 for the compressed one. Either save therefore fails part-way.
    for (const Case c : {Case{"old.slf", 100000}, Case{"old.slz", 1000}}) {
        ProjectRig rig;
        const QString path = rig.path(c.name);
        ASSERT_TRUE(rig.file.WriteProject(path));
        const QByteArray old = readBytes(path);
        fillProject(rig);
        {
            FileSizeLimit limit(c.limit);
            EXPECT_FALSE(rig.file.WriteProject(path)) << c.name;
        }
        EXPECT_EQ(readBytes(path), old) << c.name;
        // The folder holds only the samples and the project afterwards, so the failed save left no
        // partial or intermediate file.
        EXPECT_EQ(QDir(rig.dir.path()).entryList(QDir::Files),
                  (QStringList{"kick.wav", c.name, "snare.wav"}))
            << c.name;
        // Once the limit is lifted, the same save succeeds and replaces the old bytes.
        EXPECT_TRUE(rig.file.WriteProject(path)) << c.name;
        EXPECT_NE(readBytes(path), old) << c.name;
    }
}

TEST(ProjectFile, APathLongerThan260BytesFailsTheSave) {
    ProjectRig rig;
    const QString folder = rig.path(QString(240, 'd'));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The sample path runs past 260 bytes: the 240-character folder plus the 30-character name,
    // before the temp directory is even counted.
    const QString sample = folder + "/" + QString(30, 's') + ".wav";
    ASSERT_TRUE(writeBytes(sample, makeWav()));
    ASSERT_TRUE(rig.samples.OpenWaveFile(sample, 2));
    const QString path = rig.path("long.slf");
    ASSERT_TRUE(writeBytes(path, "previous"));
    EXPECT_FALSE(rig.file.WriteProject(path));
    // The failed save leaves the existing file's contents as they were.
    EXPECT_EQ(readBytes(path), QByteArray("previous"));
}

TEST(ProjectFile, CompressedProjectRoundTripsThroughAPrivateIntermediate) {
    ProjectRig rig;
    fillProject(rig);
    const QString tempInAppFolder = AppFolder() + "~temp.slf";
    // A file with the intermediate's name is put in the app folder beforehand. It is checked again
    // at the end to show that the compressed save did not write there.
    ASSERT_TRUE(writeBytes(tempInAppFolder, "the user's own file"));
    // The uppercase .SLZ extension is still treated as compressed.
    const QString path = rig.path("song.SLZ");
    ASSERT_TRUE(rig.file.WriteProject(path));
    const QByteArray b = readBytes(path);
    EXPECT_EQ(b.left(6), QByteArray::fromHex("49BF040078DA"));
    EXPECT_EQ(QDir(rig.dir.path()).entryList(QDir::Files),
              (QStringList{"kick.wav", "snare.wav", "song.SLZ"}));

    ProjectRig other;
    ASSERT_TRUE(other.file.ReadProject(path, 0));
    EXPECT_EQ(other.file.plainForm(), rig.file.plainForm());
    EXPECT_EQ(readBytes(tempInAppFolder), QByteArray("the user's own file"));
}

TEST(ProjectFile, DamagedOrMislabelledCompressedFilesAreRefused) {
    ProjectRig a;
    fillProject(a);
    ASSERT_TRUE(a.file.WriteProject(a.path("good.slz")));
    ASSERT_TRUE(a.file.WriteProject(a.path("good.slf")));
    const QByteArray slz = readBytes(a.path("good.slz"));
    const QByteArray slf = readBytes(a.path("good.slf"));
    // Each case is refused: a compressed file cut in half or to four bytes, plain bytes under a
    // .slz name, and compressed bytes under a .slf name.
    const std::pair<const char*, QByteArray> cases[] = {
        {"cut.slz", slz.left(slz.size() / 2)},
        {"plain.slz", slf},
        {"compressed.slf", slz},
        {"header-only.slz", slz.left(4)},
    };
    for (const auto& [name, bytes] : cases) {
        ProjectRig rig;
        // A cell is set first, so the test can show that nothing was loaded or reset.
        MakeKitCell(rig.engine.store.KitCells[7][1], 40, 50);
        const QByteArray before = *rig.file.plainForm();
        ASSERT_TRUE(writeBytes(rig.path(name), bytes));
        EXPECT_FALSE(rig.file.ReadProject(rig.path(name), 0)) << name;
        EXPECT_EQ(*rig.file.plainForm(), before) << name;
        EXPECT_EQ(rig.listener.resets, 0) << name;
    }
}

TEST(ProjectReset, BringsTheProjectToNewButKeepsSamplesAndBeatLength) {
    ProjectRig rig;
    fillProject(rig);
    // State that reset must clear is set here: the displayed pattern, a mute, song looping and a
    // saved project identity.
    rig.engine.setDisplayedPattern(5);
    rig.engine.mixer.setMute(MuteKind::Synth, 4, true);
    rig.engine.vars.LoopSong.store(0);
    rig.identity.setProject("/music/song.slf", "song.slf");
    rig.identity.SaveSucceeded = true;
    EXPECT_EQ(rig.identity.windowTitle(), QStringLiteral("Tonnika - StepLoom - song.slf"));

    ResetProject(rig.engine, rig.identity, &rig.listener);

    const EngineVars& v = rig.engine.vars;
    EXPECT_EQ(rig.identity.windowTitle(), QStringLiteral("Tonnika - StepLoom - Untitled"));
    EXPECT_TRUE(rig.identity.ProjectTitle.isEmpty());
    EXPECT_FALSE(rig.identity.SaveSucceeded);
    EXPECT_EQ(rig.engine.displayedPattern(), 0);
    EXPECT_EQ(rig.engine.transport.tempoLabel(), "Tempo 120");
    EXPECT_EQ(v.ArmedMilliseconds.load(), 125.0f);
    EXPECT_EQ(v.SongLoopStart.load(), 0);
    EXPECT_EQ(v.LoopSong.load(), -1);
    EXPECT_EQ(v.Modified.load(), 0);
    EXPECT_EQ(v.PatternStartRow.load(), 0);
    EXPECT_EQ(v.PlayRow.load(), 0);
    // Last step 11 from fillProject survives the reset, as does the end row derived from it.
    EXPECT_EQ(v.PatternLastStep.load(), 11); // 3/4 stays
    EXPECT_EQ(v.PatternEndRow.load(), 11);
    EXPECT_FALSE(rig.engine.mixer.muted(MuteKind::Synth, 4));
    EXPECT_EQ(rig.listener.resets, 1);
    // Samples stay loaded; their controls are back at 100 / 2205 and disabled.
    EXPECT_EQ(rig.samples.slot(0).name, QStringLiteral("kick"));
    EXPECT_TRUE(rig.buffers.hasBuffer(0));
    for (int t = 0; t < Tracks; ++t) {
        EXPECT_FALSE(rig.engine.mixer.waveControlsEnabled(t));
        EXPECT_EQ(rig.engine.mixer.waveVolume(t), 100);
        EXPECT_EQ(rig.engine.mixer.waveFrequency(t), 2205);
        EXPECT_EQ(rig.engine.mixer.kitInstrument(t), TrackMixer::DefaultKitInstruments[t]);
        EXPECT_EQ(rig.engine.mixer.synthProgram(t), TrackMixer::DefaultSynthPrograms[t]);
    }
    // The store is new: empty cells with length 1.0, empty song, default descriptions.
    const QByteArray plain = *rig.file.plainForm();
    ProjectRig fresh;
    fresh.engine.setPatternLastStep(11);
    QByteArray expected = *fresh.file.plainForm();
    // The two loaded samples keep their paths, so the expected bytes are a fresh project at 3/4
    // with rig's two path fields copied in.
    expected.replace(L::Paths, 2 * L::PathField, plain.mid(L::Paths, 2 * L::PathField));
    EXPECT_EQ(plain, expected);
}

TEST(ProjectFile, SamplePathsAreLatin1AndUtf8OnlyWhereLatin1CannotHoldThem) {
    struct Case {
        QString folder;
        QByteArray storedFolder;
    };
    // The first folder name fits in Latin-1 and is stored as single bytes. The second cannot be
    // held by Latin-1 and is stored as its UTF-8 bytes.
    const Case cases[] = {
        {QString::fromUtf8("M\xC3\xBCsik"), QByteArray("M\xFCsik")},
        {QString::fromUtf8("\xE9\x9F\xB3\xE6\xA5\xBD"), QByteArray("\xE9\x9F\xB3\xE6\xA5\xBD")},
    };
    for (const Case& c : cases) {
        ProjectRig a;
        ASSERT_TRUE(QDir().mkpath(a.path(c.folder)));
        const QString sample = a.path(c.folder + "/kick.wav");
        ASSERT_TRUE(writeBytes(sample, makeWav()));
        ASSERT_TRUE(a.samples.OpenWaveFile(sample, 0));
        const QString path = a.path("p.slf");
        ASSERT_TRUE(a.file.WriteProject(path));
        const QByteArray field = readBytes(path).mid(L::Paths, L::PathField);
        EXPECT_TRUE(
            field.startsWith(a.dir.path().toLatin1() + "/" + c.storedFolder + "/kick.wav\0"));

        ProjectRig b;
        ASSERT_TRUE(b.file.ReadProject(path, 0));
        // Reading decodes the stored bytes back to the same path, whichever encoding was used.
        EXPECT_EQ(b.samples.slot(0).path, sample);
    }
}
