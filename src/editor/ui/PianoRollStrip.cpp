/*
 * Shows the key-strip image at a size set by the display scale and maps left-button presses back
 * to design pixels for the key rules.
 */
#include "editor/ui/PianoRollStrip.h"

#include "editor/PianoRoll.h"

#include <QMouseEvent>
#include <QPainter>

namespace steploom {

PianoRollStrip::PianoRollStrip(QWidget* parent) : QWidget(parent) {
    setFixedSize(PianoRollWidth, PianoRollHeight);
    setFocusPolicy(Qt::StrongFocus);
}

void PianoRollStrip::setTwipsPerPixel(int twips) {
    // Zero or negative twips fall back to 15, which also keeps the divisions here and in
    // mousePressEvent off zero; at 12 twips the strip is a quarter larger.
    twipsPerPixel = twips > 0 ? twips : 15;
    setFixedSize(PianoRollWidth * 15 / twipsPerPixel, PianoRollHeight * 15 / twipsPerPixel);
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
    if (ev->button() != Qt::LeftButton) return;
    // The key rules work in the design's pixels (15 twips each).
    const QPointF at = ev->position() * twipsPerPixel / 15.0;
    emit pressed(QPoint(int(at.x()), int(at.y())));
}

void PianoRollStrip::mouseReleaseEvent(QMouseEvent* ev) {
    if (ev->button() == Qt::LeftButton) emit released();
}

} // namespace steploom
