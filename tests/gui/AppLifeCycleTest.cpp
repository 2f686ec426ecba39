// The program's start and exit around the main window: settings read at load and written at
// exit, the command line's project, the last run's samples and device, the recovery offer and
// the file types, all inside a private XDG home.
#include "app/AppLifeCycle.h"
#include "FindControl.h"
#include "app/CrashGuard.h"
#include "app/ModMain.h"
#include "app/SingleInstance.h"
#include "app/StartupOptions.h"
#include "app/TerminationSignals.h"
#include "audio/SoundBuffers.h"
#include "audio/VirtualTimerService.h"
#include "editor/ui/FrmStepLoom.h"
#include "editor/ui/PianoRollStrip.h"
#include "engine/Engine.h"
#include "files/ModRegistry.h"
#include "files/PathHelpers.h"
#include "files/ProjectFile.h"
#include "files/ProjectIdentity.h"
#include "files/SettingsStore.h"
#include "files/WaveSlots.h"
#include "midi/RecordingMidiOut.h"
#include "system/Prompts.h"

#include <QAction>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include "TestWave.h"

#include <cerrno>
#include <csignal>
#include <memory>

using namespace steploom;

namespace {

// One program run: engine, window, project file and life cycle.
struct Run {
    VirtualTimerService timers;
    RecordingSoundBuffers buffers;
    // Members are built in declaration order, so timers and buffers exist before the engine that
    // is given both of them.
    Engine engine{timers, buffers};
    ScriptedPrompts prompts;
    WaveSlots waveSlots{engine, prompts};
    FakeMidiDevices devices;
    std::unique_ptr<FrmStepLoom> window;
    ProjectIdentity identity;
    std::unique_ptr<ProjectFile> file;
    std::unique_ptr<AppLifeCycle> life;

    // The order matters: the project file gets the window as its listener, and windowLoaded runs
    // last, once both exist; the colours read at construction in the first life-cycle test show
    // that settings are applied there.
    Run() {
        devices.names = {"Port A", "Port B"};
        window = std::make_unique<FrmStepLoom>(engine, waveSlots, devices, prompts);
        window->selectMidiDevice(0);
        file = std::make_unique<ProjectFile>(engine, waveSlots, identity);
        file->setListener(window.get());
        life = std::make_unique<AppLifeCycle>(engine, waveSlots, prompts, *file, identity);
        life->windowLoaded(*window);
    }
    // Resets life and then window by hand, so the window goes before the project file; default
    // destruction in reverse declaration order would destroy the file before the window.
    ~Run() {
        life.reset();
        window.reset();
    }
};

} // namespace

class AppLifeCycleTest : public QObject {
    Q_OBJECT
    QTemporaryDir home;

    // Every path the tests use lies inside the temporary home, so nothing touches the real user's
    // files.
    QString at(const QString& name) const { return home.filePath(name); }

private slots:
    // The termination handler may interrupt code between a call and its look at errno: it
    // leaves errno as it found it, also once the signal socket is full and its write fails.
    void signalHandlerKeepsErrno() {
        // Counts the raises after which errno no longer holds EDOM; the loop stops at the first
        // such raise.
        int changed = 0;
        {
            // Its scope closes before the comparison, so the handler is removed again and later
            // tests run without it.
            TerminationSignals signalsToEnd([](int) {});
            // Nothing reads the socket here (no event loop runs), so it fills up.
            for (int i = 0; i < 400000 && changed == 0; ++i) {
                // Set before each raise so that any change made inside the handler shows up as a
                // different value.
                errno = EDOM;
                // std::raise runs the handler synchronously on this thread before it returns, so
                // the errno check directly follows the handler's work.
                std::raise(SIGTERM);
                if (errno != EDOM) ++changed;
            }
        }
        QCOMPARE(changed, 0);
    }

