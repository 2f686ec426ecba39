// The song window: in song mode it covers the main window's client area. The song list
// (4 flowing columns), the pattern chooser with its pop-up list, the editing buttons, and the
// transport of the song: Play, play one entry, Stop, Record (a WAV of the program's own mix),
// Save MIDI, "Loop Song" and "Play selected pattern". The list's rules live in SongListEditor
// and playback in SongPlayer; this window binds them to widgets. It carries out the song
// player's requests (the playing entry's highlight, the stop at a song's end), which the main
// window hands on from the engine's mailbox.
//
// UI thread only.
#pragma once

#include "audio/TimerService.h"
#include "controls/DisplayScale.h"
#include "song/SongListEditor.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <string>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace steploom {

class Engine;
class Prompts;
class SongPlayer;
class Spinner;
class ValueLabel;

// What the song window asks of the program around it.
class SongWindowHost {
public:
    virtual ~SongWindowHost() = default;
    // The main window takes the keyboard focus (its song-mode keys: Esc stops, Enter plays).
    virtual void focusMainWindow() = 0;
    virtual bool pianoOpen() const = 0;
    // Opens the piano window (the "Piano" button and two quick releases on the list).
    virtual void openPiano() = 0;
    // The piano window is told it is being closed and closes.
    virtual void closePiano() = 0;
    // The piano window gets the focus (after Play, when it is open).
    virtual void focusPiano() = 0;
    // Ends a piano recording (its "Rec" box goes off) when the song stops.
    virtual void endPianoRecording() = 0;
    virtual bool mixerAvailable() const = 0;
    virtual void openMixer() = 0;
    // Ctrl+Z and Ctrl+Shift+Z in the song window: the project's undo history.
    virtual void undoRedo(bool /*redo*/) {}
};

// The recording of the program's own mix, as the song window drives it.
class SongRecordingDevice {
public:
    virtual ~SongRecordingDevice() = default;
    virtual bool open() = 0; // a new, empty recording; false: cannot be prepared
    // The mix goes into it from the frame of the song's first step (`firstStep`, the song
    // player's stamp) on; false: cannot start.
    virtual bool start(const std::atomic<Nanos>* firstStep) = 0;
    virtual void stop() = 0; // no more sound goes in; everything taken is kept
    // The song has stopped: the sound goes on into the recording until it falls silent (at
    // most two seconds); tailDone() tells when.
    virtual void stopAfterTail() {}
    virtual bool tailDone() const { return true; }
    // The recording reached the most a WAV file holds: it ends there.
    virtual bool limitReached() const { return false; }
    virtual bool finish() = 0; // completes the file; false: it does not hold what was heard
    // Puts the finished recording at `path` (the old file stays whole on failure).
    virtual bool save(const std::string& path) = 0;
    virtual void close() = 0; // discards what was not saved
};

class FrmSong : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* InitFailedText = "Unable to initialize recording.";
    static constexpr const char* StartFailedText = "Unable to start recording.";
    static constexpr const char* SaveFailedText = "Failed to save recording.";
    static constexpr const char* LimitText =
        "The recording has reached the longest a WAV file can hold and ends there.";
    static constexpr const char* NothingToSaveText = "Nothing to save.";
    // How often a running recording is checked (its size limit, the end of its tail).
    static constexpr int RecordingPollMs = 25;
    // The longest the window waits for a recording's tail (two seconds of sound at most).
    static constexpr int MaxTailWaitMs = 3000;
    // Two releases on the list within this time open the piano window.
    static constexpr int PianoDoubleReleaseMs = 500;

    FrmSong(Engine& engine, SongPlayer& player, Prompts& prompts, SongWindowHost& host,
            SongRecordingDevice* recorder, QWidget* parent);
    ~FrmSong() override;

    // Fills the list from the project (when the window loads) and starts playing at once when
    // the song is not empty.
    void load();
    // Places the list and the button frames for the beat length (15, 11 or 7 as last step).
    void layoutFor(int patternLastStep);

    // Public operations.
    void PlaySong(bool single, int start);
    void Stop();
    // A press on Stop, as the user gives it (nothing while the button is disabled).
    void pressStop();
    // The keyboard focus goes to the song list.
    void focusList();
    // A press on Play (the song from its start, as the button gives it).
    void pressPlay();
    void Record();
    // Exports the song; nothing for an empty path. `standard`: the form for other programs.
    void SaveMIDI(const QString& path, bool standard = false);
    // Asks for a file name and exports (the save button).
    void saveMidiButton();
    // Play one entry: the selected entry once, marked as the loop start (double click and the
    // single-entry play button).
    void playSelectedEntry();
    // The window unloads: playback and recording end, the piano window closes; then closed().
    void unload();
    bool Loaded = false;
    // A finished song recording waits in the recording device (a private temporary file) for
    // a name of the user's choice.
    bool RecordingPending = false;

    // Shows the project's song list again (after undo or redo).
    void reloadList();

    // The song player's requests, from the main window's mailbox.
    void songEntryReached(int entry);
    void songStopRequested();

    SongListEditor& list() { return model; }
    bool playing() const;
    bool recording() const { return Recording; }

    // Editing commands as the buttons, keys and the main toolbar run them.
    void runEdit(SongListEditor::Outcome (SongListEditor::*command)());

signals:
    // The window has unloaded: song mode ends.
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    // Gives each control its name as object name: tests and tools find it as a person does.
    void nameControls();
    void refreshList();
    void showChooser();
    void setEditingEnabled(bool on);
    void togglePatternList();
    void finishRecording();
    void endTail();
    void listReleased(int index);
    bool keyDown(QWidget* target, int qtKey, Qt::KeyboardModifiers mods);
    int px(int v) const { return scale.px(v); }

    Engine& e;
    SongPlayer& player;
    Prompts& prompts;
    SongWindowHost& host;
    SongRecordingDevice* recorder;
    SongListEditor model;
    const DisplayScale scale;
    QWidget* transportFrame = nullptr;
    QWidget* editFrame = nullptr;
    bool Recording = false;
    bool tailPending = false; // the song has stopped; the recording takes its release tail
    QElapsedTimer tailClock;

    // Controls, named as the window's rules name them (and found by these names).
    QListWidget* LstSong = nullptr;
    ValueLabel* LblSongPtrn = nullptr;
    Spinner* VsbSongPtrn = nullptr;
    QListWidget* lstPattern = nullptr;
    QPushButton *CmdClose = nullptr, *CmdSongRun = nullptr, *CmdPlayEntry = nullptr,
                *CmdSongStop = nullptr, *CmdRecord = nullptr, *CmdPiano = nullptr,
                *CmdMixer = nullptr, *CmdSaveMidi = nullptr, *CmdInsertBefore = nullptr,
                *CmdDelete = nullptr, *CmdInsertAfter = nullptr, *CmdClearAll = nullptr,
                *CmdReplace = nullptr, *CmdAddNext = nullptr, *CmdAdd = nullptr;
    QCheckBox *ChkLoopSong = nullptr, *ChkPlaySelected = nullptr;
    QLabel* LblPattern = nullptr;
    QTimer TmrStop;
    // Runs while a recording does: stops it at the WAV size limit, and ends it once the sound
    // after the song's stop has died away.
    QTimer TmrRecording;
    bool unloading = false;
    qint64 lastReleaseMs = -1000000;
    bool playedSinceRelease = false;
};

} // namespace steploom
