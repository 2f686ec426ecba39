// The gradient command button: event order of a click, no click after dragging out, the
// reversed gradient while pressed and the plain face without the gradient.
#include "controls/GGCommand.h"

#include <QtTest>

using namespace steploom;

class GGCommandTest : public QObject {
    Q_OBJECT

private slots:
    void clickRaisesDownClickUpInOrder() {
        GGCommand b(QStringLiteral("Stop"));
        b.resize(82, 34);
        b.show();
        QVERIFY(QTest::qWaitForWindowExposed(&b));
        QStringList events;
        connect(&b, &GGCommand::MouseDown, [&] { events << "down"; });
        connect(&b, &GGCommand::Click, [&] { events << "click"; });
        connect(&b, &GGCommand::MouseUp, [&] { events << "up"; });
        connect(&b, &GGCommand::MouseExit, [&] { events << "exit"; });
        QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(40, 17));
        QCOMPARE(events, QStringList({"down", "click", "up"}));

        events.clear();
        QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(40, 17));
        QTest::mouseMove(&b, QPoint(200, 17));
        QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(200, 17));
        QVERIFY(!events.contains("click"));
        QVERIFY(events.contains("exit"));
    }

    void faceFollowsGradientAndPress() {
        GGCommand b{QString()};
        b.resize(60, 30);
        b.setGradientColors(Qt::white, Qt::black);
        b.show();
        QVERIFY(QTest::qWaitForWindowExposed(&b));
        const QColor idleTop = b.grab().toImage().pixelColor(30, 2);
        QVERIFY(idleTop.lightness() > 200);
        QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(30, 15));
        const QColor pressedTop = b.grab().toImage().pixelColor(30, 2);
        QVERIFY(pressedTop.lightness() < 60);
        QCOMPARE(b.frameState(), 2);
        QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(30, 15));

        b.setUseGradientFill(false);
        b.setBackColor(QColor(10, 120, 200));
        QCOMPARE(b.grab().toImage().pixelColor(30, 15), QColor(10, 120, 200));
    }
};

QTEST_MAIN(GGCommandTest)
#include "GGCommandTest.moc"
