// Switching the main window between pattern editing (main mode) and the song window (song
// mode): the "Song &Mode" / "Main &Mode" menu, the Song Mode toolbar button and F5. Entering
// stops a playing pattern, closes the piano window, disables main mode and lays the song window
// over the client area below the toolbar; leaving (the song window unloads) enables main mode
// again and, when a song recording was made, asks for its name and moves it there.
//
// While the song window shows, the main window's Play, Stop, Cut and Paste buttons and its
// song-mode keys (Enter, Esc, Alt+F4) act on it, and closing the main window closes the song
// window instead.
//
// UI thread only.
#pragma once

#include "platform/MixRecorder.h"
#include "song/ui/FrmSong.h"

#include <QObject>
#include <QPointer>

namespace steploom {

class Engine;
class FileCommands;
class FrmStepLoom;
class Prompts;
class SongPlayer;

// The song window's recording device: a tap on the program's own output mix.
class MixRecordingDevice final : public SongRecordingDevice {
public:
    explicit MixRecordingDevice(MixRecorder& recorder) : r(recorder) {}
    bool open() override { return r.open(); }
    bool start() override { return r.start(); }
    void stop() override { r.stop(); }
    bool save(const std::string& path) override { return r.save(path); }
    void close() override { r.close(); }

private:
    MixRecorder& r;
};

class SongModeSwitch : public QObject, public SongWindowHost {
    Q_OBJECT
public:
    SongModeSwitch(FrmStepLoom& window, Engine& engine, SongPlayer& player, Prompts& prompts,
                   FileCommands& fileCommands, SongRecordingDevice* recorder);
    ~SongModeSwitch() override;

    bool songModeShowing() const { return song != nullptr; }
    FrmSong* songWindow() const { return song; }
    // Enters song mode, or leaves it when the song window shows.
    void toggle();
    void enter();
    // Closes the song window (which ends song mode).
    void leave();

    // SongWindowHost
    void focusMainWindow() override;
    bool pianoOpen() const override;
    void openPiano() override;
    void closePiano() override;
    void focusPiano() override;
    void endPianoRecording() override;
    bool mixerAvailable() const override;
    void openMixer() override;
    void undoRedo(bool redo) override;

private:
    void songWindowClosed();
    bool toolCommand(int index);

    FrmStepLoom& window;
    Engine& engine;
    SongPlayer& player;
    Prompts& prompts;
    FileCommands& files;
    SongRecordingDevice* recorder;
    QPointer<FrmSong> song;
};

} // namespace steploom
