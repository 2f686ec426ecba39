/*
 * Paints a grid cell as cyan on black, or black on cyan with the cursor look, and turns a press
 * with any button into pressed carrying the cell's index.
 */
#include "controls/NoteLabel.h"

#include <QMouseEvent>

namespace steploom {

NoteLabel::NoteLabel(int index, QWidget* parent) : QLabel(parent), idx(index) {
    setAutoFillBackground(true);
    setAlignment(Qt::AlignCenter);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setCursorLook(false);
}

void NoteLabel::setCursorLook(bool cursor) {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, cursor ? QColor(0, 255, 255) : QColor(0, 0, 0));
    pal.setColor(QPalette::WindowText, cursor ? QColor(0, 0, 0) : QColor(0, 255, 255));
    setPalette(pal);
}

void NoteLabel::mousePressEvent(QMouseEvent* ev) {
    ev->accept();
    emit pressed(idx);
}

} // namespace steploom
