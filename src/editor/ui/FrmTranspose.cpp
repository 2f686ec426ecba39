/*
 * Runs the transpose dialog, whose scroll bar, Page Up / Page Down shortcuts and label all carry
 * one semitone value, beside four scope options. runModal resets the controls, shows the dialog
 * modally and returns Tag, which OK fills from the label's number and which Cancel, Esc or the
 * close box empty. The bar stores the negated value, so semitones() and setSemitones() do the
 * conversion.
 */
#include "editor/ui/FrmTranspose.h"
#include "controls/ControlNames.h"

#include "controls/CenterForm.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShortcut>

namespace steploom {

// scale is read once here, and every position and the fixed size pass through scale.px, so the
// whole layout grows with the display scale.
FrmTranspose::FrmTranspose(QWidget* parent) : QDialog(parent), scale(DisplayScale::Current()) {
    setWindowTitle(QStringLiteral("Transpose"));
    setFont(scale.font());
    // Fixed positions on the dialog's design size: the four scopes across the top, the
    // semitone bar, its value and the two buttons in a row below.
    auto at = [this](QWidget* w, int x, int y, int width, int height) {
        w->setGeometry(scale.px(x), scale.px(y), scale.px(width), scale.px(height));
    };
    for (int i = 0; i < 4; ++i) {
        Opt[i] = new QRadioButton(
            QString::fromLatin1(Transpose::OptionCaption(static_cast<TransposeScope>(i))), this);
        at(Opt[i], 8, 4 + 18 * i, 167, 18);
    }

    // The bar holds minus the semitones: its top arrow lowers the bar's value, so it raises
    // the semitones, as the dialog's arrows do.
    VsbSemi = new QScrollBar(Qt::Vertical, this);
    // Negated range: for +5 semitones the bar holds -5, and its top arrow takes it to -6, which
    // semitones() reads as 6.
    VsbSemi->setRange(-Transpose::SemitonesMax, -Transpose::SemitonesMin);
    VsbSemi->setSingleStep(1);
    VsbSemi->setPageStep(1);
    at(VsbSemi, 8, 81, 17, 38);
    LblSemi = new QLabel(QStringLiteral("0"), this);
    LblSemi->setAlignment(Qt::AlignCenter);
    LblSemi->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    at(LblSemi, 27, 90, 30, 22);

    CmdOk = new QPushButton(QStringLiteral("&OK"), this);
    CmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    CmdOk->setDefault(true);
    at(CmdOk, 63, 89, 54, 24);
    at(CmdCancel, 121, 89, 54, 24);

    // okClicked reads the label, not the bar, so this connection keeps the result equal to the
    // bar.
    connect(VsbSemi, &QScrollBar::valueChanged, this,
            [this] { LblSemi->setText(QString::number(semitones())); });
    connect(CmdOk, &QPushButton::clicked, this, &FrmTranspose::okClicked);
    connect(CmdCancel, &QPushButton::clicked, this, &FrmTranspose::cancelClicked);
    // The dialog sees Page Up / Page Down before its controls do.
    auto* up = new QShortcut(QKeySequence(Qt::Key_PageUp), this);
    auto* down = new QShortcut(QKeySequence(Qt::Key_PageDown), this);
    // setSemitones refuses steps past the limits, so Page Up at the top of the range does nothing.
    connect(up, &QShortcut::activated, this, [this] { setSemitones(semitones() + 1); });
    connect(down, &QShortcut::activated, this, [this] { setSemitones(semitones() - 1); });
    reset();
    nameControls();
}

void FrmTranspose::nameControls() {
    setControlNames({
        {VsbSemi, "VsbSemi"},
        {LblSemi, "LblSemi"},
        {CmdOk, "CmdOk"},
        {CmdCancel, "CmdCancel"},
    });
    for (std::size_t i = 0; i < Opt.size(); ++i)
        Opt[i]->setObjectName(QStringLiteral("Opt(%1)").arg(i));
}

void FrmTranspose::reset() {
    VsbSemi->setValue(0);
    LblSemi->setText(QStringLiteral("0"));
    Opt[0]->setChecked(true);
    Tag.clear();
    // Size and centring are set on every reset, so each runModal opens centred at the current
    // scale's size.
    setFixedSize(scale.px(DesignWidth), scale.px(DesignHeight));
    CenterForm(*this);
}

QString FrmTranspose::runModal() {
    reset();
    exec();
    return Tag;
}

int FrmTranspose::semitones() const {
    return -VsbSemi->value();
}

void FrmTranspose::setSemitones(int value) {
    if (value < Transpose::SemitonesMin || value > Transpose::SemitonesMax) return;
    VsbSemi->setValue(-value);
}

TransposeScope FrmTranspose::scope() const {
    // Only the first three options are tested; when none of them is checked the scope is
    // AllTracksAndPatterns.
    for (int i = 0; i < 3; ++i)
        if (Opt[i]->isChecked()) return static_cast<TransposeScope>(i);
    return TransposeScope::AllTracksAndPatterns;
}

void FrmTranspose::reject() {
    // Going through cancelClicked empties Tag for Esc and the close box too; it calls the base
    // reject, so there is no loop back here.
    cancelClicked();
}

void FrmTranspose::okClicked() {
    Tag = QString::fromStdString(Transpose::ResultTag(LblSemi->text().toInt(), true));
    QDialog::accept();
}

void FrmTranspose::cancelClicked() {
    Tag.clear();
    QDialog::reject();
}

} // namespace steploom
