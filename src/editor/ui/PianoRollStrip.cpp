#include "editor/ui/PianoRollStrip.h"

#include "editor/PianoRoll.h"

#include <QMouseEvent>
#include <QPainter>

namespace steploom {

PianoRollStrip::PianoRollStrip(QWidget* parent) : QWidget(parent) {
    setFixedSize(PianoRollWidth, PianoRollHeight);
    setFocusPolicy(Qt::StrongFocus);
}

void PianoRollStrip::setImage(const QImage& image) {
    img = image;
    update();
}

void PianoRollStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.drawImage(0, 0, img);
}

void PianoRollStrip::mousePressEvent(QMouseEvent* ev) {
    setFocus(Qt::MouseFocusReason);
    if (ev->button() == Qt::LeftButton) emit pressed(ev->position().toPoint());
}

void PianoRollStrip::mouseReleaseEvent(QMouseEvent* ev) {
    if (ev->button() == Qt::LeftButton) emit released();
}

} // namespace steploom
