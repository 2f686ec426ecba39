/*
 * Draws and drives the custom push button. Mouse, focus and enable events update the hover, press
 * and grab flags and then call setLook, which stores the face's offset, gradient inversion, hover
 * caption and frame state and repaints. paintEvent draws the outer edge first. Inside the face it
 * then draws the fill, the gradient, the picture, the caption and the thin frame, all from those
 * stored values. The tooltip is made only when the delay timer fires while the control is hovered,
 * and it is deleted on exit, on press and on disable.
 */
#include "controls/GGCommand.h"

#include "controls/GGToolTip.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

#include <cmath>

namespace steploom {

GGCommand::GGCommand(const QString& text, QWidget* parent) : QWidget(parent), caption(text) {
    const QPalette pal = QApplication::palette();
    fromColor = pal.color(QPalette::Light);
    toColor = pal.color(QPalette::Mid);
    backColor = pal.color(QPalette::Button);
    foreColor = pal.color(QPalette::ButtonText);
    tipBack = pal.color(QPalette::ToolTipBase);
    tipFore = pal.color(QPalette::ToolTipText);
    // Mouse tracking makes move events arrive with no button held, which is how mouseMoveEvent
    // notices the pointer coming back after a grab.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    tipDelay.setSingleShot(true);
    tipDelay.setInterval(500);
    connect(&tipDelay, &QTimer::timeout, this, &GGCommand::showToolTip);
}

namespace {
// Width of the outer edge of each Border3DStyle: none, client edge (2), dialog-modal frame
// (3), static edge (1), client edge inside a dialog-modal frame (5).
constexpr int EdgeWidth[5] = {0, 2, 3, 1, 5};
} // namespace

// The face is inset by the edge width on every side. For example, style 4 on an 82 x 34 control
// gives 72 x 24 at (5, 5).
QRect GGCommand::faceRect() const {
    const int m = EdgeWidth[borderStyle];
    return rect().adjusted(m, m, -m, -m);
}

// Event positions are measured from the face's corner, so with style 1 a press at widget point (2,
// 2) is reported as (0, 0).
QPoint GGCommand::facePos(QPointF widgetPos) const {
    return widgetPos.toPoint() - faceRect().topLeft();
}

void GGCommand::setBorder3DStyle(int style) {
    // Clamping keeps the style a valid index into EdgeWidth.
    borderStyle = qBound(0, style, 4);
    update();
}

void GGCommand::setPictureOffset(int x, int y) {
    pictureOffsetXY = {x, y};
    update();
}

void GGCommand::setToolTipText(const QString& text) {
    tipText = text;
    if (tip) tip->setText(text);
}

QWidget* GGCommand::toolTipWindow() const {
    return tip.data();
}

void GGCommand::setDontReleaseCapture(bool on) {
    keepCapture = on;
    // Only turning the option off while grabbing has something to undo.
    if (on || !grabbing) return;
    // Letting go: the pointer may have left meanwhile.
    releaseMouse();
    grabbing = false;
    // The hover ends only if the pointer is now outside the face.
    if (!faceRect().contains(mapFromGlobal(QCursor::pos()))) exitHover();
}

void GGCommand::setValue(bool on) {
    if (on) emit Click();
}

void GGCommand::showToolTip() {
    // The timer can fire after the hover has ended, so hover is checked again here; an empty text
    // never makes a tooltip.
    if (!hover || tipText.isEmpty()) return;
    if (!tip) {
        GGToolTip::Look look{tipText, tipTitle, tipIcon, tipBalloon, tipBack, tipFore};
        tip = new GGToolTip(look, this);
    }
    const QRect global(mapToGlobal(QPoint(0, 0)), size());
    tip->placeUnder(global, QCursor::pos().x(), tipCentered);
    tip->show();
    tip->raise();
}

void GGCommand::destroyToolTip() {
    tipDelay.stop();
    // Deleting through the QPointer clears it, so the next showToolTip builds a new tooltip with
    // the current properties. When there is no tooltip, this deletes null and does nothing.
    delete tip.data();
}

void GGCommand::setCaption(const QString& text) {
    caption = text;
    update();
}
void GGCommand::setCaptionAlignment(int a) {
    captionAlignment = qBound(0, a, 8);
    update();
}
void GGCommand::setCaptionOffset(int x, int y) {
    captionOffset = {x, y};
    update();
}
void GGCommand::setPicture(const QPixmap& p, int alignment) {
    picture = p;
    pictureAlignment = qBound(0, alignment, 8);
    update();
}
void GGCommand::setUseGradientFill(bool on) {
    gradient = on;
    update();
}
void GGCommand::setGradientColors(const QColor& from, const QColor& to) {
    fromColor = from;
    toColor = to;
    update();
}
void GGCommand::setGradientOrientation(int o) {
    // Any non-zero value means left to right.
    orientation = o ? 1 : 0;
    update();
}
void GGCommand::setAlwaysShowBorder(bool on) {
    alwaysBorder = on;
    update();
}
void GGCommand::setBackColor(const QColor& c) {
    backColor = c;
    update();
}
void GGCommand::setForeColor(const QColor& c) {
    foreColor = c;
    update();
}

// alignment / 3 picks the column (left, centre, right) and alignment % 3 picks the row (top,
// middle, bottom). For example, alignment 4 with a 40 x 13 caption on a 72 x 24 face gives x = 16
// and y = 5.5, floored to (16, 5). The left and top margins are 1 pixel. The right margin is 1
// pixel for a picture and 2 for a caption.
QPoint GGCommand::alignedPosition(int alignment, QSize size, bool isPicture) const {
    const int W = faceRect().width(), H = faceRect().height();
    const int col = alignment / 3, row = alignment % 3;
    double x = 1, y = 1;
    if (col == 1)
        x = (W - size.width()) / 2.0;
    else if (col == 2)
        x = W - size.width() - (isPicture ? 1 : 2);
    if (row == 1)
        y = (H - size.height()) / 2.0;
    else if (row == 2)
        y = H - size.height() - 1;
    return {static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y))};
}

