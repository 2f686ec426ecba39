/*
 * Turns raw mouse events into clicks, drags and releases: a left press arms pressed, moving at
 * least 3 pixels (Manhattan) from it starts a drag that reports each x, and a left release clears
 * both and emits clicked only if no drag started and the pointer is still inside. Wheel events
 * give one step each; dropped local files are passed on.
 */
#include "controls/ValueLabel.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QWheelEvent>

namespace steploom {

ValueLabel::ValueLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, QColor(0, 255, 255));
    setPalette(pal);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setIndent(2);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void ValueLabel::mousePressEvent(QMouseEvent* ev) {
    if (ev->button() == Qt::LeftButton) {
        pressed = true;
        dragging = false;
        pressPos = ev->position().toPoint();
    }
}

void ValueLabel::mouseMoveEvent(QMouseEvent* ev) {
    if (!pressed || !(ev->buttons() & Qt::LeftButton)) return;
    const QPoint pos = ev->position().toPoint();
    // Small jitter is ignored only until the drag starts; after that every move is reported, even
    // back inside the threshold.
    if (!dragging && (pos - pressPos).manhattanLength() < 3) return;
    if (!dragging) {
        dragging = true;
        setCursor(Qt::SizeHorCursor);
    }
    emit dragged(pos.x());
}

void ValueLabel::mouseReleaseEvent(QMouseEvent* ev) {
    const bool wasDragging = dragging;
    const bool wasPressed = pressed;
    if (ev->button() == Qt::LeftButton) {
        pressed = false;
        dragging = false;
        unsetCursor();
    }
    // A drag is not also a click: the list would pop up after every adjustment.
    if (ev->button() == Qt::LeftButton && wasPressed && !wasDragging &&
        rect().contains(ev->position().toPoint()))
        emit clicked();
    // released is emitted for every button, after clicked for a left click.
    emit released(ev->button(), ev->modifiers());
}

void ValueLabel::mouseDoubleClickEvent(QMouseEvent* ev) {
    if (ev->button() == Qt::LeftButton) emit doubleClicked();
}

void ValueLabel::wheelEvent(QWheelEvent* ev) {
    const int d = ev->angleDelta().y();
    // Only the direction counts: any positive delta is +1, any negative -1.
    if (d != 0) emit wheeled(d > 0 ? 1 : -1);
}

void ValueLabel::dragEnterEvent(QDragEnterEvent* ev) {
    if (ev->mimeData()->hasUrls()) ev->acceptProposedAction();
}

void ValueLabel::dropEvent(QDropEvent* ev) {
    QStringList paths;
    for (const QUrl& url : ev->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    if (!paths.isEmpty()) emit filesDropped(paths);
    ev->acceptProposedAction();
}

} // namespace steploom
