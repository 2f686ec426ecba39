/*
 * Draws one of thirteen toolbar buttons chosen by index: 0 to 11 are 20 x 18 symbol buttons with a
 * tooltip from Tips, 12 is a text button sized to its caption. Hover and pressed state are tracked
 * here without QAbstractButton's press handling, drive a raised or sunken frame, and a release
 * inside the button becomes toolReleased.
 */
#include "controls/ToolButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace steploom {

namespace {
// Tooltip text per index; the last entry is empty because index 12 shows a caption and gets no
// tooltip.
const char* const Tips[13] = {"New",    "Save",        "Open", "Cut",       "Copy",
                              "Paste",  "Play",        "Stop", "Song Mode", "Piano",
                              "Volume", "Wave Editor", ""};
}

ToolButton::ToolButton(int index, QWidget* parent) : QAbstractButton(parent), idx(index) {
    setFocusPolicy(Qt::NoFocus);
    if (index == 12) {
        setText(QStringLiteral("New Pattern"));
        // Width is the caption's advance plus 12 pixels, e.g. a 70-pixel caption gives 82 x 18.
        setFixedSize(fontMetrics().horizontalAdvance(text()) + 12, 18);
    } else {
        setFixedSize(20, 18);
        setToolTip(QString::fromLatin1(Tips[index]));
    }
}

void ToolButton::enterEvent(QEnterEvent*) {
    hover = true;
    update();
}
void ToolButton::leaveEvent(QEvent*) {
    hover = false;
    update();
}

void ToolButton::mousePressEvent(QMouseEvent* ev) {
    // The base class never sees the press, so a mouse click does not check the button or emit
    // clicked.
    down = true;
    update();
    ev->accept();
}

void ToolButton::mouseReleaseEvent(QMouseEvent* ev) {
    down = false;
    update();
    // Any mouse button counts, but only when released over the button; moving off before release
    // cancels it.
    if (isEnabled() && rect().contains(ev->position().toPoint()))
        emit toolReleased(idx, ev->button(), ev->modifiers());
}

void ToolButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QRect r = rect().adjusted(0, 0, -1, -1);
    // Hover shows a raised frame, white top-left and grey bottom-right; a press swaps the colours
    // to look sunken.
    if (hover || down) {
        p.setPen(down ? QColor(128, 128, 128) : Qt::white);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(down ? Qt::white : QColor(128, 128, 128));
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
    }
    // Pressed content moves one pixel right and down.
    const int o = down ? 1 : 0;
    if (idx == 12) {
        p.setPen(isEnabled() ? Qt::black : QColor(150, 150, 150));
        p.drawText(rect().translated(o, o), Qt::AlignCenter, text());
        return;
    }
    p.save();
    p.translate(o, o);
    if (!isEnabled()) p.setOpacity(0.4);
    // Symbols are designed on a 20 x 18 button and grow with it at the large display scale.
    p.scale(width() / 20.0, height() / 18.0);
    drawSymbol(p, QRect(2, 1, 16, 16));
    p.restore();
}

