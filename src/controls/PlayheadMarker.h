// A thin highlight laid over one step column of a grid while a pattern plays: a pale band with
// an edge on each side, drawn on top of the cells without taking their clicks and without
// moving or resizing anything beneath it. UI thread only.
#pragma once

#include <QWidget>

namespace steploom {

class PlayheadMarker : public QWidget {
    Q_OBJECT
public:
    explicit PlayheadMarker(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace steploom
