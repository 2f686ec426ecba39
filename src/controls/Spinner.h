// A small vertical spinner (the window's "scroll bars"): an up arrow that increases the value
// and a down arrow that decreases it by the small change, with auto-repeat while held, and the
// mouse wheel. setValue refuses a value outside the range and keeps the old one, as the
// window's rules expect. UI thread only.
#pragma once

#include <QTimer>
#include <QWidget>

namespace steploom {

class Spinner : public QWidget {
    Q_OBJECT
public:
    Spinner(int minimum, int maximum, int value, QWidget* parent = nullptr);

    int value() const { return current; }
    int minimum() const { return lo; }
    int maximum() const { return hi; }
    void setSmallChange(int step) { smallChange = step; }
    // User value: false (refused) outside the range; emits valueChanged when it changes.
    bool setValue(int v);
    // Shows a value the core reports, without emitting.
    void showValue(int v);

    // Presses the up or down arrow once (what a click does).
    void stepUp() { setValue(current + smallChange); }
    void stepDown() { setValue(current - smallChange); }

signals:
    void valueChanged(int value);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;

private:
    int lo, hi, current;
    int smallChange = 1;
    int pressedArrow = 0; // 1 up, -1 down
    QTimer repeat;
};

} // namespace steploom