    void initTestCase() {
        QVERIFY(home.isValid());
        QDir().mkpath(at(QStringLiteral("run")));
        // The XDG runtime folder is made owner-only (0700), the access Qt expects of a runtime
        // directory.
        QFile::setPermissions(at(QStringLiteral("run")), QFileDevice::ReadOwner |
                                                             QFileDevice::WriteOwner |
                                                             QFileDevice::ExeOwner);
        // The XDG variables point into the temporary home before any run starts, so settings, the
        // desktop entry, the MIME package and runtime files land there.
        qputenv("XDG_CONFIG_HOME", at(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", at(QStringLiteral("data")).toUtf8());
        qputenv("XDG_RUNTIME_DIR", at(QStringLiteral("run")).toUtf8());
        // The dialogs' fall-back folder, the Music folder's "StepLoom", is made below HOME.
        qputenv("HOME", home.path().toUtf8());
        SetAppFolder(QString());
    }

    void startReadsTheLastRunAndExitWritesThisOne() {
        const QString project = at(QStringLiteral("My Songs/beat one.slf"));
        const QString sample = writeWave(at(QStringLiteral("clap.wav")));
        {
            QDir().mkpath(at(QStringLiteral("My Songs")));
            // Each block is a separate run that is destroyed before the next step, so the project
            // is on disk before the settings are written and read.
            Run maker;
            MakeKitCell(maker.engine.store.KitCells[2][0], 36, 100);
            maker.engine.transport.setTempo(99);
            QVERIFY(maker.file->WriteProject(project));
        }
        {
            // The settings are written before the Run below is built, because the window's load
            // reads them.
            SettingsStore store;
            store.SaveSetting(QStringLiteral("Color1"), QStringLiteral("255"));
            store.SaveSetting(QStringLiteral("Color2"), QStringLiteral("65280"));
            store.SaveSetting(QStringLiteral("CanvasFile"), QString());
            // Paired with the check that item 2 of the device menu is checked after the start.
            store.SaveSetting(QStringLiteral("LastUsedDevice"), QStringLiteral("2"));
            store.write(QString::fromLatin1(RecentFilesKey), QStringLiteral("1."),
                        QStringLiteral("/old/earlier.slz"));
            // The sample is stored under slot key "0.", and the start is expected to load it into
            // wave slot 0.
            store.write(QString::fromLatin1(RecentSamplesKey), QStringLiteral("0."), sample);
        }

        Run run;
        // The stored integer holds red in its low byte: 255 reads back as pure red and 65280 (255
        // × 256) as pure green.
        QCOMPARE(run.window->PanelColor1, QColor(255, 0, 0));
        QCOMPARE(run.window->PanelColor2, QColor(0, 255, 0));
        QCOMPARE(run.life->recentFiles().path(1), QStringLiteral("/old/earlier.slz"));
        QCOMPARE(run.window->windowTitle(), QStringLiteral("Tonnika - StepLoom - Untitled[*]"));

        // The project path is split over two arguments at its space, and the expected title shows
        // that the pieces are joined again with one space.
        run.life->firstActivation(*run.window, ParseCommandLine({"/open", at(QStringLiteral("My")),
                                                                 "Songs/beat one.slf"}));
        QVERIFY(run.prompts.shown.empty());
        QCOMPARE(run.window->windowTitle(), QStringLiteral("Tonnika - StepLoom - beat one.slf[*]"));
        QCOMPARE(run.engine.transport.tempo(), 99);
        // The opened project becomes recent entry 1 and pushes the older entry down to 2.
        QCOMPARE(run.life->recentFiles().path(1), project);
        QCOMPARE(run.life->recentFiles().path(2), QStringLiteral("/old/earlier.slz"));
        // The slot takes its name from the file's base name, "clap.wav" giving "clap".
        QCOMPARE(run.waveSlots.slot(0).name, QStringLiteral("clap"));
        // Loading the project and the last run's samples leaves the project unmodified, so exit
        // would not ask about saving.
        QVERIFY(!run.engine.modified());
        QVERIFY(item<QAction>(run.window, "mnuDevs", 2)->isChecked());
        run.life->waitForRegistration(); // written beside the window's start
        QVERIFY(QFile::exists(at(QStringLiteral("data/applications/steploom.desktop"))));
        QVERIFY(QFile::exists(at(QStringLiteral("data/mime/packages/steploom.xml"))));

        // A preset applied through the life cycle sets both panel colours at once.
        run.life->applyPanelCommand(*run.window, [](PanelSettings& p) { p.Preset3(); });
        QCOMPARE(run.window->PanelColor1, QColor(255, 128, 128));
        QCOMPARE(run.window->PanelColor2, QColor(255, 192, 128));
        run.window->PanelColor1 = QColor(1, 2, 3);
        run.window->selectMidiDevice(1);
        // Closing the window writes the recent list, the colour, the device and the samples, which
        // a fresh store then reads back.
        run.life->windowClosed(*run.window);
        SettingsStore after;
        QCOMPARE(after.read(QString::fromLatin1(RecentFilesKey), QStringLiteral("1.")).value(),
                 project);
        QCOMPARE(after.GetSetting(QStringLiteral("Color1"), QString()),
                 QString::number(PanelSettings::Rgb(1, 2, 3)));
        // The device chosen last with selectMidiDevice(1) is the one saved, not the 2 this run
        // started with.
        QCOMPARE(LoadLastUsedDevice(after), 1);
        QCOMPARE(LoadRecentSamples(after)[0], sample);
    }

    void aCrashedRunsProjectIsOfferedAtTheNextStart() {
        {
            Run crashed;
            MakeKitCell(crashed.engine.store.KitCells[5][1], 38, 90);
            crashed.engine.markModified();
            CrashGuard guard(crashed.engine);
            // The recovery file is written from a modified engine, as a crashed run would leave
            // it.
            QVERIFY(guard.writeRecoveryFile()); // what the fault handler writes
        }
        Run run;
        run.prompts.answers.push_back(PromptAnswer::Yes);
        run.life->firstActivation(*run.window, {});
        QVERIFY(!run.prompts.shown.empty());
        // The recovery offer is a Yes/No question; the scripted Yes takes the saved work.
        QCOMPARE(run.prompts.shown[0].buttons, PromptButtons::YesNo);
        QVERIFY(IsSet(run.engine.store.KitCells[5][1]));
        // The recovered work stays modified and untitled, so it is not mistaken for a saved file.
        QVERIFY(run.engine.modified());
        QCOMPARE(run.window->windowTitle(), QStringLiteral("Tonnika - StepLoom - Untitled[*]"));
        // The recovery file is deleted once it has been taken, so it is not offered again at the
        // next start.
        QVERIFY(!QFile::exists(CrashGuard::DefaultRecoveryPath()));
    }

    // Logout or Ctrl+C: unsaved work goes to the recovery file and is offered at the next
    // start, under the name of the file it belongs to; an unmodified project leaves nothing
    // behind.
    void unsavedWorkIsKeptWhenTheProgramIsEndedFromOutside() {
        const QString project = at(QStringLiteral("kept/verse.slz"));
        {
            QDir().mkpath(at(QStringLiteral("kept")));
            Run maker;
            QVERIFY(maker.file->WriteProject(project));
        }
        {
            Run ended;
            ended.life->firstActivation(*ended.window, ParseCommandLine({project}));
            QCOMPARE(ended.window->windowTitle(),
                     QStringLiteral("Tonnika - StepLoom - verse.slz[*]"));
            // With nothing modified it still reports success but writes no recovery file.
            QVERIFY(ended.life->keepUnsavedWork());
            QVERIFY(!QFile::exists(CrashGuard::DefaultRecoveryPath()));
            MakeSynthCell(ended.engine.store.SynthCells[7][2], 2, 64, 100);
            ended.engine.markModified();
            // After an edit the same call writes the recovery file.
            QVERIFY(ended.life->keepUnsavedWork());
            QVERIFY(QFile::exists(CrashGuard::DefaultRecoveryPath()));
        }
        Run run;
        run.prompts.answers.push_back(PromptAnswer::Yes);
        run.life->firstActivation(*run.window, {});
        QVERIFY(IsSet(run.engine.store.SynthCells[7][2]));
        QVERIFY(run.engine.modified());
        QCOMPARE(run.window->windowTitle(), QStringLiteral("Tonnika - StepLoom - verse.slz[*]"));
        // The recovered project takes back the path of the file it belonged to, so a plain Save
        // writes there.
        QCOMPARE(run.identity.ProjectPath, project);
    }

    // Undo right after the start has nothing to take back: the samples of the last run are
    // where the history begins.
    void undoAtTheStartKeepsTheLastRunsSamples() {
        const QString sample = writeWave(at(QStringLiteral("hat.wav")));
        {
            SettingsStore store;
            store.write(QString::fromLatin1(RecentSamplesKey), QStringLiteral("1."), sample);
        }
        Run run;
        run.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(run.window.get()));
        // firstActivation runs once the window is exposed, so the history's checkpoints start from
        // the samples it loads.
        run.life->firstActivation(*run.window, {});
        QCOMPARE(run.waveSlots.slot(1).name, QStringLiteral("hat"));
        QTest::qWait(300); // the history's checkpoints run meanwhile
        // Ctrl+Z is sent to the piano-roll strip, which must hand it on to the undo history.
        QTest::keyClick(control<PianoRollStrip>(run.window, "PicKeys"), Qt::Key_Z,
                        Qt::ControlModifier);
        QCOMPARE(run.waveSlots.slot(1).name, QStringLiteral("hat"));
        // The sound buffer is still loaded, so the undo did not unload the sample behind the slot.
        QVERIFY(run.buffers.hasBuffer(1));
        QVERIFY(!run.engine.modified());
        // Removes the stored sample so that later tests in this program do not load it at their
        // start.
        SettingsStore().remove(QString::fromLatin1(RecentSamplesKey), QStringLiteral("1."));
    }

    void aCommandLineProjectThatCannotBeReadIsReported() {
        Run run;
        run.life->firstActivation(*run.window,
                                  ParseCommandLine({"/open", at(QStringLiteral("none.slf"))}));
        QCOMPARE(run.prompts.shown.size(), size_t(1));
        // The message names only the file, not its folder.
        QCOMPARE(run.prompts.shown[0].text, std::string("Unable to open the file none.slf"));
        QCOMPARE(run.window->windowTitle(), QStringLiteral("Tonnika - StepLoom - Untitled[*]"));
    }

    // The window's load no longer moves the working directory, so a path given relative to the
    // folder the program was started in still opens.
    void aRelativeCommandLinePathOpensFromTheStartingFolder() {
        const QString folder = at(QStringLiteral("started here"));
        QVERIFY(QDir().mkpath(folder));
        {
            Run maker;
            maker.engine.transport.setTempo(77);
            QVERIFY(maker.file->WriteProject(folder + QStringLiteral("/groove.slf")));
        }
        // The working directory is put back afterwards so the tests that follow are not run from
        // this folder.
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(folder));
        {
            Run run;
            run.life->firstActivation(*run.window, ParseCommandLine({"/open", "groove.slf"}));
            QVERIFY(run.prompts.shown.empty());
            QCOMPARE(run.engine.transport.tempo(), 77);
            // The recent list and the project keep the whole path, so a run started elsewhere
            // still finds the file.
            const QString whole = QDir(folder).absoluteFilePath(QStringLiteral("groove.slf"));
            QCOMPARE(run.life->recentFiles().path(1), whole);
            QCOMPARE(run.identity.ProjectPath, whole);
        }
        QDir::setCurrent(before);
    }

