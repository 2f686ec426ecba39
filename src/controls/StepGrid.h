// A 16 x 8 step grid (PicKitBtns, PicWaveBtns): a persistent image that the window clears to
// the panel background and on which it draws raised (empty) and sunken (set) cell edges. It
// reports the raw mouse and drop events; the editing rules live in the window and the core.
// UI thread only.
#pragma once

#include <QImage>
#include <QStringList>
#include <QWidget>

namespace steploom {

class StepGrid : public QWidget {
    Q_OBJECT
public:
    StepGrid(int cellWidth, int cellHeight, QWidget* parent = nullptr);

    int cellWidth() const { return cw; }
    int cellHeight() const { return ch; }
    QRect cellRect(int step, int track) const { return {step * cw, track * ch, cw, ch}; }

    void setBackground(const QImage& image);
    const QImage& background() const { return back; }
    const QImage& image() const { return img; }
    void clearToBackground();
    // Draws the cell's 3-D edge: sunken (set) or raised (empty).
    void drawCell(int step, int track, bool sunken);

    // Windows-style 3-D edges on any painter.
    static void DrawEdge(QPainter& p, const QRect& r, bool sunken);

signals:
    void pressed(QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons);
    void moved(QPoint pos, Qt::MouseButtons buttons);
    void released(QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons);
    void filesDropped(const QStringList& paths, QPoint pos);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void dragEnterEvent(QDragEnterEvent*) override;
    void dropEvent(QDropEvent*) override;

private:
    int cw, ch;
    QImage back;
    QImage img;
};

} // namespace steploom
