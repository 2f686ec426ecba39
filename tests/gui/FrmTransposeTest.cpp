/*
 * Checks the transpose dialog as a user sees it: its starting state, its size and placement at two
 * display scales, how the scroll bar and keys move the value, what `runModal` returns for OK,
 * Cancel and Escape, and that the returned tag shifts notes through `Transpose::Run`. Each slot
 * builds its own dialog. `runModal` blocks until the dialog closes, so the modal tests queue their
 * actions with a zero-delay single-shot timer, which runs them inside the modal event loop.
 */
#include "editor/ui/FrmTranspose.h"
#include "../core/EngineRig.h"
#include "FindControl.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>

using namespace steploom;

class FrmTransposeTest : public QObject {
    Q_OBJECT
private slots:
    // The first option (index 0) is the default scope, and the tag is empty before any run.
    void startsAtZeroOnCurrentTrack() {
        FrmTranspose dlg;
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Transpose"));
        QCOMPARE(control<QLabel>(&dlg, "LblSemi")->text(), QStringLiteral("0"));
        QVERIFY(item<QRadioButton>(&dlg, "Opt", 0)->isChecked());
        QCOMPARE(item<QRadioButton>(&dlg, "Opt", 2)->text(),
                 QStringLiteral("Current Track (All Patterns)"));
        QVERIFY(control<QPushButton>(&dlg, "CmdOk")->isDefault());
        QCOMPARE(dlg.tag(), QString());
    }

    // Expected outer size for each value of the display-scale environment variable.
    void sizeHoldsItsTextsAndIsPlaced_data() {
        QTest::addColumn<QByteArray>("scale");
        QTest::addColumn<QSize>("size");
        QTest::newRow("normal") << QByteArray("normal") << QSize(179, 125);
        QTest::newRow("large") << QByteArray("large") << QSize(223, 156);
    }
    void sizeHoldsItsTextsAndIsPlaced() {
        QFETCH(QByteArray, scale);
        QFETCH(QSize, size);
        // The scale is set just before construction and unset right after it, yet the size is
        // still expected after `show`. So construction is what takes the scale, and later tests
        // see the default again.
        qputenv("STEPLOOM_DISPLAY_SCALE", scale);
        FrmTranspose dlg;
        qunsetenv("STEPLOOM_DISPLAY_SCALE");
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QCOMPARE(dlg.size(), size);
        for (int i = 0; i < 4; ++i) {
            QRadioButton* b = item<QRadioButton>(&dlg, "Opt", i);
            // Each option's preferred width must fit its actual width, so no label is clipped; a
            // failure prints the option's text.
            QVERIFY2(b->sizeHint().width() <= b->width(), qPrintable(b->text()));
            QVERIFY(dlg.rect().contains(b->geometry()));
        }
        for (QPushButton* b :
             {control<QPushButton>(&dlg, "CmdOk"), control<QPushButton>(&dlg, "CmdCancel")}) {
            // The ampersand only marks a mnemonic and is not drawn, so it is removed before
            // measuring; at least 8 pixels of slack are required beyond the text.
            const QString text = QString(b->text()).remove(QLatin1Char('&'));
            QVERIFY2(b->fontMetrics().horizontalAdvance(text) + 8 <= b->width(), qPrintable(text));
            QVERIFY(dlg.rect().contains(b->geometry()));
        }
        // -24 is the lowest accepted value and has the longest text, so it is the case measured
        // against the label's contents width.
        dlg.setSemitones(-24);
        QVERIFY(control<QLabel>(&dlg, "LblSemi")
                    ->fontMetrics()
                    .horizontalAdvance(control<QLabel>(&dlg, "LblSemi")->text()) <
                control<QLabel>(&dlg, "LblSemi")->contentsRect().width());
        QVERIFY(dlg.rect().contains(control<QScrollBar>(&dlg, "VsbSemi")->geometry()));
        // Centred across the screen, a third of the free height above (the frame the window
        // manager adds after showing may shift it by its own width).
        const QRect screen = dlg.screen()->geometry();
        const QRect outer = dlg.frameGeometry();
        // The frame width is the tolerance for both position checks. Example: on a 1920-wide
        // screen at x 0, a 200-wide window should sit at x 860.
        const int frame = outer.width() - dlg.width();
        QVERIFY(qAbs(outer.x() - (screen.x() + (screen.width() - outer.width()) / 2)) <= frame);
        QVERIFY(qAbs(outer.y() - (screen.y() + (screen.height() - outer.height()) / 3)) <= frame);
        // Rules out a window that was never moved from the origin.
        QVERIFY(outer.topLeft() != QPoint(0, 0));
    }

