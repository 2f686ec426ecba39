/*
 * These tests drive the pattern description dialog. Loading it sets a title from the pattern
 * number and fills the text box with the stored description, trimmed and limited to 12 characters.
 * An empty entry is refused with a message and refilled with the default name, and the dialog
 * stays open. OK stores the text padded to 12 characters and emits descriptionChanged with the
 * pattern number; Cancel changes neither the store nor the modified flag. Because runModal blocks,
 * the clicks are made from zero-delay timers that fire once its event loop runs.
 */
#include "editor/ui/FrmPatternDesc.h"
#include "../core/EngineRig.h"
#include "FindControl.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using namespace steploom;

class FrmPatternDescTest : public QObject {
    Q_OBJECT
private slots:
    void opensWithTheTrimmedDescription() {
        test::EngineRig rig;
        ScriptedPrompts prompts;
        rig.engine->store.setDescription(4, "  Intro");
        FrmPatternDesc dlg(*rig.engine, prompts);
        // PatternNo counts from zero, so 4 is shown as "Pattern 005".
        dlg.PatternNo = 4;
        dlg.load();
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Pattern 005"));
        QCOMPARE(control<QLineEdit>(&dlg, "txtValue")->text(), QStringLiteral("Intro"));
        QCOMPARE(control<QLineEdit>(&dlg, "txtValue")->maxLength(), 12);
    }

    void emptyTextIsRefusedAndRefilled() {
        test::EngineRig rig;
        ScriptedPrompts prompts;
        FrmPatternDesc dlg(*rig.engine, prompts);
        dlg.PatternNo = 11;
        dlg.load();
        dlg.show();
        control<QLineEdit>(&dlg, "txtValue")->clear();
        control<QPushButton>(&dlg, "CmdOk")->click();
        QCOMPARE(prompts.shown.size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(prompts.shown[0].text),
                 QStringLiteral("Invalid description."));
        QCOMPARE(prompts.shown[0].icon, PromptIcon::Information);
        // The default name for PatternNo 11 is "Pattern 012".
        QCOMPARE(control<QLineEdit>(&dlg, "txtValue")->text(), QStringLiteral("Pattern 012"));
        QVERIFY(dlg.isVisible());
        // The dialog is still visible and its result is 0, so the refused OK did not accept it.
        QCOMPARE(dlg.result(), 0);
    }

    void okStoresPaddedAndTellsTheWindow() {
        test::EngineRig rig;
        ScriptedPrompts prompts;
        FrmPatternDesc dlg(*rig.engine, prompts);
        QSignalSpy spy(&dlg, &FrmPatternDesc::descriptionChanged);
        dlg.PatternNo = 7;
        QTimer::singleShot(0, &dlg, [&] {
            control<QLineEdit>(&dlg, "txtValue")->selectAll();
            QTest::keyClicks(control<QLineEdit>(&dlg, "txtValue"),
                             QStringLiteral("Verse with more")); // 13th refused
            QCOMPARE(control<QLineEdit>(&dlg, "txtValue")->text(), QStringLiteral("Verse with m"));
            control<QPushButton>(&dlg, "CmdOk")->click();
        });
        QVERIFY(dlg.runModal());
        QCOMPARE(rig.engine->store.description(7), std::string("Verse with m"));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), 7);

        QTimer::singleShot(0, &dlg, [&] {
            control<QLineEdit>(&dlg, "txtValue")->setText(QStringLiteral("Intro"));
            control<QPushButton>(&dlg, "CmdOk")->click();
        });
        QVERIFY(dlg.runModal());
        // "Intro" has 5 characters, so it is stored with 7 trailing spaces to make 12.
        QCOMPARE(rig.engine->store.description(7), std::string("Intro       "));
        dlg.load();
        // Loading again trims the stored padding off, so the text box shows "Intro" alone.
        QCOMPARE(control<QLineEdit>(&dlg, "txtValue")->text(), QStringLiteral("Intro"));
    }

    void cancelChangesNothing() {
        test::EngineRig rig;
        ScriptedPrompts prompts;
        FrmPatternDesc dlg(*rig.engine, prompts);
        dlg.PatternNo = 0;
        QTimer::singleShot(0, &dlg, [&] {
            control<QLineEdit>(&dlg, "txtValue")->setText(QStringLiteral("Bridge"));
            control<QPushButton>(&dlg, "CmdCancel")->click();
        });
        QVERIFY(!dlg.runModal());
        // Pattern 0 keeps its default "Pattern 001 ", which is 11 characters plus one space to
        // make 12.
        QCOMPARE(rig.engine->store.description(0), std::string("Pattern 001 "));
        QVERIFY(!rig.engine->modified());
    }
};

QTEST_MAIN(FrmPatternDescTest)
#include "FrmPatternDescTest.moc"
