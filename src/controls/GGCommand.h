// The program's own push button: a colour-gradient face, a caption and an optional picture at
// one of nine positions, a thin 3-D frame that shows hover and press, a hover caption colour
// and weight, an outer 3-D edge, and a rectangular or balloon tooltip with a title, an icon and
// its own colours. It raises click and mouse events like a standard button; positions in its
// events are inside the outer edge. It draws no focus rectangle: a click leaves the face as the
// pointer left it. UI thread only.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QPainter;

namespace steploom {

class GGToolTip;

class GGCommand : public QWidget {
    Q_OBJECT
public:
    explicit GGCommand(const QString& caption = QString(), QWidget* parent = nullptr);

    QString Caption() const { return caption; }
    void setCaption(const QString& text);
    void setCaptionAlignment(int alignment); // 0..8, 4 = centred
    void setCaptionOffset(int x, int y);
    void setPicture(const QPixmap& picture, int alignment = 1);
    void setPictureOffset(int x, int y); // PictureXOffset, PictureYOffset
    QPoint pictureOffset() const { return pictureOffsetXY; }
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

    // Outer window edge: 0 none, 1 sunken client edge, 2 dialog-modal frame, 3 static edge,
    // 4 client edge inside a dialog-modal frame. The face lies inside it.
    void setBorder3DStyle(int style);
    int border3DStyle() const { return borderStyle; }
    // The face: the control without its outer edge.
    QRect faceRect() const;

    // Tooltip. No tooltip while the text is empty; the other properties only take effect
    // when the tooltip is made (on the next entry of the pointer), except the text, which
    // also updates a tooltip that is showing.
    enum ToolTipIconKind { NoIcon = 0, InfoIcon = 1, WarningIcon = 2, ErrorIcon = 3 };
    void setToolTipText(const QString& text);
    QString toolTipText() const { return tipText; }
    void setToolTipTitle(const QString& title) { tipTitle = title; }
    QString toolTipTitle() const { return tipTitle; }
    void setToolTipIcon(int icon) { tipIcon = icon; }
    int toolTipIcon() const { return tipIcon; }
    void setToolTipStyle(int style) { tipBalloon = style == 1; } // 1: balloon
    int toolTipStyle() const { return tipBalloon ? 1 : 0; }
    void setToolTipBackColor(const QColor& c) { tipBack = c; }
    QColor toolTipBackColor() const { return tipBack; }
    void setToolTipForeColor(const QColor& c) { tipFore = c; }
    QColor toolTipForeColor() const { return tipFore; }
    void setToolTipCentered(bool on) { tipCentered = on; }
    bool toolTipCentered() const { return tipCentered; }
    // The tooltip window while the pointer is over the control (shown after the usual
    // delay), otherwise null.
    QWidget* toolTipWindow() const;

    // Keep the pointer when it leaves: the control stays hovered and keeps getting moves
    // until this is turned off again.
    void setDontReleaseCapture(bool on);
    bool dontReleaseCapture() const { return keepCapture; }

    // Write-only in effect: true raises Click, false does nothing.
    void setValue(bool on);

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
    void focusInEvent(QFocusEvent*) override;
    void hideEvent(QHideEvent*) override;
    bool event(QEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void changeEvent(QEvent*) override;

private:
    void setLook(int offset, bool inverse, bool hoverCaption, int frameState);
    void exitHover();
    void enterHover();
    void showToolTip();
    void destroyToolTip();
    QPoint facePos(QPointF widgetPos) const;
    void drawOuterEdge(QPainter& p) const;
    QPoint alignedPosition(int alignment, QSize size, bool picture) const;

    QString caption;
    int captionAlignment = 4;
    QPoint captionOffset;
    QPixmap picture;
    int pictureAlignment = 1;
    QPoint pictureOffsetXY;
    int borderStyle = 0;
    QString tipText, tipTitle;
    int tipIcon = 0;
    bool tipBalloon = false;
    QColor tipBack, tipFore;
    bool tipCentered = false;
    bool keepCapture = false;
    bool grabbing = false;
    QPointer<GGToolTip> tip;
    QTimer tipDelay;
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
