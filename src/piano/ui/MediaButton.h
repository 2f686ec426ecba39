// A small push button of the piano window's media row showing a drawn symbol in place of the
// Marlett glyphs and pictures: play triangle, stop square, record dot, clear cross, open
// folder, save disk. UI thread only.
#pragma once

#include <QPushButton>

namespace steploom {

class MediaButton : public QPushButton {
    Q_OBJECT
public:
    enum class Symbol { Play, Stop, Record, Clear, Open, Save };

    MediaButton(Symbol symbol, QWidget* parent = nullptr);
    Symbol symbol() const { return sym; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Symbol sym;
};

} // namespace steploom
