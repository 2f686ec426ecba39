// The File menu and its companions on the main window: the save-changes question, Open, Save,
// Save As, Load Patterns placement, the recent entries, dropped files, New with samples loaded,
// the Panel Colors menu with the seeded stone picture and the about box. Dialogs are scripted;
// files, settings and the user's data folder live in a temporary home.
#include "editor/ui/FileCommands.h"
#include "FindControl.h"
#include "app/AppLifeCycle.h"
#include "app/KeyboardShortcutsSheet.h"
#include "app/SeedAppFolder.h"
#include "audio/SoundBuffers.h"
#include "audio/SoundStatus.h"
#include "audio/VirtualTimerService.h"
#include "controls/MuteBox.h"
#include "controls/Spinner.h"
#include "controls/StepGrid.h"
#include "controls/ValueLabel.h"
#include "editor/ui/FrmKeyboardShortcuts.h"
#include "editor/ui/FrmStepLoom.h"
#include "editor/ui/PianoRollStrip.h"
#include "editor/ui/QtPrompts.h"
#include "editor/ui/formSplash.h"
#include "engine/Engine.h"
#include "files/FileDialogKind.h"
#include "files/PathHelpers.h"
#include "files/ProjectFile.h"
#include "files/ProjectIdentity.h"
#include "files/SettingsStore.h"
#include "files/ShowFileDialog.h"
#include "files/WaveSlots.h"
#include "midi/RecordingMidiOut.h"
#include "system/Prompts.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPalette>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <QtTest>

#include "TestWave.h"

#include <memory>

using namespace steploom;

namespace {

FileDialogResult chosen(const QString& path) {
    // A successful dialog answer carrying the full path and the file's name, as if the user had
    // picked that file.
    return {path.toStdString(), FileNameOf(path).toStdString(), true};
}

// One program run with its File menu.
struct Run {
    VirtualTimerService timers;
    RecordingSoundBuffers buffers;
    Engine engine{timers, buffers};
    ScriptedPrompts prompts;
    WaveSlots waveSlots{engine, prompts};
    FakeMidiDevices devices;
    std::unique_ptr<FrmStepLoom> window;
    ProjectIdentity identity;
    std::unique_ptr<ProjectFile> file;
    std::unique_ptr<AppLifeCycle> life;
    std::unique_ptr<FileCommands> commands;

    // The commands are built last because they take the window, the project file, the identity and
    // the life cycle.
    Run() {
        window = std::make_unique<FrmStepLoom>(engine, waveSlots, devices, prompts);
        window->selectMidiDevice(0);
        file = std::make_unique<ProjectFile>(engine, waveSlots, identity);
        file->setListener(window.get());
        life = std::make_unique<AppLifeCycle>(engine, waveSlots, prompts, *file, identity);
        life->windowLoaded(*window);
        commands = std::make_unique<FileCommands>(*window, engine, prompts, *file, identity, *life);
    }
    // Destroys the commands first, then the life cycle, then the window, all before the project
    // file.
    ~Run() {
        commands.reset();
        life.reset();
        window.reset();
    }

    std::string lastMessage() const {
        // Gives an empty string when no message was shown, so a comparison fails rather than
        // reading past the end.
        return prompts.shown.empty() ? "" : prompts.shown.back().text;
    }
    // A kit note at step 0 of `pattern` (0-based).
    void putKitNote(int pattern, int track = 0) {
        // The cell is written straight into the store, so markModified is called to make the
        // project count as edited.
        MakeKitCell(engine.store.KitCells[pattern * 16][track], 36, 100);
        engine.markModified();
    }
    bool kitNote(int pattern, int track = 0) const {
        return IsSet(engine.store.KitCells[pattern * 16][track]);
    }
    // Writes a project whose pattern 1 has a kit note on `track`, at tempo `tempo`.
    static void makeProject(const QString& path, int track, int tempo) {
        // A throwaway run writes the file; its scope closes before the caller builds its own run.
        Run maker;
        maker.putKitNote(0, track);
        maker.engine.transport.setTempo(tempo);
        QVERIFY(maker.file->WriteProject(path));
    }
};

// Delivers a file drop where the desktop would: to the widget under `pos` of `w` that accepts
// drops, or its nearest ancestor that does.
void dropFiles(QWidget* w, QPoint pos, const QStringList& files) {
    // childAt gives the deepest widget under the point, or null over the window's own background.
    QWidget* target = w->childAt(pos) ? w->childAt(pos) : w;
    QPoint at = target->mapFrom(w, pos);
    // Climbs to the nearest ancestor that accepts drops, mapping the point into each parent on the
    // way, and stops at the window.
    while (target && !target->acceptDrops() && !target->isWindow()) {
        at = target->mapToParent(at);
        target = target->parentWidget();
    }
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& f : files)
        urls << QUrl::fromLocalFile(f);
    data.setUrls(urls);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // A drop only follows an accepted enter event, so a target that refuses the enter fails the
    // test here.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

} // namespace

class FileCommandsTest : public QObject {
    Q_OBJECT
    QTemporaryDir home;

