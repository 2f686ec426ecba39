/*
 * Builds the media row and connects it. The MusicPlayer and the Capture are created first and
 * linked through hooks, so that closing all devices on either side also closes the other's. Then
 * the buttons are made, laid out and connected. The wave buttons follow a small state: at the
 * start only Record is enabled; Record enables Stop and starts the one-second status timer; Stop
 * enables Play, Save and Clear; Clear disables those four again. Whether the status timer is
 * running is the flag stopCapture uses to tell that a recording is in progress.
 */
#include "piano/ui/MediaPanel.h"
#include "controls/ControlNames.h"

#include "files/PathHelpers.h"
#include "piano/ui/MediaButton.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace steploom {

MediaPanel::MediaPanel(Mixer* engine, Prompts& prompts, const std::string& soundFontPath,
                       std::unique_ptr<AudioInputStream> mic, std::function<int()> volumeValue,
                       QWidget* parent)
    : QWidget(parent), prompts(prompts), microphone(std::move(mic)) {
    player = std::make_unique<MusicPlayer>(engine, prompts, soundFontPath, std::move(volumeValue));
    // The Capture uses the stream owned by this panel. The destructor resets the capture before
    // the stream member is destroyed.
    wave = std::make_unique<Capture>(*microphone, prompts, engine);
    // "close all" closes every device: the capture's closes the MP3, the music's the capture.
    wave->closeAllHook = [this] { player->closeMp3(); };
    player->closeAllHook = [this] { return wave->closeDevice(); };
    // Each report from the player updates the enabled state of Play and Stop and the tooltip of
    // Play.
    player->changed = [this] { showMusicButtons(); };

    using S = MediaButton::Symbol;
    btnLoadMIDI = new MediaButton(S::Open, this);
    btnLoadMIDI->setObjectName("btnLoadMIDI");
    btnLoadMIDI->setToolTip("Open MIDI File");
    btnPlayMIDI = new MediaButton(S::Play, this);
    btnPlayMIDI->setObjectName("btnPlayMIDI");
    btnStopMIDI = new MediaButton(S::Stop, this);
    btnStopMIDI->setObjectName("btnStopMIDI");
    btnStopMIDI->setToolTip("Stop MIDI Player");
    btnWaveRec = new MediaButton(S::Record, this);
    btnWaveRec->setObjectName("btnWaveRec");
    btnWaveRec->setToolTip("Record Wave");
    btnStopWave = new MediaButton(S::Stop, this);
    btnStopWave->setObjectName("btnStopWave");
    btnStopWave->setToolTip("Stop Wave");
    btnPlayWave = new MediaButton(S::Play, this);
    btnPlayWave->setObjectName("btnPlayWave");
    btnPlayWave->setToolTip("Play Wave");
    btnSaveWave = new MediaButton(S::Save, this);
    btnSaveWave->setObjectName("btnSaveWave");
    btnSaveWave->setToolTip("Save Wave");
    btnWaveClear = new MediaButton(S::Clear, this);
    btnWaveClear->setObjectName("btnWaveClear");
    btnWaveClear->setToolTip("Clear Wave");
    // Until a recording exists, Record is the only enabled wave button.
    for (MediaButton* b : {btnStopWave, btnPlayWave, btnSaveWave, btnWaveClear})
        b->setEnabled(false);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName("lblStatus");
    lblStatus->setFrameShape(QFrame::Panel);
    lblStatus->setFrameShadow(QFrame::Sunken);
    // The status line ("recording: Length recording  12.5 s ( 2205000 bytes)") is wider than
    // the panel: it has a row of its own and wraps there rather than running past the edge.
    lblStatus->setWordWrap(true);
    lblMemory = new QLabel(QString::fromLatin1(MemoryNote), this);
    lblMemory->setWordWrap(true);
    // The timer only runs between Record and Stop; it is started in waveRecClick.
    tmrStatus.setInterval(1000);

    // One row of buttons, the music player's on the left and the capture's on the right, then
    // the capture's status line and the memory note under them.
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    for (QWidget* w : {btnLoadMIDI, btnPlayMIDI, btnStopMIDI})
        buttons->addWidget(w);
    buttons->addStretch();
    for (QWidget* w : {btnWaveRec, btnStopWave, btnPlayWave, btnSaveWave, btnWaveClear})
        buttons->addWidget(w);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addLayout(buttons);
    column->addWidget(lblStatus);
    column->addWidget(lblMemory);
    // The stretch keeps the rows at the top of the panel.
    column->addStretch();

    connect(btnLoadMIDI, &QPushButton::clicked, this, [this] { player->openMusicFile(); });
    connect(btnPlayMIDI, &QPushButton::clicked, this, [this] { player->PlayMIDI(); });
    connect(btnStopMIDI, &QPushButton::clicked, this, [this] { player->StopMIDI(); });
    connect(btnWaveRec, &QPushButton::clicked, this, &MediaPanel::waveRecClick);
    connect(btnStopWave, &QPushButton::clicked, this, &MediaPanel::stopCapture);
    connect(btnPlayWave, &QPushButton::clicked, this, &MediaPanel::playWaveClick);
    connect(btnSaveWave, &QPushButton::clicked, this, &MediaPanel::saveWaveClick);
    connect(btnWaveClear, &QPushButton::clicked, this, &MediaPanel::waveClearClick);
    connect(&tmrStatus, &QTimer::timeout, this, &MediaPanel::refreshStatus);
    // Shows the player's state from the start, before any report arrives.
    showMusicButtons();
    nameControls();
}

