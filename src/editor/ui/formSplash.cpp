/*
 * Shows a borderless, fixed-width modal dialog that paints its own background, a row of step
 * cells, the caption and subtitle, and works in two modes set by the `about` flag. In splash mode,
 * showEvent arms a single-shot timer, and the timer, a click or a key all accept the dialog.
 * Calling Initialize before showing switches to about mode. That mode stops the timer, shows the
 * credits, the optional sound-status line and OK, and lays them out by measured text height,
 * growing the dialog when needed.
 */
#include "editor/ui/formSplash.h"
#include "controls/ControlNames.h"

#include "audio/SoundStatus.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace steploom {

namespace {
constexpr int Width = 420, Height = 230;
}

// The three controls start hidden at default places; Initialize shows them and recomputes their
// geometry.
formSplash::formSplash(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setModal(true);
    setFixedSize(Width, Height);
    setWindowTitle(QString::fromLatin1(Caption));

    lblCredits = new QLabel(QStringLiteral("Step sequencer, drum machine and keyboard piano.\n"
                                           "Built with Qt, FluidSynth, RtAudio, RtMidi, mpg123 "
                                           "and zlib."),
                            this);
    lblCredits->setWordWrap(true);
    lblCredits->setAlignment(Qt::AlignCenter);
    lblCredits->setGeometry(10, 140, Width - 20, 40);
    lblCredits->setStyleSheet(QStringLiteral("color:#e8eef8"));
    lblCredits->hide();
    lblSound = new QLabel(this);
    lblSound->setAlignment(Qt::AlignCenter);
    lblSound->setWordWrap(true);
    lblSound->setGeometry(10, 180, Width - 20, 16);
    lblSound->setStyleSheet(QStringLiteral("color:#b8c8e0; font-size:10px"));
    lblSound->hide();
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setGeometry((Width - 80) / 2, Height - 42, 80, 26);
    cmdOK->setDefault(true);
    cmdOK->hide();
    // OK, the timer and the splash-mode click or key all end in accept(), so exec() returns
    // Accepted whichever closes it.
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);

    // The countdown is armed only in showEvent, so creating the dialog does not start it.
    tmrClose.setSingleShot(true);
    tmrClose.setInterval(CloseMilliseconds);
    connect(&tmrClose, &QTimer::timeout, this, &QDialog::accept);
    // Runs after all three controls exist, because it reads their pointers.
    nameControls();
}

void formSplash::nameControls() {
    setControlNames({
        {lblCredits, "lblCredits"},
        {lblSound, "lblSound"},
        {cmdOK, "cmdOK"},
    });
}

void formSplash::Initialize() {
    about = true;
    // Stops a countdown an earlier show may have started, so the about box stays open.
    tmrClose.stop();
    lblCredits->show();
    // Without a sound status the label stays hidden and the layout below skips it.
    if (HasSoundStatus()) {
        lblSound->setText(QString::fromStdString(FormatSoundStatus(CurrentSoundStatus())));
        lblSound->show();
    }
    cmdOK->show();
    // The lines take the height their text needs at the font in use, one below the other,
    // and OK comes below them; the box grows when they need more than its usual height.
    const int lineWidth = Width - 20;
    int y = lblCredits->y();
    const auto place = [&](QLabel* label) {
        // The wrapped height at 400 px; taking the larger with the size hint keeps at least one
        // line's height.
        const int h = std::max(label->heightForWidth(lineWidth), label->sizeHint().height());
        label->setGeometry(10, y, lineWidth, h);
        y += h + 4;
    };
    place(lblCredits);
    // Uses isVisibleTo rather than isVisible, since the dialog itself may not be shown yet.
    if (lblSound->isVisibleTo(this)) place(lblSound);
    const int buttonHeight = std::max(26, cmdOK->sizeHint().height());
    const int buttonWidth = std::max(80, cmdOK->sizeHint().width());
    // Example: credits 32 px and sound 16 px give y = 140+36+20 = 196, so bottom = max(230,
    // 196+6+26+16) = 244.
    const int bottom = std::max(Height, y + 6 + buttonHeight + 16);
    // Centred, 16 px above the bottom edge, widened or heightened if the font's hint needs more
    // than 80×26.
    cmdOK->setGeometry((Width - buttonWidth) / 2, bottom - 16 - buttonHeight, buttonWidth,
                       buttonHeight);
    // Only the height grows; the width stays fixed.
    setFixedSize(Width, bottom);
}

void formSplash::showEvent(QShowEvent* event) {
    // Centres on the parent's screen, or on the primary screen without a parent; with no screen
    // the position is left alone.
    if (const QScreen* screen =
            parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    // Each show restarts the full countdown, except in about mode.
    if (!about) tmrClose.start();
    QDialog::showEvent(event);
}

void formSplash::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient back(0, 0, 0, height());
    back.setColorAt(0.0, QColor(40, 62, 104));
    back.setColorAt(1.0, QColor(12, 20, 38));
    p.fillRect(rect(), back);

    // A row of step cells, lit on the beats, under the caption.
    const int cell = 18, gap = 4, cols = 16;
    // 16 cells span 16×22−4 = 348 px, so left = (420−348)/2 = 36.
    const int left = (width() - cols * (cell + gap) + gap) / 2;
    for (int c = 0; c < cols; ++c) {
        const QRect r(left + c * (cell + gap), 104, cell, cell);
        p.setPen(QColor(90, 120, 170));
        // Every fourth cell (columns 0, 4, 8, 12) is lit green.
        p.setBrush(c % 4 == 0 ? QColor(120, 220, 120) : QColor(52, 78, 124));
        p.drawRoundedRect(r, 3, 3);
    }

    p.setPen(Qt::white);
    QFont caption = font();
    caption.setPixelSize(26);
    caption.setBold(true);
    p.setFont(caption);
    p.drawText(QRect(0, 24, width(), 40), Qt::AlignCenter, QString::fromLatin1(Caption));
    QFont sub = font();
    sub.setPixelSize(14);
    sub.setItalic(true);
    p.setFont(sub);
    p.setPen(QColor(200, 215, 240));
    p.drawText(QRect(0, 66, width(), 24), Qt::AlignCenter, QString::fromLatin1(Subtitle));
    p.setPen(QColor(90, 120, 170));
    p.setBrush(Qt::NoBrush);
    // Shrunk by one pixel so the right and bottom edges of the border fall inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void formSplash::mousePressEvent(QMouseEvent* event) {
    // In about mode, clicks and keys reach QDialog, so only OK, Enter on the default button or
    // Escape closes it.
    if (!about) {
        accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

void formSplash::keyPressEvent(QKeyEvent* event) {
    if (!about) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace steploom