    QString at(const QString& name) const { return home.filePath(name); }

private slots:
    void initTestCase() {
        QVERIFY(home.isValid());
        // Settings and the data folder go into the temporary home before any run reads them.
        qputenv("XDG_CONFIG_HOME", at(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", at(QStringLiteral("data")).toUtf8());
        // The dialogs' fall-back folder, the Music folder's "StepLoom", is made below HOME.
        qputenv("HOME", home.path().toUtf8());
        SetAppFolder(QString());
    }

    void theMenusReadAsTheUserSeesThem() {
        Run run;
        QList<QAction*> bar = run.window->menuBar()->actions();
        QCOMPARE(bar.value(0)->text(), QStringLiteral("&File"));
        QStringList captions;
        for (QAction* a : run.commands->mnuFile->actions())
            captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
        // The empty captions are menu entries with no text yet, placed between the two separators.
        QCOMPARE(captions,
                 (QStringList{"&New", "&Open", "&Load Patterns", "&Save", "Save &As",
                              "&Export Audio...", "Export &MIDI...", "-", "", "", "", "", "-",
                              "E&xit\tAlt+F4"}));
        QCOMPARE(run.commands->mnuSaveAs->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_A));
        QCOMPARE(run.commands->mnuExportAudio->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
        // Export MIDI is only reported through a signal; the spy counts that one trigger emits it
        // once.
        QSignalSpy exportMidi(run.commands.get(), &FileCommands::exportMidiChosen);
        run.commands->mnuExportMidi->trigger();
        QCOMPARE(exportMidi.count(), 1);
        QVERIFY(!run.commands->mnuRecent[0]->isVisible());
        QStringList colours;
        for (QAction* a : run.commands->mnuPanelColors->actions())
            colours << a->text();
        QCOMPARE(colours, (QStringList{"Color &1", "Color &2", "Preset 1", "Preset 2", "Preset 3",
                                       "Background File..."}));
        QCOMPARE(control<QAction>(run.window, "mnuAbout")->text(),
                 QStringLiteral("&About Tonnika - StepLoom"));
        // false switches to song mode, which disables the File and Panel Colors menus and their
        // actions.
        run.window->enableMainMode(false); // song mode
        QVERIFY(!run.commands->mnuFile->menuAction()->isEnabled());
        QVERIFY(!run.commands->mnuPanelColors->menuAction()->isEnabled());
        // The action itself is disabled, not just its menu, so its shortcut does nothing either.
        QVERIFY(!run.commands->mnuNew->isEnabled()); // Ctrl+N does nothing in song mode
        QVERIFY(!run.commands->mnuColors[0]->isEnabled());
        run.window->enableMainMode(true);
        QVERIFY(run.commands->mnuNew->isEnabled());
    }

    void theSaveChangesQuestionNamesTheProject() {
        Run run;
        run.putKitNote(0);
        // Cancel makes New return false and leaves the note and the modified state in place.
        run.prompts.answers = {PromptAnswer::Cancel};
        QVERIFY(!run.commands->New());
        QCOMPARE(run.prompts.shown.size(), size_t(1));
        const ScriptedPrompts::Shown& q = run.prompts.shown[0];
        // An untitled project is named "Untitled.slf" in the question.
        QCOMPARE(q.text, std::string("Save changes to Untitled.slf?"));
        QCOMPARE(q.title, std::string("Tonnika - StepLoom - Save Changes?"));
        QCOMPARE(q.icon, PromptIcon::Question);
        QCOMPARE(q.buttons, PromptButtons::YesNoCancel);
        QVERIFY(run.kitNote(0) && run.engine.modified());

        // Yes on an untitled project: Save As, offered with the compressed format first.
        const QString saved = at(QStringLiteral("first.slz"));
        // Yes on an untitled project opens Save As; the scripted answer saves to first.slz before
        // the new project starts.
        run.prompts.answers = {PromptAnswer::Yes};
        run.prompts.fileAnswers = {chosen(saved)};
        QVERIFY(run.commands->New());
        QCOMPARE(run.prompts.dialogs.back(), FileDialogKind::SaveProjectAs);
        QVERIFY(QFile::exists(saved));
        QVERIFY(!run.kitNote(0));
        QCOMPARE(run.window->windowTitle(), QStringLiteral("Tonnika - StepLoom - Untitled[*]"));

        // Opening the saved file titles the window with its name, which the next question then
        // uses.
        run.prompts.fileAnswers = {chosen(saved)};
        QVERIFY(run.commands->Open());
        QCOMPARE(run.window->windowTitle(), QStringLiteral("Tonnika - StepLoom - first.slz[*]"));
        run.putKitNote(3);
        // No discards the edit and New goes through.
        run.prompts.answers = {PromptAnswer::No};
        QVERIFY(run.commands->New());
        QCOMPARE(run.prompts.shown.back().text, std::string("Save changes to first.slz?"));
        QVERIFY(!run.kitNote(3));
    }

    void openingAPianoSongLeavesTheProject() {
        Run run;
        run.putKitNote(0);
        QString requested;
        QObject::connect(run.commands.get(), &FileCommands::pianoSongRequested,
                         [&requested](const QString& path) { requested = path; });
        run.prompts.answers = {PromptAnswer::No};
        // The .SNG extension sends the file to the piano window instead of opening it as a
        // project.
        run.prompts.fileAnswers = {chosen(at(QStringLiteral("tune.SNG")))};
        QVERIFY(run.commands->Open());
        QCOMPARE(run.prompts.shown.size(), size_t(1)); // the question still comes first
        QCOMPARE(requested, at(QStringLiteral("tune.SNG")));
        // The piano action is checked, and the project keeps its note and its untitled name.
        QVERIFY(control<QAction>(run.window, "mnuPiano")->isChecked());
        QVERIFY(run.kitNote(0));
        QCOMPARE(run.window->windowTitle(), QStringLiteral("Tonnika - StepLoom - Untitled[*]"));
    }

    void exitAsksAndACancelledSaveKeepsTheProgramRunning() {
        Run run;
        run.window->show();
        run.putKitNote(0);
        // No file answer is scripted, so the Save As that Yes leads to is cancelled.
        run.prompts.answers = {PromptAnswer::Yes}; // then the Save As dialog is cancelled
        run.commands->mnuExit->trigger();
        // A cancelled save stops the exit, and the window stays visible.
        QVERIFY(run.window->isVisible());
        QCOMPARE(run.prompts.dialogs, std::vector<FileDialogKind>{FileDialogKind::SaveProjectAs});
        QVERIFY(!run.identity.SaveSucceeded);
        QVERIFY(run.engine.modified());

        run.prompts.answers = {PromptAnswer::Cancel};
        run.commands->Exit();
        QVERIFY(run.window->isVisible());

        run.prompts.answers = {PromptAnswer::No};
        run.commands->Exit();
        // No closes the window without saving.
        QVERIFY(!run.window->isVisible());
    }

    void failedOpensAndSavesChangeNothing() {
        const QString good = at(QStringLiteral("good.slf"));
        Run::makeProject(good, 2, 90);
        const QString bad = at(QStringLiteral("bad.slf"));
        {
            QFile f(bad);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Text that no reader takes as a project, so opening it must fail.
            f.write("this is no project");
        }
        Run run;
        run.prompts.fileAnswers = {chosen(good), chosen(bad)};
        QVERIFY(run.commands->Open());
        QVERIFY(run.prompts.shown.empty());
        // The failed open leaves the good project's title, path, notes and tempo untouched.
        QVERIFY(!run.commands->Open());
        QCOMPARE(run.lastMessage(), std::string("Unable to open the file bad.slf"));
        QCOMPARE(run.prompts.shown.back().icon, PromptIcon::Warning);
        QCOMPARE(run.window->windowTitle(), QStringLiteral("Tonnika - StepLoom - good.slf[*]"));
        QCOMPARE(run.identity.ProjectPath, good);
        QVERIFY(run.kitNote(0, 2));
        QCOMPARE(run.engine.transport.tempo(), 90);
        // The unreadable file was not added to the recent list: entry 2 is empty.
        QCOMPARE(run.life->recentFiles().path(2), QString());

        // A folder that does not exist: the save fails, the project stays modified and titled.
        run.putKitNote(1);
        // The folder does not exist, so the save fails, and the path stays on good.slf.
        run.prompts.fileAnswers = {chosen(at(QStringLiteral("missing/elsewhere.slz")))};
        QVERIFY(!run.commands->SaveAs());
        QCOMPARE(run.lastMessage(), std::string("Unable to save the file elsewhere.slz"));
        QCOMPARE(run.identity.ProjectPath, good);
        QVERIFY(run.engine.modified());

        // Save with a modifier key on the toolbar is Save As; without one it saves in place.
        emit run.window->toolCommandRequested(1, Qt::LeftButton, Qt::ShiftModifier);
        QCOMPARE(run.prompts.dialogs.back(), FileDialogKind::SaveProjectAs);
        const size_t dialogs = run.prompts.dialogs.size();
        // Without a modifier it saves to the current path with no dialog, which clears the
        // modified state.
        emit run.window->toolCommandRequested(1, Qt::LeftButton, Qt::NoModifier);
        QCOMPARE(run.prompts.dialogs.size(), dialogs);
        QVERIFY(!run.engine.modified());
        QVERIFY(run.identity.SaveSucceeded);
    }

    void recentEntriesFollowTheOpensAndLoseMissingFiles() {
        const QString one = at(QStringLiteral("one.slf")), two = at(QStringLiteral("two.slz"));
        Run::makeProject(one, 0, 100);
        Run::makeProject(two, 1, 110);
        Run run;
        run.prompts.fileAnswers = {chosen(one), chosen(two)};
        QVERIFY(run.commands->Open());
        QVERIFY(run.commands->Open());
        const auto& recent = run.commands->mnuRecent;
        QVERIFY(recent[0]->isVisible());
        // Entries run newest first and are numbered with an ampersand for a menu key.
        QCOMPARE(recent[1]->text(), QStringLiteral("&1 two.slz"));
        QCOMPARE(recent[2]->text(), QStringLiteral("&2 one.slf"));
        QVERIFY(recent[2]->isVisible() && !recent[3]->isVisible());
        // The whole path, as the entry's tooltip and, while the pointer is on the entry, in the
        // main window's status line.
        QVERIFY(run.commands->mnuFile->toolTipsVisible());
        QCOMPARE(recent[1]->toolTip(), QDir::toNativeSeparators(two));
        QCOMPARE(recent[2]->toolTip(), QDir::toNativeSeparators(one));
        run.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(run.window.get()));
        QMenu* file = run.commands->mnuFile;
        QMenuBar* bar = run.window->menuBar();
        // The menu is opened with a real click, because the status line only follows the pointer
        // over a shown menu.
        QTest::mouseClick(bar, Qt::LeftButton, {},
                          bar->actionGeometry(file->menuAction()).center());
        QVERIFY(QTest::qWaitForWindowExposed(file));
        QTest::mouseMove(file, file->actionGeometry(recent[2]).center());
        // QTRY waits, since the status message comes from the hover event after the mouse moves.
        QTRY_COMPARE(run.window->statusBar()->currentMessage(), QDir::toNativeSeparators(one));
        file->hide();

        // Reopening entry 2 moves one.slf to the top.
        recent[2]->trigger();
        QCOMPARE(run.window->windowTitle(), QStringLiteral("Tonnika - StepLoom - one.slf[*]"));
        QCOMPARE(recent[1]->text(), QStringLiteral("&1 one.slf"));

        QVERIFY(QFile::remove(two));
        // A recent file that has vanished fails with a message, its entry is removed and the list
        // closes up; the open project stays as it was.
        QVERIFY(!run.commands->OpenRecent(2));
        QCOMPARE(run.lastMessage(), std::string("Unable to locate the file two.slz\n\nIt will be "
                                                "removed from the menu."));
        QCOMPARE(recent[1]->text(), QStringLiteral("&1 one.slf"));
        QVERIFY(!recent[2]->isVisible());
        QCOMPARE(run.window->windowTitle(), QStringLiteral("Tonnika - StepLoom - one.slf[*]"));
    }

    void loadPatternsGoesToTheFirstEmptyPattern() {
        const QString source = at(QStringLiteral("patterns.slf"));
        Run::makeProject(source, 5, 150);

        // Patterns 1 and 2 hold notes, pattern 2 is shown: the file's patterns go from 3 on.
        {
            Run run;
            const QString mine = at(QStringLiteral("mine.slf"));
            run.putKitNote(0);
            run.putKitNote(1);
            run.prompts.fileAnswers = {chosen(mine)};
            QVERIFY(run.commands->SaveAs());
            // The spinner shows patterns from 1, so value 1 selects pattern 2, index 1.
            control<Spinner>(run.window, "VsbPtrnNo")->setValue(1);
            run.prompts.fileAnswers = {chosen(source)};
            QVERIFY(run.commands->LoadPatterns());
            QCOMPARE(run.prompts.dialogs.back(), FileDialogKind::LoadPatterns);
            // The file's first pattern goes to the first empty pattern after the shown one, index
            // 2, and the display follows it.
            QCOMPARE(run.engine.displayedPattern(), 2);
            QVERIFY(run.kitNote(2, 5));
            QVERIFY(run.kitNote(0) && run.kitNote(1));
            QVERIFY(run.engine.modified());
            QCOMPARE(run.window->windowTitle(), QStringLiteral("Tonnika - StepLoom - mine.slf[*]"));
            // A partial load keeps this project's own tempo and name and asks nothing; the file's
            // 150 is not taken.
            QCOMPARE(run.engine.transport.tempo(), 120);
            QVERIFY(run.prompts.shown.empty());
        }

        // Pattern 1 empty and shown: a full load, asked about first while modified.
        Run full;
        full.putKitNote(4);
        full.prompts.answers = {PromptAnswer::No};
        full.prompts.fileAnswers = {chosen(source)};
        QVERIFY(full.commands->LoadPatterns());
        QCOMPARE(full.prompts.shown.size(), size_t(1));
        QCOMPARE(full.prompts.shown[0].text, std::string("Save changes to Untitled.slf?"));
        QVERIFY(full.kitNote(0, 5));
        QVERIFY(!full.kitNote(4));
        QCOMPARE(full.engine.transport.tempo(), 150);
        QVERIFY(full.engine.modified());
    }

    void dropsOpenProjectsOrLoadSamplesByWhereTheyLand() {
        const QString wave = writeWave(at(QStringLiteral("clap.wav")));
        const QString project = at(QStringLiteral("dropped.slz"));
        Run::makeProject(project, 6, 77);
        Run run;
        run.window->show();
        FrmStepLoom& w = *run.window;
        const QPoint kitGrid = control<StepGrid>(run.window, "PicKitBtns")->mapTo(&w, QPoint(5, 5));
        // Dropped on the kit grid, the wave is treated as a project and fails to open.
        dropFiles(&w, kitGrid, {wave});
        QCOMPARE(run.lastMessage(), std::string("Unable to open the file clap.wav"));
        QCOMPARE(run.waveSlots.slot(0).path, QString());

        // Dropped on the sample label of wave track 4 (index 3), the same file loads into slot 3.
        dropFiles(&w, item<ValueLabel>(&w, "LblSample", 3)->mapTo(&w, QPoint(3, 3)), {wave});
        QCOMPARE(run.waveSlots.slot(3).name, QStringLiteral("clap"));

        run.prompts.answers = {PromptAnswer::No}; // the sample made the project modified
        // A project dropped on a control that does not take samples opens as a project after the
        // save question.
        dropFiles(&w, control<QPushButton>(&w, "CmdPlay")->mapTo(&w, QPoint(3, 3)), {project});
        QCOMPARE(run.prompts.shown.back().text, std::string("Save changes to Untitled.slf?"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Tonnika - StepLoom - dropped.slz[*]"));
        QVERIFY(run.kitNote(0, 6));
        QCOMPARE(run.life->recentFiles().path(1), project);
    }

    void newKeepsTheSamplesButDisablesTheirControls() {
        const QString wave = writeWave(at(QStringLiteral("snare.wav")));
        Run run;
        QVERIFY(run.waveSlots.OpenWaveFile(wave, 1));
        QVERIFY(item<Spinner>(run.window, "VsbWaveVol", 1)->isEnabled());
        run.prompts.answers = {PromptAnswer::No};
        // Tool 0 is New; the sample stays loaded with its buffer, but its track controls are
        // disabled.
        emit run.window->toolCommandRequested(0, Qt::LeftButton, Qt::NoModifier);
        QCOMPARE(run.prompts.shown.size(), size_t(1));
        QCOMPARE(run.waveSlots.slot(1).name, QStringLiteral("snare"));
        QVERIFY(run.buffers.hasBuffer(1));
        QVERIFY(!item<Spinner>(run.window, "VsbWaveVol", 1)->isEnabled());
        QVERIFY(!item<Spinner>(run.window, "VsbFreq", 1)->isEnabled());
        QVERIFY(!item<QPushButton>(run.window, "CmdDelWave", 1)->isEnabled());
        QVERIFY(!run.engine.modified());
    }

    // New after a note-length change: the new project is not modified, so nothing asks again.
    void newLeavesNothingToSave() {
        Run run;
        run.window->show();
        // The note length is changed through the label and its list, as a user would, which marks
        // the project modified.
        QTest::mouseClick(control<ValueLabel>(run.window, "LblNoteLen"), Qt::LeftButton);
        QListWidget* lengths = control<QListWidget>(run.window, "lstNoteLength");
        const auto items = lengths->findItems(QStringLiteral("Length 2.00"), Qt::MatchExactly);
        QVERIFY(!items.isEmpty());
        QTest::mouseClick(lengths->viewport(), Qt::LeftButton, {},
                          lengths->visualItemRect(items.first()).center());
        QVERIFY(run.engine.modified());
        run.prompts.answers = {PromptAnswer::No};
        QVERIFY(run.commands->New());
        // New resets the note length to 1.00.
        QCOMPARE(control<ValueLabel>(run.window, "LblNoteLen")->text(),
                 QStringLiteral("Length 01.00"));
        QVERIFY(!run.engine.modified());
        // The fresh project is unmodified, so neither the second New nor Exit asks again; one
        // question is shown in all.
        QVERIFY(run.commands->New());
        run.commands->Exit();
        QCOMPARE(run.prompts.shown.size(), size_t(1));
        QVERIFY(!run.window->isVisible());
    }

    // "No" gives the edits up only when the command goes through: a cancelled dialog, a file
    // that cannot be read or a missing recent entry leave the project modified, and the next
    // command asks again.
    void answeringNoKeepsTheEditsUntilTheCommandHappens() {
        const QString bad = at(QStringLiteral("notaproject.slf"));
        {
            QFile f(bad);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("this is no project");
        }
        Run run;
        run.window->show();
        // The entry names a file that was never written, so opening it from the menu must fail.
        run.life->recentFiles().AddRecentFile(at(QStringLiteral("gone.slf")));
        // The menu is refreshed by hand because the recent list was changed directly.
        run.commands->refreshRecentMenu();
        run.putKitNote(0);
        const std::function<bool()> abandoned[] = {
            [&] { return run.commands->Open(); }, // the dialog is cancelled
            [&] {
                run.prompts.fileAnswers = {chosen(bad)};
                return run.commands->Open();
            },
            [&] { return run.commands->OpenRecent(1); },
            [&] { return run.commands->DropProject({bad}); },
        };
        // Holds the number of questions shown so far, so each pass checks the question its own
        // command asked.
        size_t asked = 0;
        for (const auto& command : abandoned) {
            run.prompts.answers = {PromptAnswer::No};
            QVERIFY(!command());
            QCOMPARE(run.prompts.shown.at(asked).text,
                     std::string("Save changes to Untitled.slf?"));
            asked = run.prompts.shown.size();
            QVERIFY(run.engine.modified());
            QVERIFY(run.kitNote(0));
        }
        // Cancel on exit shows one more question, proving the edits were still counted as unsaved.
        run.prompts.answers = {PromptAnswer::Cancel};
        run.commands->Exit();
        QCOMPARE(run.prompts.shown.size(), asked + 1);
        QVERIFY(run.window->isVisible());
    }

    // Every way of opening a project asks about unsaved changes once. Cancel leaves the open
    // project exactly as it was; No opens the file on a reset project, so the old one's mutes
    // and note length do not carry into the new one.
    void aCommandAsksOnceAndCancelLeavesTheProjectAsItWas() {
        const QString wave = writeWave(at(QStringLiteral("loop.wav")));
        const QString other = at(QStringLiteral("other.slf"));
        Run::makeProject(other, 3, 140);
        struct Way {
            const char* name;
            std::function<void(Run&)> open;
            // Load Patterns shows its file dialog before the save question, so one dialog is
            // counted even when the question is cancelled.
            bool asksAfterTheDialog; // Load Patterns picks the file first
        };
        const Way ways[] = {
            {"Open", [](Run& r) { r.commands->mnuOpen->trigger(); }, false},
            {"Open Recent",
             [&](Run& r) {
                 r.life->recentFiles().AddRecentFile(other);
                 r.commands->refreshRecentMenu();
                 r.commands->mnuRecent[1]->trigger();
             },
             false},
            {"drop",
             [&](Run& r) {
                 dropFiles(
                     r.window.get(),
                     control<QPushButton>(r.window, "CmdPlay")->mapTo(r.window.get(), QPoint(3, 3)),
                     {other});
             },
             false},
            {"hand-over", [&](Run& r) { r.commands->OpenPath(other); }, false},
            {"Load Patterns into pattern 1", [](Run& r) { r.commands->mnuLoad->trigger(); }, true},
        };
        for (const Way& way : ways) {
            const QByteArray name(way.name);
            Run run;
            run.window->show();
            QVERIFY(QTest::qWaitForWindowExposed(run.window.get()));
            FrmStepLoom& w = *run.window;
            // A sample on wave track 1, that track muted, a longer note length.
            QVERIFY(run.waveSlots.OpenWaveFile(wave, 0));
            item<MuteBox>(&w, "ChkWaveMute", 0)->click();
            QVERIFY(run.engine.mixer.muted(MuteKind::Wave, 0));
            QTest::keyClick(control<PianoRollStrip>(&w, "PicKeys"), Qt::Key_3, Qt::ControlModifier);
            QCOMPARE(w.editor().currentNoteLength(), 3.0f);
            QCOMPARE(control<ValueLabel>(&w, "LblNoteLen")->text(), QStringLiteral("Length 03.00"));
            QVERIFY(run.engine.modified());
            // The project's serialised form before the command, compared byte for byte after the
            // cancel.
            const QByteArray before = run.file->plainForm().value();

            // Cancel: nothing changes.
            run.prompts.answers = {PromptAnswer::Cancel};
            run.prompts.fileAnswers = {chosen(other)};
            way.open(run);
            QVERIFY2(run.prompts.shown.size() == 1, name);
            QCOMPARE(run.prompts.shown[0].text, std::string("Save changes to Untitled.slf?"));
            QCOMPARE(run.prompts.dialogs.size(), size_t(way.asksAfterTheDialog ? 1 : 0));
            QVERIFY2(run.file->plainForm().value() == before, name);
            QVERIFY2(run.engine.mixer.muted(MuteKind::Wave, 0), name);
            QCOMPARE(w.editor().currentNoteLength(), 3.0f);
            QCOMPARE(control<ValueLabel>(&w, "LblNoteLen")->text(), QStringLiteral("Length 03.00"));
            QVERIFY2(run.engine.modified(), name);
            QCOMPARE(w.windowTitle(), QStringLiteral("Tonnika - StepLoom - Untitled[*]"));
            QVERIFY2(!run.kitNote(0, 3), name);

            // No: one question, then the file on a reset project (a second question would
            // be cancelled).
            run.prompts.answers = {PromptAnswer::No, PromptAnswer::Cancel};
            run.prompts.fileAnswers = {chosen(other)};
            way.open(run);
            QVERIFY2(run.prompts.shown.size() == 2, name);
            QVERIFY2(run.kitNote(0, 3), name);
            QCOMPARE(run.engine.transport.tempo(), 140);
            QVERIFY2(!run.engine.mixer.muted(MuteKind::Wave, 0), name);
            QVERIFY2(!item<MuteBox>(&w, "ChkWaveMute", 0)->isChecked(), name);
            // The reset project has note length 1.00 and an unmuted wave track, not the 3.00 and
            // mute set before.
            QCOMPARE(w.editor().currentNoteLength(), 1.0f);
            QCOMPARE(control<ValueLabel>(&w, "LblNoteLen")->text(), QStringLiteral("Length 01.00"));
            // Load Patterns into an empty pattern 1 takes the file's content but not its name, so
            // the project stays untitled and modified.
            if (way.asksAfterTheDialog) {
                // Load Patterns leaves the project untitled and modified.
                QVERIFY2(run.engine.modified(), name);
                QCOMPARE(w.windowTitle(), QStringLiteral("Tonnika - StepLoom - Untitled[*]"));
            } else {
                QVERIFY2(!run.engine.modified(), name);
                QCOMPARE(w.windowTitle(), QStringLiteral("Tonnika - StepLoom - other.slf[*]"));
                QCOMPARE(run.identity.ProjectPath, other);
            }
        }
    }

    // Every dialog starts in the current folder, which follows the chosen file; the folder of
    // the last chosen file is what the next run starts in.
    void dialogsStartWhereTheLastFileWasChosen() {
        const QString start = at(QStringLiteral("start"));
        const QString songs = at(QStringLiteral("songs"));
        QVERIFY(QDir().mkpath(start) && QDir().mkpath(songs));
        const QString project = songs + QStringLiteral("/tune.slf");
        Run::makeProject(project, 1, 100);
        // Sets the folder that the first dialog must start in.
        SetCurrentFolder(start);

        QtPrompts dialogs;
        QString startedIn;
        // The file dialog is modal, so the answer is scheduled beforehand and runs inside its
        // loop.
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            startedIn = dlg->directory().absolutePath();
            dlg->selectFile(project);
            // accept is called through invokeMethod, the same slot the dialog's own button uses.
            QMetaObject::invokeMethod(dlg, "accept");
        });
        // Uses the real Qt prompts, so the folder is the one an actual QFileDialog starts in.
        const FileDialogResult r = ShowFileDialog(dialogs, FileDialogKind::OpenProject);
        QVERIFY(r.ok);
        QCOMPARE(startedIn, QDir(start).absolutePath());
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            startedIn = dlg->directory().absolutePath();
            dlg->reject();
        });
        QVERIFY(!ShowFileDialog(dialogs, FileDialogKind::ImportSample).ok);
        // The sample dialog starts in songs, the folder of the file just chosen, though it was
        // cancelled.
        QCOMPARE(startedIn, QDir(songs).absolutePath());

