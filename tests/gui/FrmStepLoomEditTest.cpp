// The main window's editing commands as the user reaches them: keys typed into the window,
// the edit menus, the toolbar's clip buttons, Add Pattern, Transpose and the pattern label.
#include "FindControl.h"
#include "TestHosts.h"
#include "audio/SoundBuffers.h"
#include "audio/VirtualTimerService.h"
#include "controls/GGCommand.h"
#include "controls/NoteLabel.h"
#include "controls/Spinner.h"
#include "controls/StepGrid.h"
#include "controls/ToolButton.h"
#include "controls/ValueLabel.h"
#include "editor/ui/EditBinding.h"
#include "editor/ui/FrmPatternDesc.h"
#include "editor/ui/FrmStepLoom.h"
#include "editor/ui/FrmTranspose.h"
#include "editor/ui/PianoRollStrip.h"
#include "engine/Engine.h"
#include "files/WaveSlots.h"
#include "midi/RecordingMidiOut.h"
#include "system/Prompts.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace steploom;

class FrmStepLoomEditTest : public QObject {
    Q_OBJECT

    std::unique_ptr<VirtualTimerService> timers;
    std::unique_ptr<RecordingSoundBuffers> buffers;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<ScriptedPrompts> prompts;
    std::unique_ptr<WaveSlots> waveSlots;
    std::unique_ptr<FakeMidiDevices> devices;
    std::unique_ptr<FrmStepLoom> w;

    SynthCell& synth(int pattern, int step, int t) {
        return engine->store.SynthCells[pattern * 16 + step][t];
    }
    KitCell& kit(int pattern, int step, int t) {
        return engine->store.KitCells[pattern * 16 + step][t];
    }
    // Opens a menu of the menu bar with a click on its title, as a person does.
    void openMenu(QMenu* menu) {
        QMenuBar* bar = w->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {},
                          bar->actionGeometry(menu->menuAction()).center());
        QTRY_VERIFY(menu->isVisible());
    }
    void activate() {
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        control<PianoRollStrip>(w, "PicKeys")->setFocus();
    }

