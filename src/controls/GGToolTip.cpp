/*
 * Sizes and paints a frameless tooltip window from a Look. relayout measures the wrapped text plus
 * an optional bold title line with icon and resizes the window; bodyRect leaves the stem strip at
 * the top for a balloon; paintEvent lays out the same title line and text inside the body. setText
 * relayouts before repainting so the size fits the new text, and placeUnder relies on the width
 * that relayout set.
 */
#include "controls/GGToolTip.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace steploom {

namespace {
constexpr int IconSize = 16;

// Look::icon values 1, 2 and 3 pick the style's information, warning and critical pixmaps; any
// other value gives a null icon, which paints nothing.
QIcon standardIcon(int icon) {
    const QStyle::StandardPixmap kinds[3] = {QStyle::SP_MessageBoxInformation,
                                             QStyle::SP_MessageBoxWarning,
                                             QStyle::SP_MessageBoxCritical};
    if (icon < 1 || icon > 3) return {};
    return QApplication::style()->standardIcon(kinds[icon - 1]);
}
} // namespace

GGToolTip::GGToolTip(const Look& look, QWidget* owner)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), lk(look) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground, lk.balloon);
    setFont(owner ? owner->font() : QApplication::font());
    relayout();
}

void GGToolTip::setText(const QString& text) {
    lk.text = text;
    relayout();
    update();
}

void GGToolTip::relayout() {
    const QFontMetrics fm(font());
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics bm(bold);
    // The text is measured wrapped in a 400-pixel-wide box, so a longer line breaks there; the
    // 2000 height only bounds the measurement.
    int w = fm.boundingRect(QRect(0, 0, 400, 2000), Qt::TextWordWrap, lk.text).width();
    int h = fm.boundingRect(QRect(0, 0, 400, 2000), Qt::TextWordWrap, lk.text).height();
    // A title line shows when a title or an icon is given.
    if (!lk.title.isEmpty() || lk.icon != 0) {
        const int iconW = lk.icon ? IconSize + 4 : 0;
        w = std::max(w, iconW + bm.horizontalAdvance(lk.title));
        h += std::max(IconSize, bm.height()) + 3;
    }
    // Example: 100 x 30 of text with Margin 5 gives 112 x 42, or 112 x 52 with the 10-pixel
    // balloon stem; the extra 2 matches the one-pixel inset paintEvent adds around the text area.
    resize(w + 2 * Margin + 2, h + 2 * Margin + 2 + (lk.balloon ? Stem : 0));
}

QRect GGToolTip::bodyRect() const {
    return rect().adjusted(0, lk.balloon ? Stem : 0, -1, -1);
}

void GGToolTip::placeUnder(const QRect& below, int pointerX, bool centred) {
    // A balloon is shifted left by 12 so that its stem, drawn 12 pixels from the left edge, lands
    // on the pointer's x.
    const int x = centred ? below.center().x() - width() / 2 : pointerX - (lk.balloon ? 12 : 0);
    move(x, below.bottom() + 2);
}

void GGToolTip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect body = bodyRect();
    p.setPen(lk.fore);
    p.setBrush(lk.back);
    if (lk.balloon) {
        p.setRenderHint(QPainter::Antialiasing);
        // The stem points up at the control: centred for a centred tooltip (placeUnder puts
        // the window's middle there), near the left edge otherwise.
        QPainterPath path;
        path.addRoundedRect(QRectF(body).adjusted(0.5, 0.5, 0, 0), 6, 6);
        // The stem tip is 12 pixels from the left, or at the middle when the window is narrower
        // than 24.
        const qreal sx = std::min<qreal>(width() / 2.0, 12);
        QPainterPath stem;
        stem.moveTo(sx - 6, body.top() + 1);
        stem.lineTo(sx, 0.5);
        stem.lineTo(sx + 6, body.top() + 1);
        stem.closeSubpath();
        p.drawPath(path.united(stem));
        p.setRenderHint(QPainter::Antialiasing, false);
    } else {
        p.fillRect(body, lk.back);
        p.drawRect(body);
    }
    QRect area = body.adjusted(Margin + 1, Margin + 1, -Margin, -Margin);
    if (!lk.title.isEmpty() || lk.icon != 0) {
        QFont bold = font();
        bold.setBold(true);
        const QFontMetrics bm(bold);
        const int lineH = std::max(IconSize, bm.height());
        int x = area.left();
        if (lk.icon) {
            standardIcon(lk.icon).paint(&p, QRect(x, area.top(), IconSize, IconSize));
            x += IconSize + 4;
        }
        p.setFont(bold);
        p.drawText(QRect(x, area.top(), area.right() - x + 1, lineH),
                   Qt::AlignLeft | Qt::AlignVCenter, lk.title);
        p.setFont(font());
        // The body text starts below the title line and a 3-pixel gap, the same height relayout
        // added.
        area.setTop(area.top() + lineH + 3);
    }
    p.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, lk.text);
}

} // namespace steploom
