// The display scale chosen from the screen's resolution (or forced), its sizes, and the
// placement of a window on the screen.
#include "controls/DisplayScale.h"
#include "controls/CenterForm.h"

#include <QFontInfo>
#include <QScreen>
#include <QWidget>
#include <QtTest>

using namespace steploom;

class DisplayScaleTest : public QObject {
    Q_OBJECT
private slots:
    void chosenFromResolutionOrForced_data() {
        QTest::addColumn<double>("dpi");
        QTest::addColumn<QByteArray>("forced");
        QTest::addColumn<bool>("large");
        QTest::newRow("96 dpi") << 96.0 << QByteArray() << false;
        QTest::newRow("120 dpi") << 120.0 << QByteArray() << true;
        // 1440 twips per inch divided by 118 dpi truncates to 12, the same as 120 dpi gives, and
        // both rows are large; 144 dpi gives 10 and is not.
        QTest::newRow("118 dpi, still 12 twips") << 118.0 << QByteArray() << true;
        QTest::newRow("144 dpi") << 144.0 << QByteArray() << false;
        QTest::newRow("unknown") << 0.0 << QByteArray() << false;
        QTest::newRow("forced large") << 96.0 << QByteArray("Large") << true;
        // The forced word is matched without regard to case, as "Large" and "normal" both take
        // effect.
        QTest::newRow("forced normal") << 120.0 << QByteArray("normal") << false;
        // An unrecognised word gives the result 120 dpi would give on its own.
        QTest::newRow("unknown word") << 120.0 << QByteArray("huge") << true;
    }
    void chosenFromResolutionOrForced() {
        QFETCH(double, dpi);
        QFETCH(QByteArray, forced);
        QFETCH(bool, large);
        QCOMPARE(DisplayScale::Choose(dpi, forced).large(), large);
    }

    void sizesOfBothScales() {
        const DisplayScale normal(DisplayScale::Normal), large(DisplayScale::Large);
        QCOMPARE(QSize(normal.cellWidth(), normal.cellHeight()), QSize(29, 17));
        QCOMPARE(QSize(large.cellWidth(), large.cellHeight()), QSize(36, 21));
        QCOMPARE(normal.twipsPerPixel(), 15);
        QCOMPARE(large.twipsPerPixel(), 12);
        // At 15 twips per pixel a value converts to itself: 624 × 15 / 15 = 624.
        QCOMPARE(normal.px(624), 624);
        QCOMPARE(large.px(624), 780); // 9360 twips / 12
        QCOMPARE(large.px(179), 223); // 2685 twips / 12, truncated
        // 8400 twips / 12 = 700 pixels.
        QCOMPARE(large.fromTwips(8400), 700);
        // The condensed face is installed and found, not a fallback with other widths.
        QCOMPARE(QFontInfo(normal.font()).family(), QStringLiteral("DejaVu Sans Condensed"));
        QVERIFY(large.font().pixelSize() > normal.font().pixelSize());
    }

    void centerFormLeavesAThirdAbove() {
        QWidget w;
        w.resize(301, 200);
        CenterForm(w);
        const QRect screen = w.screen()->geometry();
        // The window is centred across the screen, and one third of the spare height lies above
        // it: (height − 200) / 3.
        QCOMPARE(w.pos(), QPoint(screen.x() + (screen.width() - 301) / 2,
                                 screen.y() + (screen.height() - 200) / 3));
        // The window is expected to move away from the origin, so the check at (0, 0) is not met
        // by a window that stayed where it started.
        QVERIFY(w.pos() != QPoint(0, 0));
    }
};

QTEST_MAIN(DisplayScaleTest)
#include "DisplayScaleTest.moc"
