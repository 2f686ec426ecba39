// The description dialog: names pattern PatternNo (set by the caller before showing). Opens
// with the stored description without its outer blanks; OK refuses an empty text with
// "Invalid description." and otherwise stores the text padded to 12 characters. Texts are
// kept as Latin-1, as the project file stores them. UI thread.
#pragma once

#include "editor/PatternDescription.h"
#include "system/Prompts.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace steploom {

class FrmPatternDesc : public QDialog {
    Q_OBJECT
public:
    FrmPatternDesc(Engine& engine, Prompts& prompts, QWidget* parent = nullptr);

    int PatternNo = 0;

    // Load for PatternNo, then show modally. Returns whether a description was stored.
    bool runModal();
    // Load for PatternNo: caption and text.
    void load();


signals:
    // Description `patternNo` was stored: the window updates lstPattern and LblPtrnNo.
    void descriptionChanged(int patternNo);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void okClicked();

    Engine& e;
    Prompts& prompts;

    // Controls, each with its name as object name: tests and tools find them as a person does.
    QLabel* LblCaption = nullptr;
    QLineEdit* txtValue = nullptr;
    QPushButton* CmdOk = nullptr;
    QPushButton* CmdCancel = nullptr;
    void nameControls();
};

} // namespace steploom
