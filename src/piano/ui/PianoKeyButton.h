// One key button of the piano window: a flat face in its colour (white, black, grey or the lit
// blue), a thin raised edge, and its caption at the bottom of the face. The label row under the
// keys uses the same button, disabled, with the letter of the white key above it. `Tag` holds
// the caption that "Show Keys" swaps in and out. Mouse events go to the window through its
// event filter. UI thread only.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace steploom {

class PianoKeyButton : public QWidget {
    Q_OBJECT
public:
    explicit PianoKeyButton(QWidget* parent = nullptr);

    void setFaceColor(const QColor& c);
    QColor faceColor() const { return face; }
    void setCaption(const QString& text);
    QString caption() const { return text; }
    QString Tag;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor face = Qt::white;
    QString text;
};

} // namespace steploom
