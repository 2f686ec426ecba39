// The program's own push button: a colour-gradient face, a caption and an optional picture at
// one of nine positions, a thin 3-D frame that shows hover and press, a hover caption colour
// and weight, and a tooltip. It raises click and mouse events like a standard button.
// UI thread only.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

namespace steploom {

class GGCommand : public QWidget {
    Q_OBJECT
public:
    explicit GGCommand(const QString& caption = QString(), QWidget* parent = nullptr);

    QString Caption() const { return caption; }
    void setCaption(const QString& text);
    void setCaptionAlignment(int alignment); // 0..8, 4 = centred
    void setCaptionOffset(int x, int y);
    void setPicture(const QPixmap& picture, int alignment = 1);
    void setUseGradientFill(bool on);
    void setGradientColors(const QColor& from, const QColor& to);
    void setGradientOrientation(int orientation); // 0 top to bottom, 1 left to right
    void setGradientInverseOnPress(bool on) { inverseOnPress = on; }
    void setUseHoverProperties(bool on) { useHover = on; }
    void setFontBoldOnHover(bool on) { boldOnHover = on; }
    void setFontColorOnHover(const QColor& c) { hoverColor = c; }
    void setAlwaysShowBorder(bool on);
    void setBackColor(const QColor& c);
    void setForeColor(const QColor& c);

    bool hovering() const { return hover; }
    int frameState() const { return frame; } // 0 idle, 1 raised, 2 sunken

    QSize sizeHint() const override { return {82, 34}; }

signals:
    void Click();
    void DblClick();
    void MouseEnter();
    void MouseExit();
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, int x, int y);
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void changeEvent(QEvent*) override;

private:
    void setLook(int offset, bool inverse, bool hoverCaption, int frameState);
    void exitHover();
    QPoint alignedPosition(int alignment, QSize size, bool picture) const;

    QString caption;
    int captionAlignment = 4;
    QPoint captionOffset;
    QPixmap picture;
    int pictureAlignment = 1;
    bool gradient = true;
    QColor fromColor;
    QColor toColor;
    int orientation = 0;
    bool inverseOnPress = true;
    bool useHover = true;
    bool boldOnHover = false;
    QColor hoverColor{0, 0, 255};
    bool alwaysBorder = false;
    QColor backColor;
    QColor foreColor;

    bool hover = false;
    bool pressedInside = false;
    bool buttonDown = false;
    int frame = 0;
    int offset = 0;
    bool inverse = false;
    bool hoverCaption = false;
};

} // namespace steploom
