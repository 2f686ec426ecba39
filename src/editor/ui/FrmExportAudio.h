// The Export Audio dialog (File > "Export Audio..."): the whole song (once, no loop) or the
// current pattern for a number of passes; WAV 16-bit, WAV 24-bit or FLAC; 44100 or 48000 Hz;
// "One file per track (stems)". Export asks for the file through Prompts; the program copies the
// project as it is at that moment (ExportAudioHost) and the copy renders on a worker thread
// while a progress bar runs: the main window stays usable, and later edits do not reach the
// render. Cancel stops it and leaves no file. The worker hands its result back to the UI thread
// with a queued call; a message names the files written, or the error.
//
// The stems go beside the mix, named after it and their track ("beat - Kit 1 Bass Drum 1.wav").
// UI thread; the dialog is modeless and may be closed while an export runs (that cancels it).
#pragma once

#include "editor/ui/ExportAudioHost.h"

#include <QDialog>

#include <memory>
#include <string>
#include <thread>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimer;

namespace steploom {

class Prompts;

class FrmExportAudio : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* Title = "Export Audio";

    FrmExportAudio(ExportAudioHost& host, Prompts& prompts, QWidget* parent = nullptr);
    ~FrmExportAudio() override;

    bool running() const { return worker.joinable(); }
    // The choices the controls show, for the file `output`.
    ExportAudioChoice choice(const QString& output) const;

    void reject() override; // Esc and the close box: cancel a running export, else close

signals:
    // An export has ended (written, failed or cancelled), after its message.
    void exportEnded(bool written);

private:
    void exportClicked();
    void cancelClicked();
    bool start(const QString& output);
    void finished(bool ok, const std::string& error);
    void showRunning(bool on);
    void nameControls();

    ExportAudioHost& host;
    Prompts& prompts;
    std::unique_ptr<ExportAudioJob> job;
    std::thread worker;

    QRadioButton* OptSong = nullptr;
    QRadioButton* OptPattern = nullptr;
    QSpinBox* SpnPasses = nullptr;
    QComboBox* CboFormat = nullptr;
    QComboBox* CboRate = nullptr;
    QCheckBox* ChkStems = nullptr;
    QProgressBar* PrgExport = nullptr;
    QLabel* LblStatus = nullptr;
    QPushButton* CmdExport = nullptr;
    QPushButton* CmdCancel = nullptr;
    QTimer* progressTimer = nullptr;
};

} // namespace steploom
