/*
 * Tests the instrument picker window as a user drives it. `fill` puts 128 entries into the list
 * `lstInstruments`, each carrying its program number under `Qt::UserRole`, in either sorted or
 * unsorted order. A mouse click on an entry, or a Down arrow key, emits `programChosen` with the
 * picker's `Alternate` flag and the program number, and the picker then destroys itself. Escape
 * destroys it without emitting anything.
 */
#include "editor/ui/formInstruments.h"
#include "FindControl.h"
#include "editor/SortedList.h"

#include <QListWidget>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

using namespace steploom;

class formInstrumentsTest : public QObject {
    Q_OBJECT
private slots:
    void fillsOnceInTheChosenOrder() {
        auto* picker = new formInstruments;
        QCOMPARE(picker->windowTitle(), QStringLiteral("Select Instrument"));
        picker->fill(true);
        picker->fill(false); // filled only when empty
        QCOMPARE(control<QListWidget>(picker, "lstInstruments")->count(), 128);
        // The second `fill` must not have replaced the list, so the first row still matches the
        // sorted order in both its text and its program number.
        const auto sorted = SortedList::ProgramItems(true);
        QCOMPARE(control<QListWidget>(picker, "lstInstruments")->item(0)->text(),
                 QString::fromStdString(sorted[0].text));
        QCOMPARE(
            control<QListWidget>(picker, "lstInstruments")->item(0)->data(Qt::UserRole).toInt(),
            sorted[0].data);
        delete picker;
    }

    // No name is cut ("Electric ..."), in either order.
    void namesShowWhole() {
        for (bool sorted : {false, true}) {
            auto* picker = new formInstruments;
            picker->fill(sorted);
            picker->show();
            QVERIFY(QTest::qWaitForWindowExposed(picker));
            QListWidget* list = control<QListWidget>(picker, "lstInstruments");
            const QFontMetrics fm = list->fontMetrics();
            for (int i = 0; i < list->count(); ++i) {
                const QRect r = list->visualItemRect(list->item(i));
                // The 8-pixel margin over the text's advance catches a row that is only just wide
                // enough; a failure prints the clipped name.
                QVERIFY2(r.width() >= fm.horizontalAdvance(list->item(i)->text()) + 8,
                         qPrintable(list->item(i)->text()));
            }
            delete picker;
        }
    }

    void aChoiceGoesToTheSelectorAndClosesThePicker() {
        for (bool alternate : {false, true}) {
            // A `QPointer` lets the test watch the picker destroy itself, so these tests never
            // delete it themselves.
            QPointer<formInstruments> picker = new formInstruments;
            picker->Alternate = alternate;
            picker->fill(false);
            picker->show();
            QVERIFY(QTest::qWaitForWindowExposed(picker.data()));
            QSignalSpy spy(picker.data(), &formInstruments::programChosen);
            // In the unsorted order, row 81 reports program 81, as the second check on the signal
            // shows.
            QListWidgetItem* item = control<QListWidget>(picker, "lstInstruments")->item(81);
            const QRect r = control<QListWidget>(picker, "lstInstruments")->visualItemRect(item);
            QTest::mouseClick(control<QListWidget>(picker, "lstInstruments")->viewport(),
                              Qt::LeftButton, {}, r.center());
            QCOMPARE(spy.count(), 1);
            // The first signal argument is whatever `Alternate` was set to, so both instrument
            // boxes are covered.
            QCOMPARE(spy.at(0).at(0).toBool(), alternate);
            QCOMPARE(spy.at(0).at(1).toInt(), 81);
            QTRY_VERIFY(picker.isNull()); // unloaded after the choice
        }
    }

    void keyboardSelectionChooses() {
        QPointer<formInstruments> picker = new formInstruments;
        picker->fill(false);
        picker->show();
        QVERIFY(QTest::qWaitForWindowExposed(picker.data()));
        QSignalSpy spy(picker.data(), &formInstruments::programChosen);
        control<QListWidget>(picker, "lstInstruments")->setFocus(); // focus alone chooses nothing
        QCOMPARE(spy.count(), 0);
        // Moving the current row with the keyboard counts as a choice, while giving the list focus
        // does not.
        QTest::keyClick(control<QListWidget>(picker, "lstInstruments"), Qt::Key_Down);
        QCOMPARE(spy.count(), 1);
        QTRY_VERIFY(picker.isNull());
    }

    void escapeClosesWithoutAChoice() {
        QPointer<formInstruments> picker = new formInstruments;
        picker->fill(false);
        picker->show();
        QVERIFY(QTest::qWaitForWindowExposed(picker.data()));
        QSignalSpy spy(picker.data(), &formInstruments::programChosen);
        QTest::keyClick(picker, Qt::Key_Escape);
        QCOMPARE(spy.count(), 0);
        QTRY_VERIFY(picker.isNull());
    }
};

// `QTEST_MAIN` supplies the application and `main`; the moc include is needed because `Q_OBJECT`
// is declared in this .cpp file.
QTEST_MAIN(formInstrumentsTest)
#include "formInstrumentsTest.moc"
