// The splash and about window: a borderless box centred on the screen with the program's caption
// and subtitle. At start-up it is shown modally and closes itself after six seconds (tmrClose);
// as the about box, Initialize first stops that timer and shows the credits line and the "OK"
// button, which closes it. Drawn by itself, no pictures needed. UI thread only.
#pragma once

#include <QDialog>
#include <QTimer>

class QLabel;
class QPushButton;

namespace steploom {

class formSplash : public QDialog {
    Q_OBJECT
public:
    static constexpr int CloseMilliseconds = 6000;
    static constexpr const char* Caption = "Tonnika - StepLoom v3.1";
    static constexpr const char* Subtitle = "Advanced Drum Machine and Piano Synthetizer";

    explicit formSplash(QWidget* parent = nullptr);

    // The about box: no self-closing, credits and "OK" shown.
    void Initialize();

    QTimer tmrClose;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // The splash closes at once on a click or a key (the about box waits for its OK).
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool about = false;

    // Controls, each with its name as object name: tests and tools find them as a person does.
    QLabel* lblCredits = nullptr;
    // The about box's line on the sound output (underruns, late and dropped events).
    QLabel* lblSound = nullptr;
    QPushButton* cmdOK = nullptr;
    void nameControls();
};

} // namespace steploom