    void aSecondInstanceIsRefused() {
        SingleInstance first;
        // The first instance holds the lock, so the second one's check must see another instance
        // running.
        QVERIFY(first.acquire());
        SingleInstance second;
        // The environment answers every startup question with success except otherInstanceRunning,
        // so only the second-instance check can stop the start.
        struct SecondStart final : StartupEnvironment {
            SingleInstance& instance;
            FakeMidiDevices devices;
            explicit SecondStart(SingleInstance& i) : instance(i) { devices.names = {"Synth"}; }
            bool otherInstanceRunning() override { return instance.otherInstanceRunning(); }
            MidiDevices& midiDevices() override { return devices; }
            int waveOutputCount() override { return 1; }
            bool createSoundDevice() override { return true; }
            void releaseSoundDevice() override {}
            // The assignment sets the resolution to 1 and returns that non-zero value, which
            // counts as success.
            bool claimTimer(int& resolution) override { return (resolution = 1); }
            void releaseTimer() override {}
        } start(second);
        VirtualTimerService timers;
        RecordingSoundBuffers buffers;
        Engine engine(timers, buffers);
        ScriptedPrompts prompts;
        QCOMPARE(RunStartupChecks(engine, start, prompts).result, StartupResult::AlreadyRunning);
        // No MIDI device was opened, so the instance check comes before the devices are claimed.
        QVERIFY(start.devices.opened.empty());
        QCOMPARE(prompts.shown.size(), size_t(1));
        QCOMPARE(prompts.shown[0].text, std::string("Tonnika - StepLoom is already running."));
    }
};

// QTEST_MAIN creates the application object and runs the private slots in order, with initTestCase
// before the rest.
QTEST_MAIN(AppLifeCycleTest)
#include "AppLifeCycleTest.moc"