void GGCommand::paintEvent(QPaintEvent*) {
    QPainter p(this);
    drawOuterEdge(p);
    const QRect face = faceRect();
    // Clipping and translating make every later drawing use face coordinates, so nothing drawn
    // after this can cover the outer edge.
    p.setClipRect(face);
    p.translate(face.topLeft());
    const int W = face.width(), H = face.height();
    p.fillRect(QRect(0, 0, W, H), backColor);
    if (gradient) {
        QColor a = inverse ? toColor : fromColor;
        QColor b = inverse ? fromColor : toColor;
        const int n = orientation == 0 ? H : W;
        for (int i = 0; i <= n; ++i) {
            auto mix = [&](int x, int y) {
                return static_cast<int>(std::nearbyint(x + double(i) * (y - x) / qMax(1, n)));
            };
            p.setPen(
                QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue())));
            if (orientation == 0)
                p.drawLine(0, i, W, i);
            else
                p.drawLine(i, 0, i, H);
        }
    }
    // Both the picture and the caption move by offset, which is 1 while the button is pressed, so
    // the face looks pushed in.
    if (!picture.isNull())
        p.drawPixmap(alignedPosition(pictureAlignment, picture.size(), true) + pictureOffsetXY +
                         QPoint(offset, offset),
                     picture);
    QFont f = font();
    QColor textColor = foreColor;
    // The hover colour and bold weight apply only when the current look is the hover look and the
    // hover properties are on. The disabled colour below overrides both.
    if (hoverCaption && useHover) {
        textColor = hoverColor;
        f.setBold(boldOnHover);
    }
    if (!isEnabled()) textColor = palette().color(QPalette::Disabled, QPalette::ButtonText);
    p.setFont(f);
    const QFontMetrics fm(f);
    QString text = caption;
    // The '&' characters are removed before measuring, so the size used for alignment matches the
    // drawn text.
    text.remove(QLatin1Char('&'));
    const QSize ts(fm.horizontalAdvance(text), fm.height());
    const QPoint at =
        alignedPosition(captionAlignment, ts, false) + captionOffset + QPoint(offset, offset);
    p.setPen(textColor);
    p.drawText(QRect(at, ts), Qt::AlignLeft | Qt::AlignTop, text);

    // A frame set by setLook takes priority; otherwise alwaysBorder shows the raised frame. State
    // 1 is white at the top left with the shadow at the bottom right, and state 2 swaps them so
    // the frame looks sunken.
    const int state = frame != 0 ? frame : (alwaysBorder ? 1 : 0);
    if (state != 0) {
        const QColor shadow = QApplication::palette().color(QPalette::Mid);
        const QColor light = state == 1 ? QColor(Qt::white) : shadow;
        const QColor dark = state == 1 ? shadow : QColor(Qt::white);
        p.setPen(light);
        p.drawLine(0, 0, W - 1, 0);
        p.drawLine(0, 0, 0, H - 1);
        p.setPen(dark);
        p.drawLine(W - 1, 0, W - 1, H - 1);
        p.drawLine(0, H - 1, W - 1, H - 1);
    }
}

