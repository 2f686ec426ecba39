// The main window's editing commands as the user reaches them: keys typed into the window,
// the edit menus, the toolbar's clip buttons, Add Pattern, Transpose and the pattern label.
#include "controls/GGCommand.h"
#include "editor/ui/EditBinding.h"
#include "editor/ui/FrmPatternDesc.h"
#include "editor/ui/FrmStepLoom.h"
#include "editor/ui/FrmTranspose.h"
#include "editor/ui/NoteLabel.h"
#include "editor/ui/PianoRollStrip.h"
#include "editor/ui/ToolButton.h"
#include "editor/ui/ValueLabel.h"
#include "engine/Engine.h"
#include "files/WaveSlots.h"
#include "platform/Prompts.h"
#include "platform/RecordingMidiOut.h"
#include "platform/SoundBuffers.h"
#include "platform/VirtualTimerService.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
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
        w->ChkWrite->click();
        QVERIFY(engine->vars.WriteSynth.load());
        w->PicKeys->setFocus();
        QTest::keyClick(w->PicKeys, Qt::Key_C);
        QCOMPARE(synth(0, 0, 0).noteOff, SynthNoteOffWord(0, 60));
        QCOMPARE(w->LblNote[0]->text(), QStringLiteral("C4"));
        QCOMPARE(w->LblStep->text(), QStringLiteral("Step 02"));
        QTest::keyClick(w->PicKeys, Qt::Key_Down);
        QCOMPARE(w->LblMidiChan->text(), QStringLiteral("Channel 02"));
        QTest::keyClick(w->PicKeys, Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(w->LblNoteLen->text(), QStringLiteral("Length 03.00"));
        QTest::keyClick(w->PicKeys, Qt::Key_F12, Qt::ControlModifier);
        QCOMPARE(engine->displayedPattern(), 11);
        QCOMPARE(w->LblPtrnNo->text().trimmed(), QStringLiteral("Pattern 012"));
    }

    void synthEditChecksStartSet() {
        QVERIFY(w->mnuCursorFollow->isChecked());
        QVERIFY(engine->vars.CursorFollowBeats.load());
        QVERIFY(w->mnuSortedList->isChecked());
        QCOMPARE(w->mnuSortedList->text(), QStringLiteral("&Sorted List"));
    }

    void editMenusAndToolbar() {
        MakeKitCell(kit(0, 0, 0), 36, 100);
        MakeSynthCell(synth(0, 1, 1), 1, 60, 100);
        emit w->btnTool[3]->toolReleased(3, Qt::LeftButton, Qt::NoModifier); // Cut
        QCOMPARE(kit(0, 0, 0).noteOn, 0);
        QVERIFY(synth(0, 1, 1).noteOn != 0);
        QAction* paste = w->editBinding->action(EditCommand::PasteAll);
        emit w->editBinding->menu(EditMenuId::PatternEdit)->aboutToShow();
        QVERIFY(!paste->isEnabled());
        w->editBinding->action(EditCommand::CopyAll)->trigger();
        emit w->editBinding->menu(EditMenuId::PatternEdit)->aboutToShow();
        QVERIFY(paste->isEnabled());
        emit w->btnAddPattern->Click();
        QCOMPARE(engine->displayedPattern(), 1);
        QCOMPARE(w->LblNote[16 + 1]->text(), QStringLiteral("C4"));
        engine->transport.stop();
    }

    void transposeButtonAndDescriptionLabel() {
        MakeSynthCell(synth(0, 0, 0), 0, 60, 40);
        QTimer::singleShot(0, [] {
            auto* dlg = qobject_cast<FrmTranspose*>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            dlg->setSemitones(-12);
            dlg->CmdOk->click();
        });
        QVERIFY(w->CmdTrans->isEnabled());
        emit w->CmdTrans->Click();
        QCOMPARE(synth(0, 0, 0).noteOff, SynthNoteOffWord(0, 48));
        QCOMPARE(w->LblNote[0]->text(), QStringLiteral("C3"));

        QTimer::singleShot(0, [] {
            auto* dlg = qobject_cast<FrmPatternDesc*>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            dlg->txtValue->setText(QStringLiteral("Intro"));
            dlg->CmdOk->click();
        });
        emit w->patternDescriptionRequested(0);
        QCOMPARE(w->LblPtrnNo->text(), QStringLiteral("Intro       "));
    }
};

QTEST_MAIN(FrmStepLoomEditTest)
#include "FrmStepLoomEditTest.moc"
