#include "editor/ui/FrmTranspose.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

namespace steploom {

FrmTranspose::FrmTranspose(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Transpose"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 6);

    // The bar holds minus the semitones: its top arrow lowers the bar's value, so it raises
    // the semitones, as the dialog's arrows do.
    VsbSemi = new QScrollBar(Qt::Vertical, this);
    VsbSemi->setRange(-Transpose::SemitonesMax, -Transpose::SemitonesMin);
    VsbSemi->setSingleStep(1);
    VsbSemi->setPageStep(1);
    LblSemi = new QLabel(QStringLiteral("0"), this);
    LblSemi->setAlignment(Qt::AlignCenter);
    LblSemi->setMinimumWidth(24);
    grid->addWidget(VsbSemi, 0, 0, 4, 1);
    grid->addWidget(LblSemi, 0, 1, 4, 1);

    for (int i = 0; i < 4; ++i) {
        Opt[i] = new QRadioButton(
            QString::fromLatin1(Transpose::OptionCaption(static_cast<TransposeScope>(i))), this);
        grid->addWidget(Opt[i], i, 2);
    }
    auto* buttons = new QHBoxLayout;
    CmdOk = new QPushButton(QStringLiteral("&OK"), this);
    CmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    CmdOk->setDefault(true);
    buttons->addWidget(CmdOk);
    buttons->addWidget(CmdCancel);
    grid->addLayout(buttons, 4, 0, 1, 3);

    connect(VsbSemi, &QScrollBar::valueChanged, this,
            [this] { LblSemi->setText(QString::number(semitones())); });
    connect(CmdOk, &QPushButton::clicked, this, &FrmTranspose::okClicked);
    connect(CmdCancel, &QPushButton::clicked, this, &FrmTranspose::cancelClicked);
    // The dialog sees Page Up / Page Down before its controls do.
    auto* up = new QShortcut(QKeySequence(Qt::Key_PageUp), this);
    auto* down = new QShortcut(QKeySequence(Qt::Key_PageDown), this);
    connect(up, &QShortcut::activated, this, [this] { setSemitones(semitones() + 1); });
    connect(down, &QShortcut::activated, this, [this] { setSemitones(semitones() - 1); });
    reset();
}

void FrmTranspose::reset() {
    VsbSemi->setValue(0);
    LblSemi->setText(QStringLiteral("0"));
    Opt[0]->setChecked(true);
    Tag.clear();
    resize(179, 125);
    if (const QScreen* screen = QApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 3);
    }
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
    for (int i = 0; i < 3; ++i)
        if (Opt[i]->isChecked()) return static_cast<TransposeScope>(i);
    return TransposeScope::AllTracksAndPatterns;
}

void FrmTranspose::reject() {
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
