#include "controls/GGCommand.h"

#include <QApplication>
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
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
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

QPoint GGCommand::alignedPosition(int alignment, QSize size, bool isPicture) const {
    const int W = width(), H = height();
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
    const int W = width(), H = height();
    p.fillRect(rect(), backColor);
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
    if (!picture.isNull())
        p.drawPixmap(alignedPosition(pictureAlignment, picture.size(), true) +
                         QPoint(offset, offset),
                     picture);
    QFont f = font();
    QColor textColor = foreColor;
    if (hoverCaption && useHover) {
        textColor = hoverColor;
        f.setBold(boldOnHover);
    }
    if (!isEnabled()) textColor = palette().color(QPalette::Disabled, QPalette::ButtonText);
    p.setFont(f);
    const QFontMetrics fm(f);
    QString text = caption;
    text.remove(QLatin1Char('&'));
    const QSize ts(fm.horizontalAdvance(text), fm.height());
    const QPoint at =
        alignedPosition(captionAlignment, ts, false) + captionOffset + QPoint(offset, offset);
    p.setPen(textColor);
    p.drawText(QRect(at, ts), Qt::AlignLeft | Qt::AlignTop, text);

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
    if (hasFocus()) {
        p.setPen(QPen(QColor(0, 0, 0, 90), 1, Qt::DotLine));
        p.drawRect(rect().adjusted(3, 3, -4, -4));
    }
}

void GGCommand::setLook(int o, bool inv, bool hoverLook, int frameState) {
    offset = o;
    inverse = inv;
    hoverCaption = hoverLook;
    frame = frameState;
    update();
}

void GGCommand::enterEvent(QEnterEvent*) {
    if (hover || !isEnabled()) return;
    hover = true;
    emit MouseEnter();
    setLook(0, false, true, 1);
}

void GGCommand::exitHover() {
    if (!hover) return;
    hover = false;
    pressedInside = false;
    emit MouseExit();
    setLook(0, false, false, 0);
}

void GGCommand::leaveEvent(QEvent*) {
    if (!buttonDown) exitHover();
}

void GGCommand::mouseMoveEvent(QMouseEvent* ev) {
    const QPoint pos = ev->position().toPoint();
    const bool inside = rect().contains(pos);
    if (inside && !hover) {
        hover = true;
        emit MouseEnter();
        setLook(buttonDown ? 1 : 0, buttonDown && gradient && inverseOnPress, true,
                buttonDown ? 2 : 1);
    } else if (!inside && hover) {
        exitHover();
    }
    emit MouseMove(ev->buttons(), ev->modifiers(), pos.x(), pos.y());
}

void GGCommand::mousePressEvent(QMouseEvent* ev) {
    buttonDown = true;
    pressedInside = true;
    hover = true;
    const QPoint pos = ev->position().toPoint();
    emit MouseDown(ev->button(), ev->modifiers(), pos.x(), pos.y());
    if (ev->button() == Qt::LeftButton) setLook(1, gradient && inverseOnPress, true, 2);
}

void GGCommand::mouseReleaseEvent(QMouseEvent* ev) {
    buttonDown = false;
    const QPoint pos = ev->position().toPoint();
    const bool click = ev->button() == Qt::LeftButton && pressedInside && rect().contains(pos);
    pressedInside = false;
    if (ev->button() == Qt::LeftButton)
        setLook(0, false, rect().contains(pos), rect().contains(pos) ? 1 : 0);
    if (click) emit Click();
    emit MouseUp(ev->button(), ev->modifiers(), pos.x(), pos.y());
    if (!rect().contains(pos)) exitHover();
}

void GGCommand::mouseDoubleClickEvent(QMouseEvent* ev) {
    emit DblClick();
    mousePressEvent(ev);
}

void GGCommand::focusOutEvent(QFocusEvent*) {
    setLook(0, false, false, hover ? 1 : 0);
}

void GGCommand::changeEvent(QEvent* ev) {
    if (ev->type() == QEvent::EnabledChange) {
        if (!isEnabled()) {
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
