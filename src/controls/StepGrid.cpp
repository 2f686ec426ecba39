/*
 * Keeps two images of 16 x 8 cells: back, the panel background, and img, the picture shown.
 * drawCell copies a cell's background from back into img, shades it if sunken, draws its edge and
 * repaints only that cell; clearToBackground resets img to back. Mouse and drop events pass on as
 * signals in widget coordinates.
 */
#include "controls/StepGrid.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

namespace steploom {

StepGrid::StepGrid(int cellWidth, int cellHeight, QWidget* parent)
    : QWidget(parent), cw(cellWidth), ch(cellHeight) {
    // The size is fixed to whole cells, so cellRect for steps 0 to 15 and tracks 0 to 7 lies
    // inside both images.
    setFixedSize(16 * cw, 8 * ch);
    back = QImage(size(), QImage::Format_RGB32);
    back.fill(QColor(135, 175, 235));
    img = back;
    setFocusPolicy(Qt::ClickFocus);
}

void StepGrid::setBackground(const QImage& image) {
    back = image.convertToFormat(QImage::Format_RGB32);
    clearToBackground();
}

void StepGrid::clearToBackground() {
    img = back;
    update();
}

void StepGrid::DrawEdge(QPainter& p, const QRect& r, bool sunken) {
    // Outer and inner bevel lines of a Windows 3-D edge.
    const QColor hilight(255, 255, 255), light(212, 208, 200), shadow(128, 128, 128),
        dark(64, 64, 64);
    const int l = r.left(), t = r.top(), rr = r.right(), b = r.bottom();
    // Top and left lines stop one pixel short, so the bottom-right colour owns the corners; inset
    // 1 draws the inner ring.
    auto bevel = [&](int inset, const QColor& topLeft, const QColor& bottomRight) {
        p.setPen(topLeft);
        p.drawLine(l + inset, t + inset, rr - inset - 1, t + inset);
        p.drawLine(l + inset, t + inset, l + inset, b - inset - 1);
        p.setPen(bottomRight);
        p.drawLine(l + inset, b - inset, rr - inset, b - inset);
        p.drawLine(rr - inset, t + inset, rr - inset, b - inset);
    };
    if (sunken) {
        bevel(0, shadow, hilight);
        bevel(1, dark, light);
    } else {
        bevel(0, light, dark);
        bevel(1, hilight, shadow);
    }
}

void StepGrid::drawCell(int step, int track, bool sunken) {
    const QRect r = cellRect(step, track);
    QPainter p(&img);
    // Restoring the cell's background first removes the previous edge and shading.
    p.drawImage(r.topLeft(), back, r);
    if (sunken) {
        // A pressed cell also looks shaded, so set steps read at a glance.
        const QRect inner = r.adjusted(2, 2, -2, -2);
        p.fillRect(inner, QColor(0, 0, 60, 70));
    }
    DrawEdge(p, r, sunken);
    p.end();
    update(cellRect(step, track));
}

void StepGrid::paintEvent(QPaintEvent* ev) {
    QPainter p(this);
    // Only the exposed part of img is copied, so a single-cell update copies only that cell.
    p.drawImage(ev->rect(), img, ev->rect());
}

void StepGrid::mousePressEvent(QMouseEvent* ev) {
    emit pressed(ev->position().toPoint(), ev->button(), ev->buttons());
}
void StepGrid::mouseMoveEvent(QMouseEvent* ev) {
    emit moved(ev->position().toPoint(), ev->buttons());
}
void StepGrid::mouseReleaseEvent(QMouseEvent* ev) {
    emit released(ev->position().toPoint(), ev->button(), ev->buttons());
}

void StepGrid::dragEnterEvent(QDragEnterEvent* ev) {
    if (ev->mimeData()->hasUrls()) ev->acceptProposedAction();
}

void StepGrid::dropEvent(QDropEvent* ev) {
    QStringList paths;
    for (const QUrl& url : ev->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    // Non-local URLs are skipped; if none are local nothing is emitted, but the drop is still
    // accepted.
    if (!paths.isEmpty()) emit filesDropped(paths, ev->position().toPoint());
    ev->acceptProposedAction();
}

} // namespace steploom
