// Faults from outside the program, injected one at a time: a disk that fills during a save, a
// folder that takes no files, a project that vanishes before it is read, a SoundFont that is
// missing or no SoundFont, an external MIDI port that disappears while playing, a sample that
// became garbage between runs, and a settings file that is corrupt or cannot be written.
// Each time the user is told (prompt, or one line on stderr for the headless commands), what
// was on disk and in memory stays as it was, and the program carries on.
#include "EngineRig.h"
#include "FileTestSupport.h"
#include "files/ModRegistry.h"
#include "files/SettingsStore.h"
#include "audio/Mixer.h"
#include "system/SoundFontPath.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <vector>

using namespace steploom;
using namespace steploom::test;

namespace {

struct RunResult {
    int exitCode;
    QByteArray out, err;
};

// The real program, started through the shell so that `limits` (shell commands such as
// "ulimit -f 1") apply to it alone. SIGXFSZ is ignored, as a program that checks its writes
// sees a full disk: the write fails with EFBIG instead of the process being killed.
RunResult runProgram(const QString& dataHome, const QStringList& args, const QString& limits = {}) {
    QString command = QStringLiteral("trap '' XFSZ; ") + (limits.isEmpty() ? QStringLiteral(":") : limits) +
                      QStringLiteral("; exec \"$0\"");
    for (int i = 0; i < args.size(); ++i)
        command += QStringLiteral(" \"$%1\"").arg(i + 1);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", dataHome);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("/bin/sh"),
            QStringList{QStringLiteral("-c"), command, QStringLiteral(STEPLOOM_BINARY)} + args);
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

// A project worth keeping: tempo 100, a kit hit and a sample on wave track 0 with triggers.
struct SavedProject : ProjectRig {
    SavedProject() {
        engine.transport.setTempo(100);
        MakeKitCell(engine.store.KitCells[0][2], engine.mixer.kitInstrument(2), 90);
        EXPECT_TRUE(samples.OpenWaveFile(wav(QStringLiteral("kick.wav")), 0));
        engine.store.WaveTriggers[0][0] = -1;
        engine.store.WaveTriggers[4][0] = -1;
    }
};

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

bool runningAsRoot() { return ::geteuid() == 0; }

} // namespace

// ---- saving --------------------------------------------------------------------------------

// The disk fills while a save writes (the window's Save is shown with the file's bytes by
// ProjectFile.AFailedSaveLeavesThePreviousFileByteIdentical): through the headless convert, one
// line on stderr, exit code 2, the older file whole and nothing else left in its folder.
TEST(FaultInjection, AFullDiskDuringAConvertSaysSoInOneLine) {
    SavedProject rig;
    const QString source = rig.path(QStringLiteral("source.slf"));
    ASSERT_TRUE(rig.file.WriteProject(source));
    rig.engine.transport.setTempo(60);
    for (const char* name : {"old.slf", "old.slz"}) {
        SCOPED_TRACE(name);
        const QString target = rig.path(QString::fromLatin1(name));
        ASSERT_TRUE(rig.file.WriteProject(target));
        const QByteArray before = readBytes(target);
        const QStringList filesBefore = filesIn(rig.dir.path());
        const RunResult r = runProgram(rig.path(QStringLiteral("data")),
                                       {QStringLiteral("convert"), source, target},
                                       QStringLiteral("ulimit -f 1")); // 512 bytes
        EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
        EXPECT_EQ(r.err, "steploom: unable to save the file " + target.toUtf8() + "\n");
        EXPECT_EQ(readBytes(target), before);
        EXPECT_EQ(filesIn(rig.dir.path()), filesBefore);
    }
}