        // Through the File menu, and kept as "Folder" at exit.
        SetCurrentFolder(start);
        Run run;
        // A new run starts its dialogs in the current folder.
        QCOMPARE(QDir(CurrentFolder()).absolutePath(), QDir(DialogFolder()).absolutePath());
        run.prompts.fileAnswers = {chosen(project)};
        QVERIFY(run.commands->Open());
        QCOMPARE(QDir(CurrentFolder()).absolutePath(), QDir(songs).absolutePath());
        // Closing the window stores the current folder under "Folder" for the next run.
        run.life->windowClosed(*run.window);
        SettingsStore settings;
        QCOMPARE(settings.read(QString::fromLatin1(LastFolderKey), QStringLiteral("Folder")),
                 std::optional<QString>(QDir(songs).absolutePath()));
        SetCurrentFolder(QString());
    }

    // A project whose sample was moved opens with the sample's name greyed and marked missing,
    // its steps kept and its cells taking no presses; the message offers "Locate...", which
    // fills the slot from the chosen file.
    void aMissingSampleShowsGreyedAndKeepsItsSteps() {
        QDir().mkpath(at(QStringLiteral("gone")));
        QDir().mkpath(at(QStringLiteral("moved")));
        QDir().mkpath(at(QStringLiteral("projects")));
        const QString kick = writeWave(at(QStringLiteral("gone/kick.wav")));
        const QString project = at(QStringLiteral("projects/beat.slf"));
        {
            Run maker;
            QVERIFY(maker.waveSlots.OpenWaveFile(kick, 0));
            // Triggers at steps 2 and 300 of wave track 1 (index 0), the second one well past the
            // first pattern.
            maker.engine.store.WaveTriggers[2][0] = -1;
            maker.engine.store.WaveTriggers[300][0] = -1;
            QVERIFY(maker.file->WriteProject(project));
        }
        // Moving the sample leaves the project pointing at a file that no longer exists.
        QVERIFY(QFile::rename(kick, at(QStringLiteral("moved/kick.wav"))));

        Run run;
        run.prompts.fileAnswers = {chosen(project)};
        QVERIFY(run.commands->Open());
        QCOMPARE(run.prompts.shown.size(), size_t(1));
        // The message names the track and gives the full stored path.
        QCOMPARE(run.prompts.shown[0].text,
                 "This sample was not found; its steps are kept:\nWave track 1: " +
                     kick.toStdString());
        QCOMPARE(run.prompts.shown[0].buttons, PromptButtons::OkLocate);
        ValueLabel* label = item<ValueLabel>(run.window.get(), "LblSample", 0);
        QCOMPARE(label->text(), QStringLiteral("kick (missing)"));
        const QColor normal = item<ValueLabel>(run.window.get(), "LblWaveVol", 0)
                                  ->palette()
                                  .color(QPalette::WindowText);
        // The sample's name is grey while another label on the same track keeps its normal colour.
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::gray));
        QVERIFY(normal != QColor(Qt::gray));
        QCOMPARE(label->toolTip(), kick);
        // The trigger at step 300 is still in the store, and the open left the project unmodified.
        QCOMPARE(run.engine.store.WaveTriggers[300][0], WaveCell(-1));
        QVERIFY(!run.engine.modified());

        // A press on the track's cells does nothing, as on a track without a sample.
        StepGrid* grid = control<StepGrid>(run.window.get(), "PicWaveBtns");
        // The centre of cell 5 in the first row of the wave grid, measured in the window's cell
        // sizes.
        const QPoint cell(5 * run.window->CellWidth + run.window->CellWidth / 2,
                          run.window->CellHeight / 2);
        QTest::mouseClick(grid, Qt::LeftButton, {}, cell);
        // The press sets no trigger at step 5 and does not mark the project modified.
        QCOMPARE(run.engine.store.WaveTriggers[5][0], WaveCell(0));
        QVERIFY(!run.engine.modified());

        // Opened again, "Locate..." takes the sample from where it went.
        run.prompts.answers = {PromptAnswer::Locate};
        // The first answer picks the project again and the second picks the sample in the Locate
        // dialog.
        run.prompts.fileAnswers = {chosen(project), chosen(at(QStringLiteral("moved/kick.wav")))};
        QVERIFY(run.commands->Open());
        QCOMPARE(run.prompts.dialogs.back(), FileDialogKind::ImportSample);
        QCOMPARE(label->text(), QStringLiteral("kick"));
        QCOMPARE(label->palette().color(QPalette::WindowText), normal);
        QVERIFY(run.buffers.hasBuffer(0));
        QCOMPARE(run.engine.store.WaveTriggers[300][0], WaveCell(-1));
        // Filling the slot from a new path modifies the project, since the stored path changed.
        QVERIFY(run.engine.modified());
    }

    void panelColorsUseTheDialogsAndTheSeededStone() {
        // The first seeding copies at least one file; a second copies none, as the files are
        // already there.
        QVERIFY(SeedAppFolder(QStringLiteral(STEPLOOM_SOURCE_DATA_DIR), AppFolder()) >= 1);
        QCOMPARE(SeedAppFolder(QStringLiteral(STEPLOOM_SOURCE_DATA_DIR), AppFolder()), 0);
        const QString stone = AppFolder() + QStringLiteral("stone.jpg");
        QVERIFY(QFileInfo(stone).size() < 100 * 1024);
        QVERIFY(!QImage(stone).isNull());

        Run run;
        auto command = [&](int i) { run.commands->mnuColors[i]->trigger(); };
        // Colour command index 2 is Preset 1, which sets the stone picture.
        command(2); // Preset 1: the stone picture
        QCOMPARE(run.window->CanvasFile, stone);
        // The answer 0x0000FF reads as red, so the integer holds red in its low byte as the
        // settings do.
        run.prompts.colourAnswers = {0x0000FF};
        command(0);
        // Picking a colour turns the background picture off.
        QCOMPARE(run.window->PanelColor1, QColor(255, 0, 0));
        QCOMPARE(run.window->CanvasFile, QString());
        // With no colour answer the dialog counts as cancelled, and the colour keeps the value it
        // already had.
        command(1); // cancelled: the colour stays, the picture is still off
        QCOMPARE(run.window->PanelColor2, QColor(175, 200, 225));

        // With no file answer the picture dialog is cancelled and the picture stays off.
        command(5); // Background File... cancelled: nothing at all
        QCOMPARE(run.prompts.dialogs.back(), FileDialogKind::BackgroundPicture);
        QCOMPARE(run.window->CanvasFile, QString());
        run.prompts.fileAnswers = {chosen(stone)};
        command(5);
        QCOMPARE(run.window->CanvasFile, stone);
    }

    // The title keeps its text and carries Qt's unsaved-changes marker after the project's
    // name: an edit sets it (the desktop shows "*"), a save clears it.
    void theTitleMarksUnsavedChanges() {
        Run run;
        run.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(run.window.get()));
        QVERIFY(!run.window->isWindowModified());
        run.putKitNote(0);
        // QTRY waits, because the window's modified flag is set after the engine reports the
        // change.
        QTRY_VERIFY(run.window->isWindowModified());
        QCOMPARE(run.window->windowTitle(), QStringLiteral("Tonnika - StepLoom - Untitled[*]"));
        // The native title replaces the [*] placeholder with * while modified, and drops it after
        // a save.
        QCOMPARE(run.window->windowHandle()->title(),
                 QStringLiteral("Tonnika - StepLoom - Untitled*"));

        const QString saved = at(QStringLiteral("marked.slf"));
        run.prompts.fileAnswers = {chosen(saved)};
        QVERIFY(run.commands->SaveAs());
        QTRY_VERIFY(!run.window->isWindowModified());
        QCOMPARE(run.window->windowTitle(), QStringLiteral("Tonnika - StepLoom - marked.slf[*]"));
        QCOMPARE(run.window->windowHandle()->title(),
                 QStringLiteral("Tonnika - StepLoom - marked.slf"));

        // A click on a kit step is an edit like any other.
        QTest::mouseClick(control<StepGrid>(run.window, "PicKitBtns"), Qt::LeftButton, {},
                          QPoint(5, 5));
        QTRY_VERIFY(run.window->isWindowModified());
        QVERIFY(run.commands->Save());
        QTRY_VERIFY(!run.window->isWindowModified());
    }

    // Help > Keyboard Shortcuts: the sheet lists the main window's menu keys beside the key
    // tables of the three windows, and its filter keeps the lines whose key or description
    // holds the typed text, case ignored.
    void theShortcutSheetListsTheMenusAndFilters() {
        Run run;
        QSignalSpy chosenSheet(run.window.get(), &FrmStepLoom::keyboardShortcutsChosen);
        QAction* entry = nullptr;
        // The Help entry is found by its caption and triggered, which must only emit
        // keyboardShortcutsChosen.
        for (QAction* menu : run.window->menuBar()->actions())
            if (menu->menu() && menu->text() == QLatin1String("&Help"))
                for (QAction* a : menu->menu()->actions())
                    if (a->text() == QLatin1String("&Keyboard Shortcuts")) entry = a;
        QVERIFY(entry);
        entry->trigger();
        QCOMPARE(chosenSheet.count(), 1);

        FrmKeyboardShortcuts sheet;
        // The sheet is filled from the menu bar, so the menu shortcuts it lists are the ones on
        // the window.
        FillKeyboardShortcuts(sheet, *run.window->menuBar());
        sheet.showSection(FrmKeyboardShortcuts::MainWindow);
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        const QStringList all = sheet.visibleLines();
        for (const char* line :
             {"Main window\tCtrl+S\tFile > Save", "Main window\tAlt+F4\tFile > Exit",
              "Main window\tF1\tHelp > About Tonnika - StepLoom",
              "Main window\tCtrl+P\tTools > Piano", "Main window\tF5\tSong mode on or off",
              "Song window\tEsc\tLeave song mode", "Piano window\tBackspace\tDrums on or off"})
            QVERIFY2(all.contains(QString::fromLatin1(line)), line);
        QCOMPARE(sheet.currentSection(), FrmKeyboardShortcuts::MainWindow);

        auto* filter = control<QLineEdit>(&sheet, "txtFilter");
        // Mixed case checks that the filter ignores case.
        QTest::keyClicks(filter, QStringLiteral("PAGE up"));
        const QStringList kept = sheet.visibleLines();
        QVERIFY(!kept.isEmpty() && kept.size() < all.size());
        for (const QString& line : kept)
            QVERIFY2(line.section(QLatin1Char('\t'), 1)
                         .contains(QStringLiteral("page up"), Qt::CaseInsensitive),
                     qPrintable(line));
        QVERIFY(kept.contains(QStringLiteral("Main window\tPage Up\tPrevious pattern")));
        QVERIFY(kept.contains(QStringLiteral("Piano window\tPage Up\tPrevious instrument")));
        QVERIFY(kept.contains(
            QStringLiteral("Song window\tPage Up\tOutside the list: pattern chooser one on")));
        // By description too; nothing matches: no line, no section.
        filter->clear();
        QTest::keyClicks(filter, QStringLiteral("drums"));
        QVERIFY(sheet.visibleLines().contains(
            QStringLiteral("Piano window\tBackspace\tDrums on or off")));
        // The text appends to "drums", giving "drumsxyz", which no line holds.
        QTest::keyClicks(filter, QStringLiteral("xyz"));
        QVERIFY(sheet.visibleLines().isEmpty());
        filter->clear();
        // Clearing the filter brings back every line in the same order.
        QCOMPARE(sheet.visibleLines(), all);
    }

    void theAboutBoxWaitsForOk() {
        formSplash splash;
        // Without Initialize the form is a splash that closes on its own after 6000 ms, with no OK
        // button.
        QCOMPARE(splash.tmrClose.interval(), 6000);
        splash.show();
        QVERIFY(splash.tmrClose.isActive());
        QVERIFY(!control<QPushButton>(&splash, "cmdOK")->isVisible());
        // A click or a key closes the splash at once.
        QTest::mouseClick(&splash, Qt::LeftButton);
        QVERIFY(!splash.isVisible());
        splash.show();
        QTest::keyClick(&splash, Qt::Key_A);
        QVERIFY(!splash.isVisible());

        formSplash about;
        // Initialize turns the form into the about box, which stops the timer and shows OK and the
        // credits.
        about.Initialize();
        about.show();
        QVERIFY(!about.tmrClose.isActive());
        QVERIFY(control<QPushButton>(&about, "cmdOK")->isVisible() &&
                control<QLabel>(&about, "lblCredits")->isVisible());
        QTest::mouseClick(&about, Qt::LeftButton); // the about box waits for OK
        QVERIFY(about.isVisible());
        control<QPushButton>(&about, "cmdOK")->click();
        QVERIFY(!about.isVisible());

        // With the sound output's line (a long one), nothing covers another and all fits.
        SetSoundStatusSource([] {
            SoundStatus s;
            s.kind = "pulse";
            s.latencyFrames = 4096;
            s.underruns = 123456789;
            s.lateEvents = 987654321;
            s.droppedEvents = 55555;
            return s;
        });
        formSplash withSound;
        withSound.Initialize();
        withSound.show();
        // The source is cleared once the box is shown, so other forms do not read the scripted
        // status.
        SetSoundStatusSource(nullptr);
        QVERIFY(control<QLabel>(&withSound, "lblSound")->isVisible());
        const QRect sound = control<QLabel>(&withSound, "lblSound")->geometry(),
                    ok = control<QPushButton>(&withSound, "cmdOK")->geometry();
        QVERIFY(!sound.intersects(ok));
        QVERIFY(!sound.intersects(control<QLabel>(&withSound, "lblCredits")->geometry()));
        QVERIFY(withSound.rect().contains(ok) && withSound.rect().contains(sound));
        // The label is at least as tall as its wrapped text needs at its width, so no line is cut
        // off.
        QVERIFY(sound.height() >=
                control<QLabel>(&withSound, "lblSound")->heightForWidth(sound.width()));
    }
};

QTEST_MAIN(FileCommandsTest)
#include "FileCommandsTest.moc"
