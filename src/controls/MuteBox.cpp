/*
 * Paints the box and splits mouse handling by button: the left button goes through
 * QAbstractButton's usual press, toggle and release, while the right button is swallowed on press
 * and turned into rightReleased with the modifiers on release.
 */
#include "controls/MuteBox.h"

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
    // Drawn on the design's 13-pixel box, enlarged with the box at the large display scale.
    p.scale(width() / 13.0, height() / 13.0);
    p.fillRect(QRect(0, 0, 13, 13), QColor(255, 0, 0));
    p.setPen(QColor(128, 0, 0));
    p.drawRect(0, 0, 12, 12);
    p.fillRect(QRect(2, 2, 9, 9), isDown() ? QColor(255, 160, 160) : QColor(255, 230, 230));
    if (isChecked()) {
        QPen pen(Qt::black, 2);
        p.setPen(pen);
        p.drawLine(3, 6, 5, 9);
        p.drawLine(5, 9, 10, 3);
    }
}

void MuteBox::mousePressEvent(QMouseEvent* ev) {
    if (ev->button() == Qt::RightButton) {
        // Accepted and not passed on, so a right press neither shows the box pressed nor toggles
        // it.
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