    void arrowsAndPageKeysMoveTheValue() {
        FrmTranspose dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // The top arrow (the bar's step down) raises the semitones.
        control<QScrollBar>(&dlg, "VsbSemi")->triggerAction(QAbstractSlider::SliderSingleStepSub);
        QCOMPARE(dlg.semitones(), 1);
        QCOMPARE(control<QLabel>(&dlg, "LblSemi")->text(), QStringLiteral("1"));
        control<QScrollBar>(&dlg, "VsbSemi")->setFocus();
        // Starting from 1, two page-downs end at -1, so each page step lowers the value by one
        // semitone.
        QTest::keyClick(control<QScrollBar>(&dlg, "VsbSemi"), Qt::Key_PageDown);
        QTest::keyClick(control<QScrollBar>(&dlg, "VsbSemi"), Qt::Key_PageDown);
        QCOMPARE(control<QLabel>(&dlg, "LblSemi")->text(), QStringLiteral("-1"));
        dlg.setSemitones(24);
        // 24 is the upper limit, so PageUp leaves the value at 24.
        QTest::keyClick(control<QScrollBar>(&dlg, "VsbSemi"), Qt::Key_PageUp);
        QCOMPARE(dlg.semitones(), 24);
        // An out-of-range value is ignored, not clamped: the value stays 24 rather than becoming
        // -24.
        dlg.setSemitones(-30);
        QCOMPARE(dlg.semitones(), 24);
    }

    void okGivesTheTagCancelAndZeroGiveNone() {
        // Semitones to set, whether OK is pressed, and the expected tag. Zero with OK yields an
        // empty tag, the same as Cancel.
        struct Case {
            int semitones;
            bool ok;
            QString tag;
        } cases[] = {{12, true, "12"}, {-7, true, "-7"}, {0, true, ""}, {5, false, ""}};
        for (const Case& c : cases) {
            FrmTranspose dlg;
            // The timer has `dlg` as its context, so the lambda cannot outlive the dialog it
            // captures by reference.
            QTimer::singleShot(0, &dlg, [&] {
                dlg.setSemitones(c.semitones);
                item<QRadioButton>(&dlg, "Opt", 3)->setChecked(true);
                (c.ok ? control<QPushButton>(&dlg, "CmdOk")
                      : control<QPushButton>(&dlg, "CmdCancel"))
                    ->click();
            });
            QCOMPARE(dlg.runModal(), c.tag);
            // The chosen scope (option 3) is reported whether the dialog was accepted or
            // cancelled.
            QCOMPARE(dlg.scope(), TransposeScope::AllTracksAndPatterns);
        }
    }

    void escapeCancelsAndTheNextUseStartsAfresh() {
        FrmTranspose dlg;
        QTimer::singleShot(0, &dlg, [&] {
            dlg.setSemitones(3);
            item<QRadioButton>(&dlg, "Opt", 1)->setChecked(true);
            // Escape closes the dialog like Cancel, so the tag is empty.
            QTest::keyClick(&dlg, Qt::Key_Escape);
        });
        QCOMPARE(dlg.runModal(), QString());
        // `reset` puts the semitones and the scope back to their starting values, undoing the 3
        // and option 1 set above.
        dlg.reset();
        QCOMPARE(dlg.semitones(), 0);
        QCOMPARE(dlg.scope(), TransposeScope::CurrentTrack);
    }

    void runTransposesTheTracksCells() {
        test::EngineRig rig;
        Engine& e = *rig.engine;
        e.setDisplayedPattern(1);
        // The cell at index 19 (16 + 3) holds note 60; the tag "12" should turn it into note 72 in
        // both the note-on and note-off words checked below.
        MakeSynthCell(e.store.SynthCells[16 + 3][2], 2, 60, 50);
        FrmTranspose dlg;
        QTimer::singleShot(0, &dlg, [&] {
            dlg.setSemitones(12);
            control<QPushButton>(&dlg, "CmdOk")->click();
        });
        const QString tag = dlg.runModal();
        // The tag string goes straight into `Run` along with the scope the dialog reports; `Run`
        // must report success.
        QVERIFY(Transpose::Run(e, tag.toStdString(), dlg.scope(), 2));
        QCOMPARE(e.store.SynthCells[19][2].noteOff, SynthNoteOffWord(2, 72));
        QCOMPARE(e.store.SynthCells[19][2].noteOn, SynthNoteOnWord(2, 72, 100));
    }
};

QTEST_MAIN(FrmTransposeTest)
#include "FrmTransposeTest.moc"
