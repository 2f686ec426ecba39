/*
 * Checks EditBinding on a bare main window: the edit menus it adds to an existing menu bar and the
 * actions it puts into a given Synth Edit menu, paste enabled by clipboard state, keys it sees
 * before the focused control, toolbar tool commands with their popup, and the transpose and
 * description dialogs. The binding writes its commands into the engine's store and reports the
 * rest through the callbacks in EditBindingTargets, which the Rig records so the tests can check
 * them. Cells are addressed as rows of 16 steps per pattern.
 */
#include "editor/ui/EditBinding.h"
#include "../core/EngineRig.h"
#include "FindControl.h"
#include "editor/ui/FrmPatternDesc.h"
#include "editor/ui/FrmTranspose.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

using namespace steploom;

namespace {
// A bare main window with a focusable control, a Synth Edit menu of its own and a Tools menu.
struct Rig {
    test::EngineRig engineRig;
    // Bound after engineRig is built, since members are initialised in declaration order.
    Engine& e = *engineRig.engine;
    ScriptedPrompts prompts;
    PatternEditor editor{e};
    QMainWindow window;
    // Parented to the window, which then owns and deletes it; it stands for whatever control has
    // focus when keys arrive.
    QPushButton* focusable = new QPushButton(QStringLiteral("Keys"), &window);
    QMenu* synthEdit = nullptr;
    QAction* writeSynth = nullptr;
    std::vector<KeyAction> keyActions;
    std::vector<int> descriptions;
    bool songMode = false;
    int afterKeys = 0;
    std::unique_ptr<EditBinding> binding;

    Rig() {
        window.setCentralWidget(focusable);
        window.menuBar()->addMenu(QStringLiteral("&File"));
        synthEdit = window.menuBar()->addMenu(QStringLiteral("&Synth Edit"));
        writeSynth = synthEdit->addAction(QStringLiteral("Write Synth"));
        window.menuBar()->addMenu(QStringLiteral("&Tools"));
        EditBindingTargets t;
        t.window = &window;
        t.synthEditMenu = synthEdit;
        // Each callback records into a Rig field, so a test can read what the binding reported and
        // can switch song mode on.
        t.songModeShowing = [this] { return songMode; };
        t.waveTrackHasSample = [](int) { return true; };
        t.keyAction = [this](KeyAction a) { keyActions.push_back(a); };
        t.descriptionChanged = [this](int p) { descriptions.push_back(p); };
        t.afterKey = [this] { ++afterKeys; };
        binding = std::make_unique<EditBinding>(e, prompts, editor, t);
        window.show();
        focusable->setFocus();
    }
    // Pattern p occupies rows p × 16 to p × 16 + 15; pattern 2, step 3 is row 35.
    KitCell& kit(int p, int s, int t) { return e.store.KitCells[p * 16 + s][t]; }
    SynthCell& synth(int p, int s, int t) { return e.store.SynthCells[p * 16 + s][t]; }
};

QStringList captions(QMenu* m) {
    // Separators are listed as "-", so a list comparison also checks where the separators fall.
    QStringList out;
    for (QAction* a : m->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}
} // namespace

class EditBindingTest : public QObject {
    Q_OBJECT
private slots:
    void menusTakeTheirPlaces() {
        Rig r;
        QStringList bar;
        for (QAction* a : r.window.menuBar()->actions())
            bar << a->text();
        // The binding inserts its menus around those already on the bar, keeping File first, Tools
        // last and the existing Synth Edit in between.
        QCOMPARE(bar, (QStringList{"&File", "Pattern &Edit", "&Kit Edit", "&Synth Edit",
                                   "&Wave Edit", "&Tools"}));
        // The binding's step and pattern actions go ahead of the menu's own Write Synth, behind a
        // separator.
        QCOMPARE(captions(r.binding->menu(EditMenuId::SynthEdit)),
                 (QStringList{"Cut Steps", "Copy Steps", "Paste Steps", "Delete Steps", "-",
                              "Cut Synth Pattern", "Copy Synth Pattern", "Paste Synth Pattern",
                              "Delete Synth Pattern", "-", "Write Synth"}));
        QCOMPARE(captions(r.binding->menu(EditMenuId::PatternEdit)),
                 (QStringList{"&Undo", "&Redo", "-", "&New Pattern", "&Edit Description...", "-",
                              "Cu&t All Pattern", "&Copy All Pattern", "&Paste All Pattern",
                              "&Delete All Pattern"}));
        QCOMPARE(r.binding->action(EditCommand::RandomPattern)->shortcut(),
                 QKeySequence(QStringLiteral("Ctrl+U")));
        QCOMPARE(r.binding->action(EditCommand::DeleteSteps)->shortcut(),
                 QKeySequence(QStringLiteral("Shift+Del")));
    }

