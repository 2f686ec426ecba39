// A toolbar button (btnTool): a flat button with a drawn symbol, raised while the pointer is
// over it. It reacts on release and reports the button and modifiers. UI thread only.
#pragma once

#include <QAbstractButton>

namespace steploom {

class ToolButton : public QAbstractButton {
    Q_OBJECT
public:
    ToolButton(int index, QWidget* parent = nullptr);
    int index() const { return idx; }

signals:
    void toolReleased(int index, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void drawSymbol(QPainter& p, const QRect& r);
    int idx;
    bool hover = false;
    bool down = false;
};

} // namespace steploom
