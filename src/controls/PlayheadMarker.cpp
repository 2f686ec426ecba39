/*
 * Paints a translucent pale fill with a yellow line down the left and right edges; the widget
 * ignores the mouse and starts hidden.
 */
#include "controls/PlayheadMarker.h"

#include <QPainter>

namespace steploom {

PlayheadMarker::PlayheadMarker(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void PlayheadMarker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(255, 255, 210, 70));
    p.setPen(QColor(255, 220, 60, 220));
    p.drawLine(0, 0, 0, height() - 1);
    p.drawLine(width() - 1, 0, width() - 1, height() - 1);
}

} // namespace steploom
