/*
 * Builds the modeless Export Audio dialog, turns its controls into an ExportAudioChoice, and runs
 * one ExportAudioJob at a time on a std::thread. exportClicked asks for the output file; start
 * gets a job from the host and launches the worker. The worker posts finished back to this
 * dialog's thread with a queued invokeMethod. While a job exists, a 100 ms timer copies its
 * progress into the bar, and Cancel, Esc and the close box cancel the job rather than closing. The
 * destructor cancels and joins, so the thread ends before the dialog does.
 */
#include "editor/ui/FrmExportAudio.h"

#include "system/Prompts.h"

#include <QCheckBox>

#include <algorithm>
#include <array>
#include <optional>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

namespace steploom {

namespace {

// Listed in the same order as the format combo's items, so index 0..2 picks WAV 16-bit, WAV 24-bit
// or FLAC.
constexpr AudioFileFormat Formats[] = {AudioFileFormat::Wav16, AudioFileFormat::Wav24,
                                       AudioFileFormat::Flac16};
// The bar runs from 0 to 1000, so a progress() of 0.25 shows as 250.
constexpr int ProgressSteps = 1000;
constexpr int MaxPasses = 1000;

} // namespace

FrmExportAudio::FrmExportAudio(ExportAudioHost& host, Prompts& prompts, QWidget* parent)
    : QDialog(parent), host(host), prompts(prompts) {
    setWindowTitle(QString::fromLatin1(Title));
    setModal(false);

    OptSong = new QRadioButton(QStringLiteral("Whole &song"), this);
    OptPattern = new QRadioButton(QStringLiteral("Current &pattern"), this);
    SpnPasses = new QSpinBox(this);
    SpnPasses->setRange(1, MaxPasses);
    SpnPasses->setSuffix(QStringLiteral(" x"));
    OptSong->setChecked(true);
    // The passes box is enabled only while Current pattern is checked, and the toggled signal
    // keeps it in step.
    SpnPasses->setEnabled(false);
    connect(OptPattern, &QRadioButton::toggled, SpnPasses, &QWidget::setEnabled);
    auto* pattern = new QHBoxLayout;
    pattern->addWidget(OptPattern);
    pattern->addWidget(SpnPasses);
    pattern->addStretch();

    CboFormat = new QComboBox(this);
    CboFormat->addItems({QStringLiteral("WAV 16-bit"), QStringLiteral("WAV 24-bit"),
                         QStringLiteral("FLAC")});
    CboRate = new QComboBox(this);
    CboRate->addItems({QStringLiteral("44100 Hz"), QStringLiteral("48000 Hz")});
    ChkStems = new QCheckBox(QStringLiteral("One file per track (stems)"), this);

    PrgExport = new QProgressBar(this);
    PrgExport->setRange(0, ProgressSteps);
    PrgExport->setVisible(false);
    LblStatus = new QLabel(this);
    CmdExport = new QPushButton(QStringLiteral("&Export..."), this);
    CmdExport->setDefault(true);
    CmdCancel = new QPushButton(QStringLiteral("Close"), this);
    connect(CmdExport, &QPushButton::clicked, this, &FrmExportAudio::exportClicked);
    connect(CmdCancel, &QPushButton::clicked, this, &FrmExportAudio::cancelClicked);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Render:"), OptSong);
    form->addRow(QString(), pattern);
    form->addRow(QStringLiteral("&Format:"), CboFormat);
    form->addRow(QStringLiteral("&Rate:"), CboRate);
    form->addRow(QString(), ChkStems);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CmdExport);
    buttons->addWidget(CmdCancel);
    auto* all = new QVBoxLayout(this);
    all->addLayout(form);
    all->addWidget(PrgExport);
    all->addWidget(LblStatus);
    all->addLayout(buttons);

    // Progress is polled on the UI thread, so the worker touches no widget. The lambda checks job
    // because the timer can outlast it.
    progressTimer = new QTimer(this);
    progressTimer->setInterval(100);
    connect(progressTimer, &QTimer::timeout, this, [this] {
        if (job) PrgExport->setValue(static_cast<int>(job->progress() * ProgressSteps));
    });
    // Object names let the controls be found with findChild.
    nameControls();
}

FrmExportAudio::~FrmExportAudio() {
    // Cancelling before the join keeps the join from waiting out a whole render.
    if (job) job->cancel();
    if (worker.joinable()) worker.join();
}

void FrmExportAudio::nameControls() {
    OptSong->setObjectName(QStringLiteral("OptSong"));
    OptPattern->setObjectName(QStringLiteral("OptPattern"));
    SpnPasses->setObjectName(QStringLiteral("SpnPasses"));
    CboFormat->setObjectName(QStringLiteral("CboFormat"));
    CboRate->setObjectName(QStringLiteral("CboRate"));
    ChkStems->setObjectName(QStringLiteral("ChkStems"));
    PrgExport->setObjectName(QStringLiteral("PrgExport"));
    LblStatus->setObjectName(QStringLiteral("LblStatus"));
    CmdExport->setObjectName(QStringLiteral("CmdExport"));
    CmdCancel->setObjectName(QStringLiteral("CmdCancel"));
}