    void pasteFollowsTheClipboardAsTheMenuOpens() {
        Rig r;
        MakeKitCell(r.kit(0, 2, 1), 37, 100);
        QMenu* kitMenu = r.binding->menu(EditMenuId::KitEdit);
        // aboutToShow is emitted directly, which runs the binding's enabling update without
        // opening the menu.
        emit kitMenu->aboutToShow();
        // With nothing cut or copied yet, paste is disabled.
        QVERIFY(!r.binding->action(EditCommand::PasteDrum)->isEnabled());
        r.binding->action(EditCommand::CutDrum)->trigger();
        QCOMPARE(r.kit(0, 2, 1).noteOn, 0);
        emit kitMenu->aboutToShow();
        QVERIFY(r.binding->action(EditCommand::PasteDrum)->isEnabled());
        r.e.setDisplayedPattern(5);
        r.binding->action(EditCommand::PasteDrum)->trigger();
        // Paste writes to the displayed pattern at the same step and track the cut came from, here
        // pattern 5, step 2, track 1.
        QCOMPARE(r.kit(5, 2, 1).noteOn, KitNoteOnWord(37, 100));

        r.e.transport.play(); // opening a menu stops playback
        emit r.binding->menu(EditMenuId::WaveEdit)->aboutToShow();
        // Opening any of the binding's menus stops playback, not only the menu being edited.
        QVERIFY(!r.e.transport.playing());
    }

    void keysArePreviewedBeforeTheFocusedControl() {
        Rig r;
        QSignalSpy clicked(r.focusable, &QPushButton::clicked);
        r.e.setDisplayedPattern(0);
        QTest::keyClick(r.focusable, Qt::Key_Right);
        // Right moves the cursor one step and reports once through afterKey.
        QCOMPARE(r.editor.cursorStep(), 1);
        QCOMPARE(r.afterKeys, 1);
        QTest::keyClick(r.focusable, Qt::Key_F3, Qt::ControlModifier);
        QCOMPARE(r.e.displayedPattern(), 2);
        // Space is taken by the binding before the focused button can click, and turns into a
        // piano toggle.
        QTest::keyClick(r.focusable, Qt::Key_Space); // the piano, not the button
        QCOMPARE(clicked.count(), 0);
        QCOMPARE(r.keyActions.back(), KeyAction::TogglePiano);

        // With WriteSynth set, a note key writes the note at the cursor step, advances the cursor
        // and sends the note's release to the MIDI output.
        r.e.vars.WriteSynth.store(true);
        r.editor.setCursorStep(3);
        QTest::keyClick(r.focusable, Qt::Key_C);
        QCOMPARE(r.synth(2, 3, 0).noteOff, SynthNoteOffWord(0, 60));
        QCOMPARE(r.editor.cursorStep(), 4);
        QCOMPARE(r.engineRig.midi().back().word,
                 static_cast<std::uint32_t>(SynthNoteOffWord(0, 60))); // released

        r.songMode = true;
        // In song mode the note key writes nothing.
        QTest::keyClick(r.focusable, Qt::Key_V);
        QCOMPARE(r.synth(2, 4, 0).noteOn, 0);
        QTest::keyClick(r.focusable, Qt::Key_Escape);
        QCOMPARE(r.keyActions.back(), KeyAction::SongStop);
    }

