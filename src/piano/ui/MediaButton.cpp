/*
 * Draws the media row's symbols on ordinary push buttons. The base class paints the button face,
 * and the symbol is painted over it inside a rectangle inset from the edges. The constructor fixes
 * the size, keeps keyboard focus off the button, and colours the faces of the record and clear
 * buttons.
 */
#include "piano/ui/MediaButton.h"

#include <QPainter>
#include <QPolygonF>

namespace steploom {

MediaButton::MediaButton(Symbol symbol, QWidget* parent) : QPushButton(parent), sym(symbol) {
    setFixedSize(26, 24);
    // A click never takes keyboard focus away from the window the button sits in.
    setFocusPolicy(Qt::NoFocus);
    // The record button is red and the clear button white, as on the window's wave row.
    if (sym == Symbol::Record)
        setStyleSheet(QStringLiteral("background-color: rgb(220, 30, 30);"));
    else if (sym == Symbol::Clear)
        setStyleSheet(QStringLiteral("background-color: white;"));
}

void MediaButton::paintEvent(QPaintEvent* event) {
    // The face is painted first so that the symbol lies on top of it.
    QPushButton::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    // A disabled button shows its symbol faded.
    if (!isEnabled()) p.setOpacity(0.35);
    // At the fixed 26×24 size this leaves a 12×12 square starting at (7, 6).
    const QRectF r = QRectF(rect()).adjusted(7, 6, -7, -6);
    // White ink is used on the red record face and black on every other face.
    const QColor ink = sym == Symbol::Record ? QColor(Qt::white) : QColor(Qt::black);
    p.setPen(ink);
    p.setBrush(ink);
    switch (sym) {
    case Symbol::Play:
        p.drawPolygon(QPolygonF() << r.topLeft() << QPointF(r.right(), r.center().y())
                                  << r.bottomLeft());
        break;
    case Symbol::Stop:
        p.drawRect(r);
        break;
    case Symbol::Record:
        // The radius is half the height on both axes, so the dot stays round even if the rectangle
        // were not square.
        p.drawEllipse(r.center(), r.height() / 2, r.height() / 2);
        break;
    case Symbol::Clear:
        p.setPen(QPen(ink, 2));
        p.drawLine(r.topLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomLeft());
        break;
    case Symbol::Open:
        p.setBrush(QColor(240, 200, 60));
        // The folder body starts 3 pixels down. The tab above it is 2 pixels high and covers the
        // left half.
        p.drawRect(QRectF(r.left(), r.top() + 3, r.width(), r.height() - 3));
        p.drawRect(QRectF(r.left(), r.top() + 1, r.width() / 2, 2));
        break;
    case Symbol::Save:
        p.setBrush(QColor(0, 0, 160));
        p.drawRect(r);
        p.setBrush(Qt::white);
        // The white label strip is inset 2 pixels from each side and covers the top 40% of the
        // disk.
        p.drawRect(QRectF(r.left() + 2, r.top(), r.width() - 4, r.height() / 2.5));
        break;
    }
}

} // namespace steploom
