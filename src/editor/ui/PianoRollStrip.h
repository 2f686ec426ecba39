// The piano-roll keys (PicKeys): a persistent image of the key strip that reports left-button
// presses and releases. It takes the keyboard focus for the window's key commands.
// UI thread only.
#pragma once

#include <QImage>
#include <QWidget>

namespace steploom {

class PianoRollStrip : public QWidget {
    Q_OBJECT
public:
    explicit PianoRollStrip(QWidget* parent = nullptr);
    // The display scale's twips per pixel: the strip grows at 12, and presses are reported in
    // the design's pixels (15 twips) whatever the scale.
    void setTwipsPerPixel(int twips);
    void setImage(const QImage& image);
    const QImage& image() const { return img; }

signals:
    void pressed(QPoint pos);
    void released();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    QImage img;
    int twipsPerPixel = 15;
};

} // namespace steploom
