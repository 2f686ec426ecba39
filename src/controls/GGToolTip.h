// The tooltip window of a GGCommand: the text under an optional title with a standard icon,
// in its own text and background colours, drawn as a rectangle or as a balloon whose stem
// points up at the control. It never takes the focus. UI thread only.
#pragma once

#include <QColor>
#include <QWidget>

namespace steploom {

class GGToolTip : public QWidget {
    Q_OBJECT
public:
    struct Look {
        QString text;
        QString title;
        int icon = 0; // 0 none, 1 information, 2 warning, 3 error
        bool balloon = false;
        QColor back;
        QColor fore;
    };
    GGToolTip(const Look& look, QWidget* owner);

    const Look& look() const { return lk; }
    void setText(const QString& text);
    // Places the window under `below` (global rectangle of the control): centred on it, or
    // with its left edge (the balloon's stem) at the pointer's x.
    void placeUnder(const QRect& below, int pointerX, bool centred);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void relayout();
    QRect bodyRect() const;

    Look lk;
    static constexpr int Stem = 10;  // balloon stem height
    static constexpr int Margin = 5; // text margin inside the body
};

} // namespace steploom
