// Switching the main window between pattern editing (main mode) and the song window (song
// mode): the "Song &Mode" / "Main &Mode" menu, the Song Mode toolbar button and F5. Entering
// stops a playing pattern, closes the piano window, disables main mode and lays the song window
// over the client area below the toolbar; leaving (the song window unloads) enables main mode
// again and, when a song recording was made, asks for its name and saves it there (cancelled:
// the recording is discarded, no file is left behind).
//
// While the song window shows, the main window's Play, Stop, Cut and Paste buttons and its
// song-mode keys (Enter, Esc, Alt+F4) act on it (Cut and Paste only while it does not play), and
// closing the main window closes the song window instead.
//
// UI thread only.
#pragma once

#include "audio/MixRecorder.h"
#include "editor/ui/MainWindowSongMode.h"
#include "song/ui/FrmSong.h"

#include <QObject>
#include <QPointer>

namespace steploom {

class Engine;
class FrmStepLoom;
class Prompts;
class SongPlayer;

// The song window's recording device: a tap on the program's own output mix.
class MixRecordingDevice final : public SongRecordingDevice {
public:
    explicit MixRecordingDevice(MixRecorder& recorder) : r(recorder) {}
    bool open() override { return r.open(); }
    bool start(const std::atomic<Nanos>* firstStep) override { return r.start(firstStep); }
    void stop() override { r.stop(); }
    void stopAfterTail() override { r.stopAfterTail(); }
    bool tailDone() const override { return r.tailDone(); }
    bool limitReached() const override { return r.limitReached(); }
    bool finish() override { return r.finish(); }
    bool save(const std::string& path) override { return r.save(path); }
    void close() override { r.close(); }

private:
    MixRecorder& r;
};

class SongModeSwitch : public QObject, public SongWindowHost, public MainWindowSongMode {
    Q_OBJECT
public:
    SongModeSwitch(FrmStepLoom& window, Engine& engine, SongPlayer& player, Prompts& prompts,
                   SongRecordingDevice* recorder);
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

    // MainWindowSongMode: the main window's song-mode keys, toolbar and requests.
    void playSong() override;
    void stopSong() override;
    void closeSongWindow() override;
    bool songToolCommand(int index) override;
    void songEntryReached(int entry) override;
    void songStopRequested() override;
    void afterUndo() override;

private:
    void songWindowClosed();

    FrmStepLoom& window;
    Engine& engine;
    SongPlayer& player;
    Prompts& prompts;
    SongRecordingDevice* recorder;
    QPointer<FrmSong> song;
};

} // namespace steploom
