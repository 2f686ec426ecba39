// File > "Export Audio..." on the main window: Ctrl+E opens the dialog, the choices are made with
// clicks and keys, the file comes from the (scripted) save dialog, and the export runs on its
// worker to the end while the window stays usable; Cancel leaves no file.
//
// With STEPLOOM_EXPORT_AUDIO_SHOT=FILE.png set, the dialog is saved there while its progress bar
// runs (docs/export-audio.png is made so).
#include "FindControl.h"
#include "app/AppLifeCycle.h"
#include "app/AudioExportService.h"
#include "app/SeedAppFolder.h"
#include "audio/SoundBuffers.h"
#include "audio/VirtualTimerService.h"
#include "editor/ui/FileCommands.h"
#include "editor/ui/FrmExportAudio.h"
#include "editor/ui/FrmStepLoom.h"
#include "engine/Engine.h"
#include "files/PathHelpers.h"
#include "files/ProjectFile.h"
#include "files/ProjectIdentity.h"
#include "files/WaveSlots.h"
#include "midi/RecordingMidiOut.h"
#include "system/Prompts.h"
#include "system/SoundFontPath.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace steploom;

namespace {

struct Run {
    VirtualTimerService timers;
    RecordingSoundBuffers buffers;
    // Members are built in declaration order, so timers and buffers exist before the engine that
    // takes them, and the engine exists before the wave slots that take it.
    Engine engine{timers, buffers};
    ScriptedPrompts prompts;
    WaveSlots waveSlots{engine, prompts};
    FakeMidiDevices devices;
    std::unique_ptr<FrmStepLoom> window;
    ProjectIdentity identity;
    std::unique_ptr<ProjectFile> file;
    std::unique_ptr<AppLifeCycle> life;
    std::unique_ptr<FileCommands> commands;
    std::unique_ptr<AudioExportService> exports;

    Run() {
        // The window comes first because the project file reports to it, the life cycle is loaded
        // with it and the file commands take it.
        window = std::make_unique<FrmStepLoom>(engine, waveSlots, devices, prompts);
        window->selectMidiDevice(0);
        file = std::make_unique<ProjectFile>(engine, waveSlots, identity);
        file->setListener(window.get());
        life = std::make_unique<AppLifeCycle>(engine, waveSlots, prompts, *file, identity);
        life->windowLoaded(*window);
        commands = std::make_unique<FileCommands>(*window, engine, prompts, *file, identity, *life);
        exports = std::make_unique<AudioExportService>(*file, waveSlots, engine, identity,
                                                       FindSoundFont());
        // The export service is made after the file commands, so it is handed to them here rather
        // than through their constructor.
        commands->setExportAudioHost(exports.get());
        // A beat in pattern 1: kick and snare, and a synth note.
        for (int step = 0; step < 16; step += 4) {
            // Step runs 0, 4, 8, 12, so row 0 gets note 36 on those steps and row 2 gets note 38
            // two steps later, on 2, 6, 10 and 14.
            MakeKitCell(engine.store.KitCells[step][0], 36, 100);
            MakeKitCell(engine.store.KitCells[step + 2][2], 38, 100);
        }
        MakeSynthCell(engine.store.SynthCells[0][0], 0, 60, 100);
        engine.store.SynthCells[0][0].length = 4.0f;
    }
    // The file commands, the life cycle and the window are reset explicitly, in that order. The
    // commands and the life cycle were given the window, so both are gone before it; the remaining
    // members are then destroyed in reverse declaration order.
    ~Run() {
        commands.reset();
        life.reset();
        window.reset();
    }

    // Ctrl+E on the main window: the export dialog it shows.
    FrmExportAudio* openDialog() {
        window->show();
        window->activateWindow();
        // If the window never becomes active, the key click would go nowhere, so this returns null
        // and the caller's QVERIFY fails right away.
        if (!QTest::qWaitForWindowActive(window.get())) return nullptr;
        QTest::keyClick(window.get(), Qt::Key_E, Qt::ControlModifier);
        FrmExportAudio* dialog = window->findChild<FrmExportAudio*>();
        // Returns null when no export dialog is a child of the window, or when one exists but is
        // not shown.
        return dialog && dialog->isVisible() ? dialog : nullptr;
    }
};

} // namespace

// Both tests share one temporary home: it holds the config and data folders set up below and every
// exported file, and it is removed when the test object goes.
class FrmExportAudioTest : public QObject {
    Q_OBJECT
    QTemporaryDir home;

private slots:
    void initTestCase() {
        QVERIFY(home.isValid());
        // Points the XDG config and data folders into the temporary home, so settings written
        // during the run stay out of the user's own folders.
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
        SetAppFolder(QString());
    }

