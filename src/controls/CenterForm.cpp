#include "controls/CenterForm.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace steploom {

void CenterForm(QWidget& window) {
    const QScreen* screen = window.screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->geometry();
    // The whole window counts, frame included once it has one; before the first show the
    // frame is not known yet and the widget's own size stands for it.
    const QSize size = window.frameGeometry().size();
    // Integer division, truncating toward zero, of the free room (negative when the window is
    // larger than the screen).
    const int left = (area.width() - size.width()) / 2;
    const int top = (area.height() - size.height()) / 3;
    window.move(area.x() + left, area.y() + top);
}

} // namespace steploom