// Draws idx's symbol in design coordinates offset by r's top-left; an index without a case draws
// nothing.
void ToolButton::drawSymbol(QPainter& p, const QRect& r) {
    const int x = r.x(), y = r.y();
    const QColor ink(0, 0, 0), paper(255, 255, 255), blue(0, 0, 160), yellow(240, 200, 60);
    p.setRenderHint(QPainter::Antialiasing, true);
    switch (idx) {
    case 0: { // New: a page with a folded corner
        QPolygon page;
        page << QPoint(x + 3, y + 1) << QPoint(x + 10, y + 1) << QPoint(x + 13, y + 4)
             << QPoint(x + 13, y + 14) << QPoint(x + 3, y + 14);
        p.setPen(ink);
        p.setBrush(paper);
        p.drawPolygon(page);
        p.drawLine(x + 10, y + 1, x + 10, y + 4);
        p.drawLine(x + 10, y + 4, x + 13, y + 4);
        break;
    }
    case 1: // Save: a floppy disk
        p.setPen(ink);
        p.setBrush(blue);
        p.drawRect(x + 2, y + 1, 12, 13);
        p.setBrush(paper);
        p.drawRect(x + 4, y + 1, 8, 5);
        p.setBrush(QColor(180, 180, 180));
        p.drawRect(x + 5, y + 9, 6, 5);
        break;
    case 2: // Open: a folder
        p.setPen(ink);
        p.setBrush(yellow);
        p.drawRect(x + 1, y + 4, 13, 9);
        p.drawRect(x + 1, y + 2, 5, 2);
        p.setBrush(QColor(255, 230, 120));
        p.drawPolygon(QPolygon() << QPoint(x + 3, y + 7) << QPoint(x + 15, y + 7)
                                 << QPoint(x + 13, y + 13) << QPoint(x + 1, y + 13));
        break;
    case 3: // Cut: scissors
        p.setPen(QPen(ink, 1.3));
        p.setBrush(Qt::NoBrush);
        p.drawLine(x + 5, y + 1, x + 10, y + 10);
        p.drawLine(x + 11, y + 1, x + 6, y + 10);
        p.drawEllipse(QPointF(x + 5, y + 12), 2.5, 2.5);
        p.drawEllipse(QPointF(x + 11, y + 12), 2.5, 2.5);
        break;
    case 4: // Copy: two pages
        p.setPen(ink);
        p.setBrush(paper);
        p.drawRect(x + 1, y + 1, 8, 10);
        p.drawRect(x + 6, y + 5, 8, 10);
        break;
    case 5: // Paste: a clipboard with a page
        p.setPen(ink);
        p.setBrush(QColor(190, 140, 70));
        p.drawRect(x + 1, y + 2, 10, 12);
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(x + 4, y + 1, 4, 3);
        p.setBrush(paper);
        p.drawRect(x + 7, y + 6, 7, 9);
        break;
    case 6: // Play: a green triangle
        p.setPen(QColor(0, 90, 0));
        p.setBrush(QColor(0, 170, 0));
        p.drawPolygon(QPolygon() << QPoint(x + 4, y + 2) << QPoint(x + 13, y + 8)
                                 << QPoint(x + 4, y + 14));
        break;
    case 7: // Stop: a square
        p.setPen(QColor(90, 0, 0));
        p.setBrush(QColor(190, 20, 20));
        p.drawRect(x + 3, y + 3, 10, 10);
        break;
    case 8: { // Song mode: a list of entries with a note
        p.setPen(ink);
        p.setBrush(paper);
        p.drawRect(x + 1, y + 1, 13, 14);
        for (int i = 0; i < 4; ++i)
            p.drawLine(x + 3, y + 4 + 3 * i, x + 8, y + 4 + 3 * i);
        p.setBrush(ink);
        p.drawEllipse(QPointF(x + 10.5, y + 12), 1.8, 1.5);
        p.drawLine(x + 12, y + 12, x + 12, y + 4);
        break;
    }
    case 9: // Piano: white keys with black keys
        p.setPen(ink);
        p.setBrush(paper);
        for (int i = 0; i < 4; ++i)
            p.drawRect(x + 1 + 3 * i, y + 2, 3, 12);
        p.setBrush(ink);
        for (int i : {0, 1, 3})
            p.drawRect(x + 3 + 3 * i, y + 2, 1, 7);
        break;
    case 10: { // Volume: a loudspeaker
        p.setPen(ink);
        p.setBrush(QColor(120, 120, 120));
        p.drawPolygon(QPolygon() << QPoint(x + 1, y + 5) << QPoint(x + 4, y + 5)
                                 << QPoint(x + 8, y + 1) << QPoint(x + 8, y + 15)
                                 << QPoint(x + 4, y + 11) << QPoint(x + 1, y + 11));
        p.setBrush(Qt::NoBrush);
        // Qt angles are in sixteenths of a degree, so each arc spans -60 to +60 degrees on the
        // speaker's right.
        p.drawArc(QRectF(x + 6, y + 4, 6, 8), -60 * 16, 120 * 16);
        p.drawArc(QRectF(x + 6, y + 1, 9, 14), -60 * 16, 120 * 16);
        break;
    }
    case 11: { // Wave editor: a waveform
        p.setPen(QPen(blue, 1.3));
        QPainterPath path(QPointF(x, y + 8));
        for (int i = 1; i <= 16; ++i) {
            // Odd points go up and even points down, with the size peaking in the middle: i = 1
            // gives +2.1, i = 8 gives -7, i = 16 gives -1.4.
            const double amp = (i % 2 ? 1 : -1) * (7 - qAbs(8 - i) * 0.7);
            path.lineTo(x + i, y + 8 + amp);
        }
        p.drawPath(path);
        break;
    }
    default:
        break;
    }
}

} // namespace steploom