// Each ring is one pixel and the rings go inward, so the ring count equals EdgeWidth: style 4
// draws 3 + 2 = 5 rings.
void GGCommand::drawOuterEdge(QPainter& p) const {
    if (borderStyle == 0) return;
    const QPalette pal = QApplication::palette();
    const QColor light = Qt::white, face = pal.color(QPalette::Button),
                 shadow = pal.color(QPalette::Mid), dark = pal.color(QPalette::Shadow);
    // One ring: top and left in `tl`, bottom and right in `br`.
    auto ring = [&p](QRect r, const QColor& tl, const QColor& br) {
        p.setPen(tl);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(br);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
    };
    QRect r = rect();
    if (borderStyle == 2 || borderStyle == 4) { // dialog-modal frame: raised, three rings
        ring(r, face, dark);
        r.adjust(1, 1, -1, -1);
        ring(r, light, shadow);
        r.adjust(1, 1, -1, -1);
        ring(r, face, face);
        r.adjust(1, 1, -1, -1);
    }
    if (borderStyle == 1 || borderStyle == 4) { // client edge: sunken, two rings
        ring(r, shadow, light);
        r.adjust(1, 1, -1, -1);
        ring(r, dark, face);
    }
    if (borderStyle == 3) ring(r, shadow, light); // static edge: one sunken ring
}

void GGCommand::setLook(int o, bool inv, bool hoverLook, int frameState) {
    offset = o;
    inverse = inv;
    hoverCaption = hoverLook;
    frame = frameState;
    update();
}

void GGCommand::enterEvent(QEnterEvent*) {
    // A control that is already hovered (for example, kept by a grab) or disabled does nothing
    // here.
    if (hover || !isEnabled()) return;
    enterHover();
    setLook(0, false, true, 1);
}

void GGCommand::enterHover() {
    hover = true;
    if (!tipText.isEmpty()) tipDelay.start();
    emit MouseEnter();
}

void GGCommand::exitHover() {
    // The grab is released even when the control is not hovered, so no grab is left behind.
    if (grabbing) {
        releaseMouse();
        grabbing = false;
    }
    if (!hover) return;
    hover = false;
    pressedInside = false;
    emit MouseExit();
    destroyToolTip();
    setLook(0, false, false, 0);
}

void GGCommand::leaveEvent(QEvent*) {
    // While a button is held, a leave is ignored; the mouse moves and the release decide what
    // happens next.
    if (buttonDown) return;
    if (keepCapture && hover) {
        // Keep getting the pointer's moves outside, as the hovered control.
        grabMouse();
        grabbing = true;
        return;
    }
    exitHover();
}

