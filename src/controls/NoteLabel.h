// One cell of the synth note grid (LblNote): shows the note name of a step and reports a mouse
// press with any button. UI thread only.
#pragma once

#include <QLabel>

namespace steploom {

class NoteLabel : public QLabel {
    Q_OBJECT
public:
    NoteLabel(int index, QWidget* parent = nullptr);
    int index() const { return idx; }
    void setCursorLook(bool cursor);

signals:
    void pressed(int index);

protected:
    void mousePressEvent(QMouseEvent*) override;

private:
    int idx;
};

} // namespace steploom
