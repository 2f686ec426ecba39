/*
 * Implements a small modal dialog that edits the description of pattern PatternNo, with a label, a
 * length-limited line edit, and OK and Cancel buttons. runModal loads the caption and stored text
 * for PatternNo, then runs exec. OK hands the Latin-1 text to PatternDescription::Accept. A
 * refusal shows a message, puts the returned refill text back, and keeps the dialog open. An
 * acceptance emits descriptionChanged and closes the dialog as accepted. An event filter on the
 * line edit selects its whole text whenever it gains focus.
 */
#include "editor/ui/FrmPatternDesc.h"
#include "controls/ControlNames.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace steploom {

namespace {
constexpr const char* MessageTitle = "Tonnika - StepLoom";
}

FrmPatternDesc::FrmPatternDesc(Engine& engine, Prompts& prompts, QWidget* parent)
    : QDialog(parent), e(engine), prompts(prompts) {
    auto* column = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    LblCaption = new QLabel(QString::fromLatin1(PatternDescription::LabelText), this);
    txtValue = new QLineEdit(this);
    // The line edit itself stops typing beyond the description's maximum length.
    txtValue->setMaxLength(PatternDescription::MaxLength);
    // The filter catches focus-in events on the line edit; see eventFilter.
    txtValue->installEventFilter(this);
    row->addWidget(LblCaption);
    row->addWidget(txtValue);
    column->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    CmdOk = new QPushButton(QStringLiteral("OK"), this);
    CmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    // As default and auto-default button, OK takes Enter from the line edit.
    CmdOk->setDefault(true);
    CmdOk->setAutoDefault(true);
    buttons->addWidget(CmdOk);
    buttons->addWidget(CmdCancel);
    column->addLayout(buttons);
    connect(CmdOk, &QPushButton::clicked, this, &FrmPatternDesc::okClicked);
    // Cancel closes without calling PatternDescription::Accept, so nothing is stored.
    connect(CmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    nameControls();
}

void FrmPatternDesc::nameControls() {
    setControlNames({
        {LblCaption, "LblCaption"},
        {txtValue, "txtValue"},
        {CmdOk, "CmdOk"},
        {CmdCancel, "CmdCancel"},
    });
}

// PatternNo must be set before this call; the caption and initial text both depend on it.
void FrmPatternDesc::load() {
    setWindowTitle(QString::fromLatin1(PatternDescription::Caption(PatternNo)));
    txtValue->setText(QString::fromLatin1(PatternDescription::InitialText(e.store, PatternNo)));
    txtValue->setFocus();
    // Selecting all lets typing replace the old description at once.
    txtValue->selectAll();
}

bool FrmPatternDesc::runModal() {
    load();
    // Only okClicked calls accept(), so true means Accept reported the text as stored.
    return exec() == QDialog::Accepted;
}

bool FrmPatternDesc::eventFilter(QObject* watched, QEvent* event) {
    // Focusing the box selects its whole text; after the mouse press that gave the focus.
    if (watched == txtValue && event->type() == QEvent::FocusIn)
        QTimer::singleShot(0, txtValue, [box = txtValue] { box->selectAll(); });
    return QDialog::eventFilter(watched, event);
}

void FrmPatternDesc::okClicked() {
    // The line edit's text is converted to Latin-1 before it goes to the core.
    const QByteArray text = txtValue->text().toLatin1();
    const auto out = PatternDescription::Accept(e, PatternNo, text.toStdString());
    // On refusal the dialog stays open with the refill text and the focus back in the line edit,
    // so the user can try again.
    if (!out.accepted) {
        prompts.message(PatternDescription::InvalidMessage, MessageTitle, PromptIcon::Information,
                        PromptButtons::Ok);
        txtValue->setText(QString::fromLatin1(out.refill));
        txtValue->setFocus();
        return;
    }
    // The signal goes out before the dialog closes, so listeners refresh while exec is still
    // running.
    emit descriptionChanged(PatternNo);
    accept();
}

} // namespace steploom