// A folder that takes no new file: read-only for a user (not for root, who writes anyway), a
// "folder" that is a file, and a folder of the kernel's. The save fails and the project in
// memory stays as it was.
TEST(FaultInjection, AFolderThatTakesNoFileFailsTheSaveAndKeepsTheProject) {
    SavedProject rig;
    const QString plainFile = rig.path(QStringLiteral("plain.slf"));
    ASSERT_TRUE(rig.file.WriteProject(plainFile));
    const QString locked = rig.path(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(locked));
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
    struct Case {
        const char* what;
        QString target;
    };
    std::vector<Case> cases = {
        {"a path under a file", plainFile + QStringLiteral("/song.slf")},
        {"a path under a file, compressed", plainFile + QStringLiteral("/song.slz")},
        {"a kernel folder", QStringLiteral("/proc/steploom-fault-test.slf")},
        {"a kernel folder, compressed", QStringLiteral("/proc/steploom-fault-test.slz")},
    };
    // Permission bits stop only a user who is not root.
    if (!runningAsRoot()) {
        cases.push_back({"a read-only folder", locked + QStringLiteral("/song.slf")});
        cases.push_back({"a read-only folder, compressed", locked + QStringLiteral("/song.slz")});
    }
    rig.engine.transport.setTempo(123);
    rig.engine.markModified();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(rig.file.WriteProject(c.target));
        EXPECT_FALSE(QFile::exists(c.target));
        EXPECT_EQ(rig.engine.transport.tempo(), 123);
        EXPECT_TRUE(rig.engine.modified());
        EXPECT_EQ(rig.samples.slot(0).name, "kick");
    }
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const RunResult r = runProgram(rig.path(QStringLiteral("data")),
                                   {QStringLiteral("convert"), plainFile, cases[0].target});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "steploom: unable to save the file " + cases[0].target.toUtf8() + "\n");
}