void MediaPanel::nameControls() {
    setControlNames({
        {btnLoadMIDI, "btnLoadMIDI"},
        {btnPlayMIDI, "btnPlayMIDI"},
        {btnStopMIDI, "btnStopMIDI"},
        {btnWaveRec, "btnWaveRec"},
        {btnStopWave, "btnStopWave"},
        {btnPlayWave, "btnPlayWave"},
        {btnSaveWave, "btnSaveWave"},
        {btnWaveClear, "btnWaveClear"},
        {lblStatus, "lblStatus"},
        {lblMemory, "lblMemory"},
    });
}

MediaPanel::~MediaPanel() {
    // The timer is stopped first so that no refresh runs against a capture that is being
    // destroyed.
    tmrStatus.stop();
    wave.reset(); // closes the input stream before it goes
}

void MediaPanel::showMusicButtons() {
    // The enabled state and the tooltip come from the player on each call, so they match its
    // current state.
    btnPlayMIDI->setEnabled(player->playEnabled());
    btnPlayMIDI->setToolTip(QString::fromStdString(player->playToolTip()));
    btnStopMIDI->setEnabled(player->stopEnabled());
}

void MediaPanel::refreshStatus() {
    // keepRoom is called on every refresh, once a second during a recording, before the length is
    // read.
    wave->keepRoom();
    lblStatus->setText(QString::fromStdString(wave->CaptureMode() + ": " + wave->CaptureLength()));
}

void MediaPanel::waveRecClick() {
    // During a recording only Stop is offered; Play stays off until the recording ends.
    btnStopWave->setEnabled(true);
    btnPlayWave->setEnabled(false);
    // The timer is started before the capture so that stopCapture sees a recording in progress.
    // The refresh afterwards shows the status at once instead of a second later.
    tmrStatus.start();
    wave->StartCapture();
    refreshStatus();
}

void MediaPanel::stopCapture() {
    // The stopped timer means no recording is in progress. Esc, Play and the window can all call
    // this, so an extra call does nothing.
    if (!tmrStatus.isActive()) return;
    tmrStatus.stop();
    btnPlayWave->setEnabled(true);
    btnSaveWave->setEnabled(true);
    btnWaveClear->setEnabled(true);
    // The buttons are enabled before the capture is stopped, and the refresh afterwards shows the
    // final length.
    wave->StopCapture();
    refreshStatus();
}

void MediaPanel::playWaveClick() {
    // Playing first ends a recording in progress, so what plays is the finished capture.
    stopCapture();
    wave->PlayCapture();
}

void MediaPanel::saveWaveClick() {
    const std::string path =
        wave->AskSaveFileName(WaveFilter, "Save As", AppFolder().toStdString(), "audio.wav");
    // An empty path means the dialog was cancelled, and nothing is saved.
    if (!path.empty()) wave->SaveCapture(path);
}

void MediaPanel::waveClearClick() {
    // After everything is closed there is nothing to stop, play, save or clear, so the four
    // buttons go back to their starting state.
    wave->CloseAllMci();
    for (MediaButton* b : {btnStopWave, btnPlayWave, btnSaveWave, btnWaveClear})
        b->setEnabled(false);
}

void MediaPanel::closeAll() {
    // The status timer stops first, then the music file stops. Capture::closeAll also closes the
    // MP3 through closeAllHook.
    tmrStatus.stop();
    player->StopMIDI();
    wave->closeAll();
}

} // namespace steploom