ExportAudioChoice FrmExportAudio::choice(const QString& output) const {
    ExportAudioChoice c;
    c.song = OptSong->isChecked();
    c.passes = SpnPasses->value();
    // An out-of-range index, such as -1 for an empty combo, is clamped into the Formats table.
    c.format = Formats[std::clamp(CboFormat->currentIndex(), 0, 2)];
    // Any index other than 1 gives 44100 Hz.
    c.sampleRate = CboRate->currentIndex() == 1 ? 48000 : 44100;
    c.stems = ChkStems->isChecked();
    c.output = output;
    return c;
}

void FrmExportAudio::exportClicked() {
    // A click while the worker thread exists does nothing.
    if (running()) return;
    const bool flac = CboFormat->currentIndex() == 2;
    const QString extension = flac ? QStringLiteral(".flac") : QStringLiteral(".wav");
    const QString filter = flac ? QStringLiteral("FLAC Audio (*.flac)")
                                : QStringLiteral("Wave Audio (*.wav)");
    const QString project = host.projectPath();
    // A saved project suggests its own folder and base name. An untitled one suggests Untitled in
    // the user's music folder.
    const QString folder =
        project.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::MusicLocation)
                          : QFileInfo(project).absolutePath();
    const QString name =
        (project.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(project).completeBaseName()) +
        extension;
    QString output = QString::fromStdString(prompts.saveFileName(
        filter.toStdString(), Title, folder.toStdString(), name.toStdString()));
    // An empty name stops here and starts nothing.
    if (output.isEmpty()) return;
    // Adds the extension when it is missing, compared without case: "song" becomes "song.wav",
    // while "SONG.WAV" stays as it is.
    if (!output.endsWith(extension, Qt::CaseInsensitive)) output += extension;
    start(output);
}

bool FrmExportAudio::start(const QString& output) {
    std::string error;
    // On failure job stays null, running() stays false and the host's reason is shown.
    job = host.prepareAudioExport(choice(output), error);
    if (!job) {
        prompts.message(error, Title, PromptIcon::Error);
        return false;
    }
    showRunning(true);
    // The worker gets the raw job pointer. job keeps owning the job until finished resets it on
    // the UI thread, after the join.
    worker = std::thread([this, run = job.get()] {
        std::string reason;
        const bool ok = run->run(reason);
        // The posting is the worker's last act. reason is captured by value, so finished gets its
        // own copy.
        QMetaObject::invokeMethod(
            this, [this, ok, reason] { finished(ok, reason); }, Qt::QueuedConnection);
    });
    return true;
}

void FrmExportAudio::finished(bool ok, const std::string& error) {
    // The join comes first, so the worker has ended before its job is destroyed.
    if (worker.joinable()) worker.join();
    // Counts as cancelled only when the job was cancelled and did not succeed. A render that
    // finished despite a late cancel still reports Exported.
    const bool cancelled = job && job->cancelled() && !ok;
    // The file list is read before the job is destroyed.
    const QStringList files = job ? job->files() : QStringList();
    job.reset();
    showRunning(false);
    if (ok) {
        LblStatus->setText(QStringLiteral("Exported."));
        prompts.message("Exported:\n" + files.join(QLatin1Char('\n')).toStdString(), Title,
                        PromptIcon::Information);
    } else if (cancelled) {
        LblStatus->setText(QStringLiteral("Cancelled: no file was written."));
    } else {
        LblStatus->setText(QStringLiteral("Not exported."));
        prompts.message("Unable to export the audio: " + error, Title, PromptIcon::Error);
    }
    emit exportEnded(ok);
}

void FrmExportAudio::showRunning(bool on) {
    for (QWidget* w : std::initializer_list<QWidget*>{OptSong, OptPattern, CboFormat, CboRate,
                                                      ChkStems, CmdExport})
        w->setEnabled(!on);
    // Passes comes back only with Current pattern checked, as the constructor set it up.
    SpnPasses->setEnabled(!on && OptPattern->isChecked());
    PrgExport->setValue(0);
    PrgExport->setVisible(on);
    CmdCancel->setText(on ? QStringLiteral("Cancel") : QStringLiteral("Close"));
    if (on) {
        LblStatus->setText(QStringLiteral("Rendering..."));
        progressTimer->start();
    } else {
        progressTimer->stop();
    }
}

void FrmExportAudio::cancelClicked() {
    // While a job runs, the button cancels it and finished reports the result later. The dialog
    // closes only when no job exists.
    if (job) {
        job->cancel();
        LblStatus->setText(QStringLiteral("Cancelling..."));
        return;
    }
    close();
}

void FrmExportAudio::reject() {
    // With a job running, Esc and the close box cancel it just as the Cancel button does, and the
    // dialog stays open.
    if (job) {
        cancelClicked();
        return;
    }
    QDialog::reject();
}

} // namespace steploom