    void toolbarButtonsAndPopup() {
        Rig r;
        MakeKitCell(r.kit(0, 0, 0), 36, 100);
        MakeSynthCell(r.synth(0, 1, 1), 1, 60, 100);
        // Tool 3 with the left button clears the kit note and leaves the synth note.
        r.binding->toolReleased(3, Qt::LeftButton, Qt::NoModifier);
        QCOMPARE(r.kit(0, 0, 0).noteOn, 0);
        QVERIFY(r.synth(0, 1, 1).noteOn != 0);
        // The right button keeps the tool number in ToolAction and opens the copy popup for it.
        r.binding->toolReleased(3, Qt::RightButton, Qt::NoModifier);
        QCOMPARE(r.binding->ToolAction, 3);
        // QTRY waits, because the popup only becomes visible once the event loop has run.
        QTRY_VERIFY(r.binding->mnuToolCopy->isVisible());
        r.binding->mnuToolCopy->actions()[1]->trigger(); // "Synth Notes": cut
        r.binding->mnuToolCopy->hide();
        QCOMPARE(r.synth(0, 1, 1).noteOn, 0);

        r.e.setDisplayedPattern(0);
        MakeKitCell(r.kit(0, 0, 0), 36, 100);
        // Tool 12 moves the display from pattern 0, which holds a note, to pattern 1.
        r.binding->toolReleased(12, Qt::LeftButton, Qt::NoModifier); // New Pattern
        QCOMPARE(r.e.displayedPattern(), 1);
    }

    void transposeAndDescriptionDialogs() {
        Rig r;
        r.e.setDisplayedPattern(1);
        r.editor.setCursorTrack(2);
        MakeSynthCell(r.synth(1, 0, 2), 2, 60, 40);
        // transpose blocks in the modal dialog's own loop, so the answer is scheduled beforehand
        // and runs once that loop is going.
        QTimer::singleShot(0, [] {
            auto* dlg = qobject_cast<FrmTranspose*>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            control<QPushButton>(dlg, "CmdCancel")->click();
        });
        r.binding->transpose();
        // A cancelled dialog is kept, and the note stays at 60.
        QVERIFY(r.binding->transposeDialog()); // kept after a cancel
        QCOMPARE(r.synth(1, 0, 2).noteOff, SynthNoteOffWord(2, 60));
        QTimer::singleShot(0, [] {
            auto* dlg = qobject_cast<FrmTranspose*>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            QCOMPARE(dlg->semitones(), 0); // the next use starts afresh
            dlg->setSemitones(12);
            control<QPushButton>(dlg, "CmdOk")->click();
        });
        r.binding->transpose();
        QCOMPARE(r.synth(1, 0, 2).noteOff, SynthNoteOffWord(2, 72));
        // Transposing by 12 moves the note from 60 to 72 in both the note-on and note-off words.
        QCOMPARE(r.synth(1, 0, 2).noteOn, SynthNoteOnWord(2, 72, 100));
        // After OK the dialog is dropped, but only once the event loop has run, hence QTRY.
        QTRY_VERIFY(!r.binding->transposeDialog());

        QTimer::singleShot(0, [] {
            auto* dlg = qobject_cast<FrmPatternDesc*>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            // The title counts patterns from 1 with three digits, so index 1 is "Pattern 002".
            QCOMPARE(dlg->windowTitle(), QStringLiteral("Pattern 002"));
            control<QLineEdit>(dlg, "txtValue")->setText(QStringLiteral("Intro"));
            control<QPushButton>(dlg, "CmdOk")->click();
        });
        r.binding->action(EditCommand::EditDescription)->trigger();
        // The stored description is padded with spaces to 12 characters.
        QCOMPARE(r.e.store.description(1), std::string("Intro       "));
        // descriptionChanged reports the edited pattern's index once.
        QCOMPARE(r.descriptions, std::vector<int>{1});
    }
};

QTEST_MAIN(EditBindingTest)
#include "EditBindingTest.moc"