void GGCommand::mouseMoveEvent(QMouseEvent* ev) {
    const QPoint pos = facePos(ev->position());
    // Inside is tested on the whole widget, while the reported positions are relative to the face.
    const bool inside = rect().contains(ev->position().toPoint());
    if (inside && grabbing) {
        releaseMouse(); // back inside: the normal enter and leave tracking takes over
        grabbing = false;
    }
    if (inside && !hover) {
        enterHover();
        // Coming back in with the button still down restores the pressed look.
        setLook(buttonDown ? 1 : 0, buttonDown && gradient && inverseOnPress, true,
                buttonDown ? 2 : 1);
    } else if (!inside && hover && !keepCapture) {
        exitHover();
    }
    emit MouseMove(ev->buttons(), ev->modifiers(), pos.x(), pos.y());
}

void GGCommand::mousePressEvent(QMouseEvent* ev) {
    buttonDown = true;
    // pressedInside is needed for a click. Dragging outside without keepCapture calls exitHover,
    // which clears it, so releasing after coming back in raises no Click.
    pressedInside = true;
    hover = true;
    destroyToolTip(); // a press ends the tooltip, as it does for any tooltip
    const QPoint pos = facePos(ev->position());
    emit MouseDown(ev->button(), ev->modifiers(), pos.x(), pos.y());
    if (ev->button() == Qt::LeftButton) setLook(1, gradient && inverseOnPress, true, 2);
}

void GGCommand::mouseReleaseEvent(QMouseEvent* ev) {
    buttonDown = false;
    const QPoint pos = facePos(ev->position());
    const bool inside = rect().contains(ev->position().toPoint());
    // A click needs a left-button press inside, a left-button release inside, and no hover exit in
    // between.
    const bool click = ev->button() == Qt::LeftButton && pressedInside && inside;
    pressedInside = false;
    if (ev->button() == Qt::LeftButton)
        setLook(0, false, inside || keepCapture, inside || keepCapture ? 1 : 0);
    // Click is raised before MouseUp.
    if (click) emit Click();
    emit MouseUp(ev->button(), ev->modifiers(), pos.x(), pos.y());
    if (!inside && !keepCapture) exitHover();
}

void GGCommand::mouseDoubleClickEvent(QMouseEvent* ev) {
    emit DblClick();
    // The double click event takes the place of the second press, so it is run again as a press;
    // the release that follows can then raise Click too.
    mousePressEvent(ev);
}

void GGCommand::focusOutEvent(QFocusEvent*) {
    setLook(0, false, false, hover ? 1 : 0);
}

void GGCommand::focusInEvent(QFocusEvent* ev) {
    // Keyboard focus flashes the raised frame and leaves the face as it was; a press keeps
    // its own look. No focus rectangle either way.
    if (ev->reason() == Qt::MouseFocusReason || hover) return;
    // The second call leaves the frame idle (0).
    setLook(0, false, false, 1);
    setLook(0, false, false, 0);
}

void GGCommand::hideEvent(QHideEvent*) {
    // Hiding ends the hover, which releases any grab and removes the tooltip.
    exitHover();
}

bool GGCommand::event(QEvent* ev) {
    // The control's own tooltip replaces the platform's.
    if (ev->type() == QEvent::ToolTip && !tipText.isEmpty()) return true;
    return QWidget::event(ev);
}

void GGCommand::changeEvent(QEvent* ev) {
    if (ev->type() == QEvent::EnabledChange) {
        // Disabling clears all pointer state, so the control starts idle when it is enabled again.
        if (!isEnabled()) {
            destroyToolTip();
            if (grabbing) releaseMouse();
            grabbing = false;
            hover = false;
            buttonDown = false;
            pressedInside = false;
            setLook(0, false, false, 0);
        }
        update();
    }
    QWidget::changeEvent(ev);
}

} // namespace steploom