private slots:
    void init() {
        timers = std::make_unique<VirtualTimerService>();
        buffers = std::make_unique<RecordingSoundBuffers>();
        engine = std::make_unique<Engine>(*timers, *buffers);
        prompts = std::make_unique<ScriptedPrompts>();
        waveSlots = std::make_unique<WaveSlots>(*engine, *prompts);
        devices = std::make_unique<FakeMidiDevices>();
        devices->names = {"Port A"};
        w = std::make_unique<FrmStepLoom>(*engine, *waveSlots, *devices, *prompts);
        w->selectMidiDevice(0);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QVERIFY(w->editBinding);
    }
    void cleanup() {
        w.reset();
        waveSlots.reset();
        engine.reset();
    }

    void typedNotesShowInTheGridAndMoveTheCursor() {
        control<QCheckBox>(w, "ChkWrite")->click();
        QVERIFY(engine->vars.WriteSynth.load());
        control<PianoRollStrip>(w, "PicKeys")->setFocus();
        QTest::keyClick(control<PianoRollStrip>(w, "PicKeys"), Qt::Key_C);
        QCOMPARE(synth(0, 0, 0).noteOff, SynthNoteOffWord(0, 60));
        QCOMPARE(item<NoteLabel>(w, "LblNote", 0)->text(), QStringLiteral("C4"));
        QCOMPARE(control<ValueLabel>(w, "LblStep")->text(), QStringLiteral("Step 02"));
        QTest::keyClick(control<PianoRollStrip>(w, "PicKeys"), Qt::Key_Down);
        QCOMPARE(control<ValueLabel>(w, "LblMidiChan")->text(), QStringLiteral("Channel 02"));
        QTest::keyClick(control<PianoRollStrip>(w, "PicKeys"), Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(control<ValueLabel>(w, "LblNoteLen")->text(), QStringLiteral("Length 03.00"));
        QTest::keyClick(control<PianoRollStrip>(w, "PicKeys"), Qt::Key_F12, Qt::ControlModifier);
        QCOMPARE(engine->displayedPattern(), 11);
        QCOMPARE(control<ValueLabel>(w, "LblPtrnNo")->text().trimmed(),
                 QStringLiteral("Pattern 012"));
    }

    void synthEditChecksStartSet() {
        QVERIFY(control<QAction>(w, "mnuCursorFollow")->isChecked());
        QVERIFY(engine->vars.CursorFollowBeats.load());
        QVERIFY(control<QAction>(w, "mnuSortedList")->isChecked());
        QCOMPARE(control<QAction>(w, "mnuSortedList")->text(), QStringLiteral("&Sorted List"));
    }

    void editMenusAndToolbar() {
        MakeKitCell(kit(0, 0, 0), 36, 100);
        MakeSynthCell(synth(0, 1, 1), 1, 60, 100);
        emit item<ToolButton>(w, "btnTool", 3)
            ->toolReleased(3, Qt::LeftButton, Qt::NoModifier); // Cut
        QCOMPARE(kit(0, 0, 0).noteOn, 0);
        QVERIFY(synth(0, 1, 1).noteOn != 0);
        QAction* paste = w->editBinding->action(EditCommand::PasteAll);
        emit w->editBinding->menu(EditMenuId::PatternEdit)->aboutToShow();
        QVERIFY(!paste->isEnabled());
        w->editBinding->action(EditCommand::CopyAll)->trigger();
        emit w->editBinding->menu(EditMenuId::PatternEdit)->aboutToShow();
        QVERIFY(paste->isEnabled());
        emit control<GGCommand>(w, "btnAddPattern")->Click();
        QCOMPARE(engine->displayedPattern(), 1);
        QCOMPARE(item<NoteLabel>(w, "LblNote", 16 + 1)->text(), QStringLiteral("C4"));
        engine->transport.stop();
    }

    // A Paste item disabled while its clipboard was empty comes back as soon as a copy fills
    // it: its shortcut works without opening the menu again.
    void editShortcutsFollowTheClipboards() {
        activate();
        QAction* pasteAll = w->editBinding->action(EditCommand::PasteAll);
        QVERIFY(!pasteAll->isEnabled()); // nothing copied yet
        QMenu* patternMenu = w->editBinding->menu(EditMenuId::PatternEdit);
        openMenu(patternMenu);
        patternMenu->close();
        QTRY_VERIFY(!patternMenu->isVisible());

        MakeKitCell(kit(0, 2, 1), 37, 100);
        QTest::keyClick(control<PianoRollStrip>(w, "PicKeys"), Qt::Key_C,
                        Qt::ControlModifier); // Copy All Pattern
        QVERIFY(pasteAll->isEnabled());
        QTest::keyClick(control<PianoRollStrip>(w, "PicKeys"), Qt::Key_Right, Qt::AltModifier);
        QCOMPARE(engine->displayedPattern(), 1);
        QTest::keyClick(control<PianoRollStrip>(w, "PicKeys"), Qt::Key_V,
                        Qt::ControlModifier); // Paste All Pattern
        QCOMPARE(kit(1, 2, 1).noteOn, KitNoteOnWord(37, 100));

        // The same for a section clipboard reached through the toolbar.
        QVERIFY(!w->editBinding->action(EditCommand::PasteWave)->isEnabled());
        emit item<ToolButton>(w, "btnTool", 4)
            ->toolReleased(4, Qt::LeftButton, Qt::ControlModifier); // copy wave
        QVERIFY(w->editBinding->action(EditCommand::PasteWave)->isEnabled());
    }

    // A click on a kit cell, then Ctrl+Z takes it back and Ctrl+Shift+Z brings it again; the
    // shortcuts work without opening the menu.
    void undoAndRedoAClick() {
        activate();
        const QPoint cell(5 * w->CellWidth + 3, 2 * w->CellHeight + 3); // step 5, track 2
        QTest::mouseClick(control<StepGrid>(w, "PicKitBtns"), Qt::LeftButton, {}, cell);
        QVERIFY(kit(0, 5, 2).noteOn != 0);
        QTRY_VERIFY(w->editBinding->mnuUndo->isEnabled());
        engine->vars.Modified.store(0);
        QTest::keyClick(control<PianoRollStrip>(w, "PicKeys"), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(kit(0, 5, 2).noteOn, 0);
        QVERIFY(engine->vars.Modified.load() != 0);
        QTest::keyClick(control<PianoRollStrip>(w, "PicKeys"), Qt::Key_Z,
                        Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(kit(0, 5, 2).noteOn != 0);
        // Ctrl+Y keeps its meaning: Delete All Pattern.
        QTest::keyClick(control<PianoRollStrip>(w, "PicKeys"), Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(kit(0, 5, 2).noteOn, 0);
        QTest::keyClick(control<PianoRollStrip>(w, "PicKeys"), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(kit(0, 5, 2).noteOn != 0);
    }

    // The playhead shows the step being heard: the sample clock's time minus the output's
    // latency, not the step the sequencer has just sent; it goes when playback stops.
    void playheadFollowsTheClock() {
        const Nanos latency = 200 * NanosPerMs;
        TestMainWindowHost host;
        host.heard = [this, latency] { return timers->now() - latency; };
        ScopedHost hosted(*w, host);
        control<QPushButton>(w, "CmdPlay")->click();
        auto at = [this](int ms) {
            timers->advance(ms);
            QTest::qWait(40); // the window looks about 60 times a second
            return w->playheadStep();
        };
        QCOMPARE(at(250), -1);     // the first step (sent at 125 ms) is not heard yet
        QCOMPARE(at(350), 2);      // 600 ms: sent up to step 3, heard step 2 (400 ms)
        QCOMPARE(at(16 * 125), 2); // one whole pass later, the same place
        control<GGCommand>(w, "CmdStop")->Click();
        QTRY_COMPARE(w->playheadStep(), -1);
    }

    // With a menu open, Left and Right move to the neighbouring menu; the synth cursor stays.
    void leftAndRightInAnOpenMenuMoveBetweenMenus() {
        activate();
        control<Spinner>(w, "VsbStep")->setValue(4);
        QMenu* kitMenu = w->editBinding->menu(EditMenuId::KitEdit);
        QMenu* synthMenu = w->editBinding->menu(EditMenuId::SynthEdit);
        openMenu(kitMenu);
        QTest::keyClick(kitMenu, Qt::Key_Right);
        QTRY_VERIFY(synthMenu->isVisible());
        QTest::keyClick(synthMenu, Qt::Key_Left);
        QTRY_VERIFY(kitMenu->isVisible());
        QCOMPARE(w->editor().cursorStep(), 4);
        QCOMPARE(engine->displayedPattern(), 0);
        kitMenu->close();
    }

    // Toggling "&Sorted List" closes an open instrument list before emptying it.
    void sortedListClosesTheOpenInstrumentList() {
        QTest::mouseClick(item<ValueLabel>(w, "LblKitInst", 0), Qt::LeftButton);
        QVERIFY(control<QListWidget>(w, "lstInstruments")->isVisible());
        QCOMPARE(control<QListWidget>(w, "lstInstruments")->item(1)->text(),
                 QStringLiteral("Acoustic Snare"));
        QMenu* synthMenu = w->editBinding->menu(EditMenuId::SynthEdit);
        openMenu(synthMenu);
        QTest::mouseClick(synthMenu, Qt::LeftButton, {},
                          synthMenu->actionGeometry(control<QAction>(w, "mnuSortedList")).center());
        QVERIFY(!control<QAction>(w, "mnuSortedList")->isChecked());
        QVERIFY(!control<QListWidget>(w, "lstInstruments")->isVisible());
        QTest::mouseClick(item<ValueLabel>(w, "LblKitInst", 0), Qt::LeftButton);
        QVERIFY(control<QListWidget>(w, "lstInstruments")->isVisible());
        QCOMPARE(control<QListWidget>(w, "lstInstruments")->item(1)->text(),
                 QStringLiteral("Bass Drum 1")); // note order
    }

    // Enter and keypad Enter press Play in main mode; in song mode they go to the song window.
    void enterPressesPlay() {
        QTest::keyClick(control<PianoRollStrip>(w, "PicKeys"), Qt::Key_Return);
        QVERIFY(engine->transport.playing());
        engine->transport.stop();
        QTest::keyClick(control<PianoRollStrip>(w, "PicKeys"), Qt::Key_Enter, Qt::KeypadModifier);
        QVERIFY(engine->transport.playing());
        engine->transport.stop();

        CountingSongMode songMode;
        ScopedSongMode inSongMode(*w, songMode);
        w->menuBar()->insertMenu(w->menuBar()->actions().value(0), new QMenu("&File", w.get()));
        w->enableMainMode(false); // song mode: the File menu is disabled
        QTest::keyClick(control<PianoRollStrip>(w, "PicKeys"), Qt::Key_Return);
        QVERIFY(!engine->transport.playing());
        QCOMPARE(songMode.plays, 1);
        w->enableMainMode(true);
    }

    void transposeButtonAndDescriptionLabel() {
        MakeSynthCell(synth(0, 0, 0), 0, 60, 40);
        QTimer::singleShot(0, [] {
            auto* dlg = qobject_cast<FrmTranspose*>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            dlg->setSemitones(-12);
            control<QPushButton>(dlg, "CmdOk")->click();
        });
        QVERIFY(control<GGCommand>(w, "CmdTrans")->isEnabled());
        emit control<GGCommand>(w, "CmdTrans")->Click();
        QCOMPARE(synth(0, 0, 0).noteOff, SynthNoteOffWord(0, 48));
        QCOMPARE(item<NoteLabel>(w, "LblNote", 0)->text(), QStringLiteral("C3"));

        QTimer::singleShot(0, [] {
            auto* dlg = qobject_cast<FrmPatternDesc*>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            control<QLineEdit>(dlg, "txtValue")->setText(QStringLiteral("Intro"));
            control<QPushButton>(dlg, "CmdOk")->click();
        });
        emit w->patternDescriptionRequested(0);
        QCOMPARE(control<ValueLabel>(w, "LblPtrnNo")->text(), QStringLiteral("Intro       "));
    }
};

QTEST_MAIN(FrmStepLoomEditTest)
#include "FrmStepLoomEditTest.moc"
