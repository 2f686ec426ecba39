// The media part of the piano window's lower panel: the background music buttons (open, play,
// stop) and the microphone capture row (record, stop, play, save, clear, the status line and
// its one-second timer). It owns the MusicPlayer and the Capture and binds the buttons to them
// as the window's rules say; the window embeds it, routes the volume bar to music() and calls
// StopMIDI() and stopCapture() on Esc and closeAll() when it closes. The audio engine must
// outlive the panel. UI thread only.
#pragma once

#include "piano/Capture.h"
#include "piano/MusicPlayer.h"

#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace steploom {

class MediaButton;

class MediaPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* WaveFilter = "Wave Audio (*.wav)";
    static constexpr const char* MemoryNote =
        "Wave recording uses large amount of memory resources. It requires that you have your "
        "microphone turned on.";

    // engine may be null; volumeValue returns hsDxVolume's value.
    MediaPanel(Mixer* engine, Prompts& prompts, const std::string& soundFontPath,
               std::unique_ptr<AudioInputStream> microphone, std::function<int()> volumeValue,
               QWidget* parent = nullptr);
    ~MediaPanel() override;

    MusicPlayer& music() { return *player; }
    Capture& capture() { return *wave; }

    // Esc and the window's close: stop the music file.
    void StopMIDI() { player->StopMIDI(); }
    // Esc: the stop-wave click (ends a running recording).
    void stopCapture();
    // The window closes: stop the music file, then "close all".
    void closeAll();

    QTimer tmrStatus;

private:
    void showMusicButtons();
    void refreshStatus();
    void waveRecClick();
    void playWaveClick();
    void saveWaveClick();
    void waveClearClick();

    Prompts& prompts;
    std::unique_ptr<AudioInputStream> microphone;
    std::unique_ptr<MusicPlayer> player;
    std::unique_ptr<Capture> wave;

    // Controls, each with its name as object name: tests and tools find them as a person does.
    MediaButton *btnLoadMIDI = nullptr, *btnPlayMIDI = nullptr, *btnStopMIDI = nullptr;
    MediaButton *btnWaveRec = nullptr, *btnStopWave = nullptr, *btnPlayWave = nullptr,
                *btnSaveWave = nullptr, *btnWaveClear = nullptr;
    QLabel* lblStatus = nullptr;
    QLabel* lblMemory = nullptr;
    void nameControls();
};

} // namespace steploom
