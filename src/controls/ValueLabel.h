// A value label of the main window: black with cyan text and a single border. It reports
// clicks, double clicks, left-button drags (offset from its left edge, with the west-east
// sizing pointer while dragging), wheel steps and dropped files. UI thread only.
#pragma once

#include <QLabel>
#include <QStringList>

namespace steploom {

class ValueLabel : public QLabel {
    Q_OBJECT
public:
    explicit ValueLabel(const QString& text = QString(), QWidget* parent = nullptr);
    void setAcceptFiles(bool on) { setAcceptDrops(on); }

signals:
    void clicked();
    void released(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void doubleClicked();
    void dragged(int xPixels);
    void wheeled(int steps);
    void filesDropped(const QStringList& paths);

protected:
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void dragEnterEvent(QDragEnterEvent*) override;
    void dropEvent(QDropEvent*) override;

private:
    bool pressed = false;
    bool dragging = false;
    QPoint pressPos;
};

} // namespace steploom
