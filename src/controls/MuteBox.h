// A track's mute box (ChkKitMute, ChkSynthMute, ChkWaveMute): a small red check box. A left
// click toggles it; a right-button release reports the modifiers for the track commands.
// UI thread only.
#pragma once

#include <QAbstractButton>

namespace steploom {

class MuteBox : public QAbstractButton {
    Q_OBJECT
public:
    explicit MuteBox(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {13, 13}; }

signals:
    void rightReleased(Qt::KeyboardModifiers modifiers);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
};

} // namespace steploom
