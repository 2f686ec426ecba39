// The gradient command button: event order of a click, no click after dragging out, the
// reversed gradient while pressed, the plain face without the gradient, the picture offsets,
// the outer edge, the tooltip, keeping the pointer, `value` and the face after a click.
#include "controls/GGCommand.h"

#include <QtTest>

using namespace steploom;

class GGCommandTest : public QObject {
    Q_OBJECT

private slots:
    // A click fully inside the button raises down, click, up in that order, and no exit.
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

        // A press inside and a release at x 200, past the 82-wide button, gives no click, but
        // moving out raises MouseExit.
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
        // With a white-to-black gradient the top row is light when idle. Pressing reverses the
        // gradient, so the same pixel turns dark.
        const QColor idleTop = b.grab().toImage().pixelColor(30, 2);
        QVERIFY(idleTop.lightness() > 200);
        QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(30, 15));
        const QColor pressedTop = b.grab().toImage().pixelColor(30, 2);
        QVERIFY(pressedTop.lightness() < 60);
        // Pressed is frame state 2; hover is 1 and idle is 0, as the later tests show.
        QCOMPARE(b.frameState(), 2);
        QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(30, 15));

        // Without the gradient, the face centre shows exactly the plain back colour.
        b.setUseGradientFill(false);
        b.setBackColor(QColor(10, 120, 200));
        QCOMPARE(b.grab().toImage().pixelColor(30, 15), QColor(10, 120, 200));
    }

    void pictureOffsetsMoveThePicture() {
        GGCommand b{QString()};
        b.resize(60, 30);
        b.setUseGradientFill(false);
        b.setBackColor(Qt::white);
        QPixmap red(4, 4);
        red.fill(Qt::red);
        // Position 0 puts the picture's top-left at (1, 1), so pixel (2, 2) lies inside the 4x4
        // picture.
        b.setPicture(red, 0); // top left: (1, 1)
        b.show();
        QVERIFY(QTest::qWaitForWindowExposed(&b));
        QCOMPARE(b.grab().toImage().pixelColor(2, 2), QColor(Qt::red));
        // The offset adds (10, 5): the old pixel (2, 2) becomes white and (12, 7), that is (2 +
        // 10, 2 + 5), becomes red.
        b.setPictureOffset(10, 5);
        QCOMPARE(b.pictureOffset(), QPoint(10, 5));
        const QImage moved = b.grab().toImage();
        QCOMPARE(moved.pixelColor(2, 2), QColor(Qt::white));
        QCOMPARE(moved.pixelColor(12, 7), QColor(Qt::red));
    }

    // Border style paired with its edge width in pixels; for example, style 4 draws a 5-pixel
    // edge.
    void border3DStyleFramesTheFace_data() {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("edge");
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("client edge") << 1 << 2;
        QTest::newRow("dialog frame") << 2 << 3;
        QTest::newRow("static edge") << 3 << 1;
        QTest::newRow("both") << 4 << 5;
    }
    void border3DStyleFramesTheFace() {
        QFETCH(int, style);
        QFETCH(int, edge);
        GGCommand b{QString()};
        b.resize(60, 30);
        b.setUseGradientFill(false);
        b.setBackColor(QColor(10, 120, 200));
        b.setBorder3DStyle(style);
        b.show();
        QVERIFY(QTest::qWaitForWindowExposed(&b));
        // The face is the widget minus the edge on every side. Example: style 2 gives edge 3 and a
        // face of QRect(3, 3, 54, 24).
        QCOMPARE(b.faceRect(), QRect(edge, edge, 60 - 2 * edge, 30 - 2 * edge));
        const QImage img = b.grab().toImage();
        // Inside the face's own one-pixel hover frame: the face colour; on the edge: not.
        QCOMPARE(img.pixelColor(edge + 1, 15), QColor(10, 120, 200));
        for (int x = 0; x < edge; ++x)
            QVERIFY(img.pixelColor(x, 15) != QColor(10, 120, 200));
        // Mouse events report positions on the face.
        int downX = -1;
        connect(&b, &GGCommand::MouseDown,
                [&](Qt::MouseButton, Qt::KeyboardModifiers, int x, int) { downX = x; });
        QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(20, 15));
        // Positions are reported on the face. Example: with edge 3, a press at x 20 reports x 17.
        QCOMPARE(downX, 20 - edge);
        QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(20, 15));
    }

    void toolTipShowsTitleIconColoursAndCentres() {
        QWidget host;
        host.resize(300, 200);
        auto* b = new GGCommand(QStringLiteral("Stop"), &host);
        b->setGeometry(100, 40, 82, 34);
        b->setToolTipText(QStringLiteral("Stops playback"));
        b->setToolTipTitle(QStringLiteral("Transport"));
        b->setToolTipIcon(GGCommand::InfoIcon);
        b->setToolTipStyle(1);
        b->setToolTipBackColor(QColor(255, 255, 200));
        b->setToolTipForeColor(QColor(0, 0, 128));
        b->setToolTipCentered(true);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // The global position maps local (40, 17) through the button's place in the host, so the
        // tooltip can centre on the real control.
        QEnterEvent enter(QPointF(40, 17), QPointF(140, 57), b->mapToGlobal(QPointF(40, 17)));
        QApplication::sendEvent(b, &enter);
        // The tooltip appears after a delay, so the check polls until the window exists and is
        // visible.
        QTRY_VERIFY(b->toolTipWindow() && b->toolTipWindow()->isVisible());
        QWidget* tip = b->toolTipWindow();
        const QRect control(b->mapToGlobal(QPoint(0, 0)), b->size());
        // Centred means within one pixel of the button's horizontal centre, and the tooltip sits
        // wholly below the button.
        QVERIFY(qAbs(tip->geometry().center().x() - control.center().x()) <= 1);
        QVERIFY(tip->geometry().top() > control.bottom());
        // Balloon body in the chosen background, below the stem.
        const QImage img = tip->grab().toImage();
        // A point 8 pixels from the right and 4 from the bottom lies in the balloon body, away
        // from the stem that points up at the button.
        QCOMPARE(img.pixelColor(img.width() - 8, img.height() - 4), QColor(255, 255, 200));
        // A longer text while it shows: the tooltip grows with it.
        const int before = tip->width();
        b->setToolTipText(QStringLiteral("Stops playback and returns to the first step"));
        // A tooltip that is already showing is resized when its text changes.
        QVERIFY(tip->width() > before);
        // Leaving destroys it.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(b, &leave);
        QTRY_VERIFY(!b->toolTipWindow());

        // No text, no tooltip.
        b->setToolTipText(QString());
        QApplication::sendEvent(b, &enter);
        // A fixed wait is used instead of polling, because the check is that nothing appears.
        QTest::qWait(700);
        QVERIFY(!b->toolTipWindow());
    }

    // With DontReleaseCapture set, the control keeps hovering after the pointer leaves.
    void dontReleaseCaptureKeepsTheHover() {
        GGCommand b(QStringLiteral("Hold"));
        b.resize(82, 34);
        b.setDontReleaseCapture(true);
        b.show();
        QVERIFY(QTest::qWaitForWindowExposed(&b));
        int exits = 0, moves = 0;
        connect(&b, &GGCommand::MouseExit, [&] { ++exits; });
        connect(&b, &GGCommand::MouseMove, [&] { ++moves; });
        QTest::mouseMove(&b, QPoint(40, 17));
        QVERIFY(b.hovering());
        // The pointer leaves; the moves outside still reach the control (its grab).
        auto moveTo = [&b](QPoint at) {
            QMouseEvent move(QEvent::MouseMove, at, b.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QApplication::sendEvent(&b, &move);
        };
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&b, &leave);
        const int movesBefore = moves;
        // This move outside still counts as a MouseMove, raises no exit, and keeps the hover frame
        // (state 1).
        moveTo(QPoint(200, 17));
        QVERIFY(b.hovering());
        QCOMPARE(exits, 0);
        QCOMPARE(moves, movesBefore + 1);
        QCOMPARE(b.frameState(), 1);
        // Without the property the next move outside ends the hover.
        b.setDontReleaseCapture(false);
        // Once the property is cleared, the next move outside ends the hover and raises exactly
        // one MouseExit.
        moveTo(QPoint(210, 17));
        QVERIFY(!b.hovering());
        QCOMPARE(exits, 1);
    }

    void valueTrueRaisesClick() {
        GGCommand b(QStringLiteral("Go"));
        int clicks = 0;
        connect(&b, &GGCommand::Click, [&] { ++clicks; });
        // Setting `value` to false raises nothing; setting it to true raises one Click.
        b.setValue(false);
        QCOMPARE(clicks, 0);
        b.setValue(true);
        QCOMPARE(clicks, 1);
    }

    void clickLeavesNoFocusRectangle() {
        QWidget host;
        host.resize(200, 100);
        auto* b = new GGCommand(QStringLiteral("Stop"), &host);
        b->setGeometry(10, 10, 82, 34);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QEvent leave(QEvent::Leave); // wherever an earlier test left the pointer
        QApplication::sendEvent(b, &leave);
        b->clearFocus(); // the host's first show gave it the focus
        const QImage idle = b->grab().toImage();
        // The click gives the button focus, yet after the hover is dropped the face matches the
        // idle image, so no focus rectangle is drawn.
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(40, 17));
        QApplication::sendEvent(b, &leave);
        QVERIFY(b->hasFocus());
        QCOMPARE(b->grab().toImage(), idle);
        // Keyboard focus leaves the face as it was too.
        b->clearFocus();
        // Tab focus leaves frame state 0 and the idle image too.
        b->setFocus(Qt::TabFocusReason);
        QCOMPARE(b->frameState(), 0);
        QCOMPARE(b->grab().toImage(), idle);
    }
};

QTEST_MAIN(GGCommandTest)
#include "GGCommandTest.moc"