// The file chosen in the dialog is removed before it is read (plain, compressed, and a path
// whose folder went with it): the open fails before the save question or any reset, and the
// modified project stays in memory with its sample and its triggers.
TEST(FaultInjection, AFileThatVanishesBeforeTheReadLeavesTheProject) {
    SavedProject rig;
    const QString plainPath = rig.path(QStringLiteral("gone.slf"));
    const QString compressedPath = rig.path(QStringLiteral("gone.slz"));
    const QString folder = rig.path(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString inFolder = folder + QStringLiteral("/gone.slf");
    for (const QString& p : {plainPath, compressedPath, inFolder})
        ASSERT_TRUE(rig.file.WriteProject(p));
    ASSERT_TRUE(QFile::remove(plainPath));
    ASSERT_TRUE(QFile::remove(compressedPath));
    ASSERT_TRUE(QDir(folder).removeRecursively());

    rig.engine.transport.setTempo(77);
    rig.engine.markModified();
    rig.identity.setProject(rig.path(QStringLiteral("mine.slf")), QStringLiteral("mine.slf"));
    for (const QString& p : {plainPath, compressedPath, inFolder}) {
        SCOPED_TRACE(p.toStdString());
        EXPECT_FALSE(rig.file.ReadProject(p, 0));
        EXPECT_FALSE(rig.file.ReadProject(p, 5)); // Load Patterns
    }
    EXPECT_EQ(rig.listener.resets, 0);
    EXPECT_EQ(rig.engine.transport.tempo(), 77);
    EXPECT_TRUE(rig.engine.modified());
    EXPECT_EQ(rig.identity.ProjectTitle, "mine.slf");
    EXPECT_EQ(rig.samples.slot(0).name, "kick");
    EXPECT_EQ(rig.engine.store.WaveTriggers[4][0], -1);
    EXPECT_TRUE(rig.prompts.shown.empty()); // the window's command says "Unable to open ..."
}

// ---- the SoundFont -------------------------------------------------------------------------

// A SoundFont that is missing, empty, truncated or some other file: the load fails, no synth is
// left behind (MIDI words are dropped), the engine renders on, and start-up has a notice that
// says what happened.
TEST(FaultInjection, ABadSoundFontLeavesTheProgramRunningWithoutTheSynth) {
    QTemporaryDir dir;
    const std::string missing = dir.filePath(QStringLiteral("missing.sf2")).toStdString();
    const std::string empty = dir.filePath(QStringLiteral("empty.sf2")).toStdString();
    const std::string garbage = dir.filePath(QStringLiteral("garbage.sf2")).toStdString();
    const std::string truncated = dir.filePath(QStringLiteral("truncated.sf2")).toStdString();
    ASSERT_TRUE(writeBytes(QString::fromStdString(empty), QByteArray()));
    ASSERT_TRUE(writeBytes(QString::fromStdString(garbage),
                           QByteArray("RIFF\x10\0\0\0sfbkLIST", 16) + QByteArray(4000, '\x5a')));
    // The head of a real SoundFont, cut after its first chunks.
    const QByteArray installed = readBytes(QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2"));
    ASSERT_TRUE(writeBytes(QString::fromStdString(truncated),
                           installed.isEmpty() ? QByteArray("RIFF\xff\xff\xff\x00sfbk", 12)
                                               : installed.left(200000)));

    for (const std::string& font : {missing, empty, garbage, truncated}) {
        SCOPED_TRACE(font);
        for (const bool background : {false, true}) {
            Mixer audio;
            if (background) {
                audio.loadSoundFontInBackground(font);
                EXPECT_FALSE(audio.waitForSoundFont());
            } else {
                EXPECT_FALSE(audio.loadSoundFont(font));
            }
            EXPECT_FALSE(audio.hasSynth());
            audio.sendSynth(0x7F3C90, 0); // dropped, not kept for a synth that never comes
            std::vector<float> block(2 * 256);
            audio.render(block.data(), 256);
            audio.render(block.data(), 256);
            EXPECT_EQ(audio.renderedFrames(), 512);
            for (float s : block)
                EXPECT_EQ(s, 0.0f);
        }
        const std::string notice = SoundFontNotice(font, font, false);
        EXPECT_EQ(notice,
                  "The SoundFont " + font + " is damaged or not a SoundFont: the built-in synth "
                                            "stays silent.");
    }
}

// What start-up says for each choice of SoundFont.
TEST(FaultInjection, TheSoundFontNoticeNamesWhatHappened) {
    const std::string none = "No General MIDI SoundFont is installed: the built-in synth stays "
                             "silent (install fluid-soundfont-gm, or name one with "
                             "--soundfont=FILE).";
    struct Case {
        std::string requested, chosen;
        bool loaded;
        std::string notice;
    };
    const Case cases[] = {
        {"", "/sf/gm.sf2", true, ""},
        {"/my.sf2", "/my.sf2", true, ""},
        {"/my.sf2", "/sf/gm.sf2", true,
         "The SoundFont /my.sf2 was not found.\nThe built-in synth uses /sf/gm.sf2."},
        {"", "", false, none},
        {"/my.sf2", "", false, "The SoundFont /my.sf2 was not found.\n" + none},
        {"/my.sf2", "/sf/gm.sf2", false,
         "The SoundFont /my.sf2 was not found.\nThe SoundFont /sf/gm.sf2 is damaged or not a "
         "SoundFont: the built-in synth stays silent."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SoundFontNotice(c.requested, c.chosen, c.loaded), c.notice)
            << c.requested << " -> " << c.chosen;
    // A named file that is missing gives way to an installed one, never to nothing when one is
    // there.
    const std::string fallback = FindSoundFont("/no/such/font.sf2");
    EXPECT_NE(fallback, "/no/such/font.sf2");
    EXPECT_EQ(fallback, FindSoundFont());
}

// ---- an external MIDI port disappears ------------------------------------------------------

// The port goes away while a pattern plays: every send to it fails from then on. The sequencer
// keeps its steps on time (the sends go on being offered at the same rate and nothing waits),
// and the port can be closed in the middle of playing.
TEST(FaultInjection, AVanishedMidiPortDoesNotStopTheSequencer) {
    struct VanishingPort final : MidiOut {
        std::atomic<bool>& gone;
        std::atomic<int>& delivered;
        std::atomic<int>& failed;
        VanishingPort(std::atomic<bool>& g, std::atomic<int>& d, std::atomic<int>& f)
            : gone(g), delivered(d), failed(f) {}
        void shortMsg(std::uint32_t, Nanos) override { ++(gone ? failed : delivered); }
        void reset(Nanos) override { ++(gone ? failed : delivered); }
    };
    std::atomic<bool> gone{false};
    std::atomic<int> delivered{0}, failed{0};
    EngineRig rig;
    Engine& e = *rig.engine;
    e.MidiOut.attach(std::make_unique<VanishingPort>(gone, delivered, failed));
    for (int s = 0; s < 16; ++s)
        MakeKitCell(e.store.KitCells[s][0], e.mixer.kitInstrument(0), 100);
    e.transport.play();
    rig.run(2000);
    const int before = delivered;
    ASSERT_GT(before, 20);

    gone = true;
    const auto start = std::chrono::steady_clock::now();
    rig.run(2000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(delivered.load(), before);
    EXPECT_GE(failed.load(), before - 4); // the same steps, offered to the dead port
    EXPECT_TRUE(e.transport.playing());

    // Closing the dead port while playing: the steps go on to the next device.
    std::unique_ptr<MidiOut> dead = e.MidiOut.detach();
    EXPECT_NE(dead, nullptr);
    e.MidiOut.attach(std::make_unique<RecordingMidiOut>(rig.log));
    rig.run(1000);
    EXPECT_FALSE(rig.midi().empty());
}

// ---- a sample replaced by garbage between runs ---------------------------------------------

// At start the last run's samples come back; one that has become garbage is reported with the
// reason on a second line, its slot stays free, it leaves the list, and the others load.
TEST(FaultInjection, ARecentSampleTurnedToGarbageIsReportedWithItsReason) {
    ProjectRig rig;
    SettingsStore store(rig.path(QStringLiteral("settings.ini")));
    const QString recentSamples = QString::fromLatin1(RecentSamplesKey);
    const QString kick = rig.wav(QStringLiteral("kick.wav"));
    const QString snare = rig.wav(QStringLiteral("snare.wav"));
    store.write(recentSamples, QStringLiteral("0."), kick);
    store.write(recentSamples, QStringLiteral("1."), snare);
    QByteArray cut = makeWav();
    cut.truncate(30);
    const QByteArray garbage[] = {QByteArray(5000, '\xEE'), cut, QByteArray()};
    for (const QByteArray& bytes : garbage) {
        ASSERT_TRUE(writeBytes(kick, bytes));
        ProjectRig start;
        LoadRecentSamples(store, start.samples);
        ASSERT_EQ(start.prompts.shown.size(), 1u);
        const QString text = QString::fromStdString(start.prompts.shown[0].text);
        EXPECT_TRUE(text.startsWith(QStringLiteral("Unable to open the file kick.wav"))) << text.toStdString();
        EXPECT_EQ(start.prompts.shown[0].icon, PromptIcon::Warning);
        EXPECT_FALSE(start.samples.slot(0).holdsSample());
        EXPECT_EQ(start.samples.slot(1).name, "snare");
        EXPECT_FALSE(store.read(recentSamples, QStringLiteral("0.")).has_value());
        store.write(recentSamples, QStringLiteral("0."), kick);
    }
    // A file that could be read and is no sample names its reason on the second line.
    ASSERT_TRUE(writeBytes(kick, QByteArray(5000, '\xEE')));
    ProjectRig start;
    LoadRecentSamples(store, start.samples);
    ASSERT_EQ(start.prompts.shown.size(), 1u);
    const QStringList lines = QString::fromStdString(start.prompts.shown[0].text).split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "Unable to open the file kick.wav");
    EXPECT_FALSE(lines[1].isEmpty());
}

// A project whose sample path now holds garbage: the project loads, the slot holds no sample
// (the reader loads samples quietly) but keeps the path and the track's triggers, as for a
// missing sample, and the headless info lists it.
TEST(FaultInjection, AProjectWhoseSampleIsGarbageStillLoads) {
    SavedProject rig;
    const QString project = rig.path(QStringLiteral("song.slf"));
    ASSERT_TRUE(rig.file.WriteProject(project));
    ASSERT_TRUE(writeBytes(rig.path(QStringLiteral("kick.wav")), QByteArray(3000, '\x01')));

    ProjectRig reader;
    ASSERT_TRUE(reader.file.ReadProject(project, 0));
    EXPECT_EQ(reader.engine.transport.tempo(), 100);
    EXPECT_NE(reader.engine.store.KitCells[0][2].noteOn, 0);
    EXPECT_FALSE(reader.samples.slot(0).holdsSample());
    EXPECT_TRUE(reader.samples.slot(0).missing);
    EXPECT_EQ(reader.engine.store.WaveTriggers[4][0], -1);
    EXPECT_TRUE(reader.file.storedSamples()[0].notFound);
    EXPECT_TRUE(reader.prompts.shown.empty());

    const RunResult r = runProgram(rig.path(QStringLiteral("data")), {"info", project});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("sample of wave track 1 not found, its triggers kept: " +
                               rig.path(QStringLiteral("kick.wav")).toUtf8()))
        << r.out.toStdString();
}

// ---- the settings file ---------------------------------------------------------------------

// A settings file that is binary garbage, cut off in a group name, or holds values of the wrong
// kind: the program starts with its defaults, and writing over it works.
TEST(FaultInjection, ACorruptSettingsFileGivesTheDefaults) {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("Tonnika - StepLoom.ini"));
    QByteArray binary(4096, '\0');
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    const QByteArray files[] = {
        binary,
        QByteArray("[Settings\nLastUsedDevice"),
        QByteArray("[Settings]\nLastUsedDevice=@ByteArray(\\0\\0)\n[Recent%20Samples]\n0.=\n"),
        QByteArray("[Settings]\nLastUsedDevice=lots\n[Last%20Folder]\nFolder=/no/such/folder\n"),
    };
    for (const QByteArray& bytes : files) {
        SCOPED_TRACE(bytes.left(40).toStdString());
        ASSERT_TRUE(writeBytes(ini, bytes));
        {
            SettingsStore store(ini);
            EXPECT_EQ(LoadLastUsedDevice(store), 0);
            EXPECT_EQ(store.GetSetting(QStringLiteral("volume"), QStringLiteral("100")), "100");
            ProjectRig rig;
            LoadRecentSamples(store, rig.samples);
            for (int s = 0; s < 8; ++s)
                EXPECT_FALSE(rig.samples.slot(s).holdsSample());
            LoadLastFolder(store, rig.path(QStringLiteral("app")));
            SaveLastUsedDevice(store, 2);
            store.sync();
        }
        SettingsStore again(ini);
        EXPECT_EQ(LoadLastUsedDevice(again), 2);
    }
}

// A settings file that cannot be written (its folder is a file, or the kernel's): the values
// of this run still read back, saving does not fail the program, and the next start has the
// defaults.
TEST(FaultInjection, AnUnwritableSettingsFileIsSkippedQuietly) {
    QTemporaryDir dir;
    const QString blocker = dir.filePath(QStringLiteral("Tonnika"));
    ASSERT_TRUE(writeBytes(blocker, "a file where the folder should be"));
    for (const QString& ini : {blocker + QStringLiteral("/Tonnika - StepLoom.ini"),
                               QStringLiteral("/proc/steploom-fault-test/settings.ini")}) {
        SCOPED_TRACE(ini.toStdString());
        {
            SettingsStore store(ini);
            SaveLastUsedDevice(store, 3);
            store.SaveSetting(QStringLiteral("volume"), QStringLiteral("80"));
            store.sync();
            EXPECT_EQ(LoadLastUsedDevice(store), 3);
        }
        EXPECT_FALSE(QFile::exists(ini));
        SettingsStore next(ini);
        EXPECT_EQ(LoadLastUsedDevice(next), 0);
    }
    EXPECT_EQ(readBytes(blocker), "a file where the folder should be");
}