    void exportsThePatternAsFlacToTheEnd() {
        Run run;
        FrmExportAudio* dialog = run.openDialog();
        QVERIFY(dialog);
        QTest::mouseClick(control<QRadioButton>(dialog, "OptPattern"), Qt::LeftButton);
        auto* passes = control<QSpinBox>(dialog, "SpnPasses");
        // Choosing the pattern option is what the spinner's enabled state is checked against here.
        QVERIFY(passes->isEnabled());
        passes->setFocus();
        QTest::keyClick(passes, Qt::Key_Up); // 2 passes
        auto* format = control<QComboBox>(dialog, "CboFormat");
        format->setFocus();
        QTest::keyClick(format, Qt::Key_Down);
        QTest::keyClick(format, Qt::Key_Down); // FLAC
        QCOMPARE(format->currentText(), QStringLiteral("FLAC"));
        const QString out = home.filePath(QStringLiteral("beat.flac"));
        // The scripted save dialog takes its answer from this queue, so the path must be queued
        // before the Export click opens the dialog.
        run.prompts.saveAnswers.push_back(out.toStdString());
        QSignalSpy ended(dialog, &FrmExportAudio::exportEnded);
        QTest::mouseClick(control<QPushButton>(dialog, "CmdExport"), Qt::LeftButton);
        QCOMPARE(run.prompts.saveDialogs.size(), std::size_t{1});
        // One save dialog with the FLAC filter shows that the combo box choice reached the dialog.
        QCOMPARE(run.prompts.saveDialogs[0].filter, std::string("FLAC Audio (*.flac)"));
        // The export is still running when the click returns, which shows it runs on a worker and
        // not inside the click handler.
        QVERIFY(dialog->running());
        QVERIFY(control<QProgressBar>(dialog, "PrgExport")->isVisible());
        QCOMPARE(control<QPushButton>(dialog, "CmdCancel")->text(), QStringLiteral("Cancel"));
        // The window stays usable meanwhile: an edit goes through.
        MakeKitCell(run.engine.store.KitCells[5][1], 37, 100);
        // Waits up to 120 s while processing events; the end signal only arrives through the event
        // loop.
        QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), 120000);
        QCOMPARE(ended.takeFirst().at(0).toBool(), true);
        QFile flac(out);
        QVERIFY(flac.open(QIODevice::ReadOnly));
        // A FLAC stream begins with the four bytes "fLaC", so this checks the real format and not
        // only the file name.
        QCOMPARE(flac.read(4), QByteArray("fLaC"));
        QVERIFY(!run.prompts.shown.empty());
        QCOMPARE(run.prompts.shown.back().text, "Exported:\n" + out.toStdString());
        QVERIFY(!control<QProgressBar>(dialog, "PrgExport")->isVisible());
    }

    void cancelLeavesNoFile() {
        Run run;
        FrmExportAudio* dialog = run.openDialog();
        QVERIFY(dialog);
        QTest::mouseClick(control<QRadioButton>(dialog, "OptPattern"), Qt::LeftButton);
        // A thousand passes with stems make the export long enough to be cancelled while it is
        // still running.
        control<QSpinBox>(dialog, "SpnPasses")->setValue(1000);
        QTest::mouseClick(control<QCheckBox>(dialog, "ChkStems"), Qt::LeftButton);
        const QString out = home.filePath(QStringLiteral("long.wav"));
        run.prompts.saveAnswers.push_back(out.toStdString());
        QSignalSpy ended(dialog, &FrmExportAudio::exportEnded);
        QTest::mouseClick(control<QPushButton>(dialog, "CmdExport"), Qt::LeftButton);
        QVERIFY(dialog->running());
        // Under way: the progress bar moves (and is saved as a picture when asked).
        auto* progress = control<QProgressBar>(dialog, "PrgExport");
        // Waiting until progress reaches 30 makes sure the cancel lands mid-run rather than before
        // the work starts.
        QTRY_VERIFY_WITH_TIMEOUT(progress->value() >= 30, 120000);
        if (const QByteArray shot = qgetenv("STEPLOOM_EXPORT_AUDIO_SHOT"); !shot.isEmpty())
            QVERIFY(dialog->grab().save(QString::fromLocal8Bit(shot)));
        QTest::mouseClick(control<QPushButton>(dialog, "CmdCancel"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), 120000);
        QCOMPARE(ended.takeFirst().at(0).toBool(), false);
        QVERIFY(run.prompts.shown.empty()); // a cancel is no error
        // The pattern "long*" also catches any stem files written beside long.wav, so none may
        // remain.
        QCOMPARE(QDir(home.path()).entryList({"long*"}, QDir::Files), QStringList());
        // Once the export has ended, the Cancel button reads Close.
        QCOMPARE(control<QPushButton>(dialog, "CmdCancel")->text(), QStringLiteral("Close"));
    }
};

QTEST_MAIN(FrmExportAudioTest)
#include "FrmExportAudioTest.moc"
