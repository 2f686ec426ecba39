/*
 * Draws a 13-pixel mute check box that toggles with the left button like any checkable button,
 * while a right click never presses or toggles it and only reports its release, with the keyboard
 * modifiers, through rightReleased.
 */
#include "editor/ui/MuteBox.h"

#include <QMouseEvent>
#include <QPainter>

namespace steploom {

MuteBox::MuteBox(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setFixedSize(13, 13);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(QStringLiteral("Mute / Right-Click=Clear"));
}

void MuteBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(255, 0, 0));
    p.setPen(QColor(128, 0, 0));
    p.drawRect(0, 0, width() - 1, height() - 1);
    p.fillRect(QRect(2, 2, 9, 9), isDown() ? QColor(255, 160, 160) : QColor(255, 230, 230));
    if (isChecked()) {
        QPen pen(Qt::black, 2);
        p.setPen(pen);
        p.drawLine(3, 6, 5, 9);
        p.drawLine(5, 9, 10, 3);
    }
}

void MuteBox::mousePressEvent(QMouseEvent* ev) {
    // Taking the right press here keeps the base class from pressing the button, so no toggle can
    // follow on the release.
    if (ev->button() == Qt::RightButton) {
        ev->accept();
        return;
    }
    QAbstractButton::mousePressEvent(ev);
}

void MuteBox::mouseReleaseEvent(QMouseEvent* ev) {
    if (ev->button() == Qt::RightButton) {
        emit rightReleased(ev->modifiers());
        return;
    }
    QAbstractButton::mouseReleaseEvent(ev);
}

} // namespace steploom
