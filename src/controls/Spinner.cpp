/*
 * Keeps an integer in a range and changes it by the small step from clicks on either half, a held
 * button and the wheel; every change goes through setValue, which refuses out-of-range values and
 * emits valueChanged. pressedArrow records the held half, read by both paintEvent and the repeat
 * timer.
 */
#include "controls/Spinner.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace steploom {

Spinner::Spinner(int minimum, int maximum, int value, QWidget* parent)
    : QWidget(parent), lo(minimum), hi(maximum), current(value) {
    setFixedSize(15, 17);
    setFocusPolicy(Qt::NoFocus);
    repeat.setInterval(60);
    // After the 400 ms delay set on press, the timer repeats every 50 ms; at a range end the step
    // is refused and the value stays.
    connect(&repeat, &QTimer::timeout, this, [this] {
        repeat.setInterval(50);
        if (pressedArrow > 0)
            stepUp();
        else if (pressedArrow < 0)
            stepDown();
    });
}

bool Spinner::setValue(int v) {
    if (v < lo || v > hi) return false;
    if (v != current) {
        current = v;
        update();
        emit valueChanged(v);
    }
    return true;
}

void Spinner::showValue(int v) {
    // Out-of-range or unchanged values are ignored, with no signal and no repaint.
    if (v >= lo && v <= hi && v != current) {
        current = v;
        update();
    }
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int w = width(), h = height(), half = h / 2;
    auto arrowBox = [&](QRect r, bool up, bool pressed) {
        p.fillRect(r, QColor(212, 208, 200));
        p.setPen(pressed ? QColor(128, 128, 128) : Qt::white);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(pressed ? Qt::white : QColor(64, 64, 64));
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        const int cx = r.center().x() + (pressed ? 1 : 0);
        const int cy = r.center().y() + (pressed ? 1 : 0);
        p.setPen(Qt::NoPen);
        p.setBrush(isEnabled() ? QColor(0, 0, 0) : QColor(150, 150, 150));
        QPolygon tri;
        if (up)
            tri << QPoint(cx - 3, cy + 2) << QPoint(cx + 3, cy + 2) << QPoint(cx, cy - 1);
        else
            tri << QPoint(cx - 3, cy - 1) << QPoint(cx + 3, cy - 1) << QPoint(cx, cy + 2);
        p.drawPolygon(tri);
        p.setBrush(Qt::NoBrush);
    };
    // With height 17, half is 8: the up box covers rows 0 to 6 and the down box rows 8 to 15.
    arrowBox(QRect(0, 0, w - 1, half - 1), true, pressedArrow > 0);
    arrowBox(QRect(0, half, w - 1, h - half - 1), false, pressedArrow < 0);
}

void Spinner::mousePressEvent(QMouseEvent* ev) {
    if (ev->button() != Qt::LeftButton) return;
    // A press above row height/2 steps up; on or below it steps down.
    pressedArrow = ev->position().y() < height() / 2 ? 1 : -1;
    update();
    if (pressedArrow > 0)
        stepUp();
    else
        stepDown();
    repeat.setInterval(400);
    repeat.start();
}

void Spinner::mouseReleaseEvent(QMouseEvent*) {
    pressedArrow = 0;
    repeat.stop();
    update();
}

void Spinner::wheelEvent(QWheelEvent* ev) {
    // Each wheel event steps once, whatever the size of its delta.
    if (ev->angleDelta().y() > 0)
        stepUp();
    else if (ev->angleDelta().y() < 0)
        stepDown();
}

} // namespace steploom
