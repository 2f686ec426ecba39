#include "piano/ui/PianoKeyButton.h"

#include <QPainter>

namespace steploom {

PianoKeyButton::PianoKeyButton(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The keys never take the keyboard: typed keys belong to the whole window.
    setFocusPolicy(Qt::NoFocus);
}

void PianoKeyButton::setFaceColor(const QColor& c) {
    if (c == face) return;
    face = c;
    update();
}

void PianoKeyButton::setCaption(const QString& t) {
    if (t == text) return;
    text = t;
    update();
}

void PianoKeyButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, face);
    // A raised edge: light on the left and top, dark on the right and bottom.
    p.setPen(QColor(255, 255, 255));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(QColor(64, 64, 64));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    if (text.isEmpty()) return;
    const bool darkFace = face.lightness() < 128;
    p.setPen(!isEnabled() && !darkFace ? QColor(96, 96, 96)
                                       : (darkFace ? QColor(255, 255, 255) : QColor(0, 0, 0)));
    p.setFont(font());
    p.drawText(r.adjusted(1, 1, -1, -2), Qt::AlignHCenter | Qt::AlignBottom, text);
}

} // namespace steploom
