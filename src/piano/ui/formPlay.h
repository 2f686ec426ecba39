// The piano window "Tonnika 3.1": 28 white and 20 black key buttons with the octave label row
// under them, the played-notes box and the sound controls (the two instrument boxes, the drum
// switch, the octave options, tone and volume, Reverb, the MIDI option, the auto-chords with
// their delay, the speaker volume, "Show Keys" and the "v" switch of the larger window). It is
// a thin binder of these widgets to PianoKeyboard: key events of the window (and of the main
// window while that is `hWndActive`) go to the model, the model's lights, played notes, control
// changes and commands come back through PianoListener. There is no scan loop: key events come
// from the normal event loop (a held key's repeats, also those X sends as a release and a
// press, are told apart by KeyRepeatGuard), and a 16 ms timer lights the keys of delayed chord
// notes. The window first opens below the main window (or at the bottom of the screen).
// The note recording, the song slots, the song replay and the robot player (frame "Robot
// Player" of the lower panel) are bound to PianoRecorder; its clocks advance on the 10 ms timer
// tmrTime. What the window needs of the main window and the song window comes through its
// PianoWindowHost. UI thread only.
#pragma once

#include "controls/DisplayScale.h"
#include "controls/KeyRepeatGuard.h"
#include "piano/PianoKeyboard.h"
#include "piano/PianoListener.h"
#include "piano/PianoRecorder.h"

#include <QColor>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <utility>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;

namespace steploom {

class Engine;
class GGCommand;
class ModMIDI;
class PianoKeyButton;
class MediaPanel;
class PianoWindowHost;
class Prompts;
class SettingsStore;
class SpeakerVolume;

class formPlay : public QWidget, public PianoListener {
    Q_OBJECT
public:
    static constexpr int NormalHeightTwips = 3360;
    static constexpr int AdvancedHeightTwips = 4965;
    // The recording clock's timer makes up at most one missed tick per timer event.
    static constexpr int MaxTicksPerTimerEvent = 2;
    // The window's width at the normal scale: the top row of controls ends with the "v" box at
    // 734 pixels.
    static constexpr int DesignWidth = 736;
    // The widest a chord list item is shown, at the normal scale.
    static constexpr int ChordItemWidth = 360;

    // Builds the window and runs its start: the custom chords of `appFolder`, the stored
    // settings, the song and robot slots of `appFolder` (at the stored "Song1" / "Song2"), the
    // shared MIDI output taken. `midi` is the track builder the song export shares; dialogs and
    // messages go through `prompts`. SongFilename is read each time the window is shown.
    formPlay(Engine& engine, SettingsStore& store, SpeakerVolume& speakers, ModMIDI& midi,
             Prompts& prompts, const QString& appFolder, QWidget* mainWindow = nullptr);
    ~formPlay() override;

    // --- Public members and methods --------------------------------------------------------
    QString SongFilename;
    bool Finish = false;
    // The window whose keys the piano plays besides its own: this window, or the main window
    // while the piano is minimised or the main window hands its keys over.
    QWidget* hWndActive = nullptr;
    void setActiveWindowForKeys(QWidget* window);

    void Play(const QString& notes, int enableMidi, int instrument, int volume, int channel) {
        piano.Play(notes, enableMidi, instrument, volume, channel);
    }
    void ProcessMouseKey(int position) { piano.ProcessMouseKey(position); }
    // Repaints the label row with the panel colours (the main window's, through panelColors).
    void RefreshColor();
    // The speakers' master volume, 0..100; false outside that range or when no mixer took it.
    bool SetVolume(int volumeLevel);

    PianoKeyboard& keyboard() { return piano; }
    PianoRecorder& recorder() { return rec; }

    // The program around the window (null: the window on its own); not owned, unset before
    // it goes.
    void setHost(PianoWindowHost* programHost) { host = programHost; }
    // The music volume bar (0..100), which the media panel follows.
    int musicVolume() const;

    // Lights the keys of the delayed chord notes that have sounded.
    QTimer tmrChordNotes;
    // The recording clocks and the replays: every 10 ms.
    QTimer tmrTime;
    // Takes `panel` into the lower panel in place of mediaPanelSpot: the volume bar then sets
    // the music's master volume while a MIDI file is loaded, Esc stops the music and a running
    // capture, and the close stops both first.
    void setMediaPanel(MediaPanel* panel);

    // The key button of position 1..48, null for 49.
    PianoKeyButton* keyButton(int position) const;

signals:
    // The window was closed with its close box (or by the program): the main window unticks.
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // PianoListener
    void keyLit(int position, bool lit) override;
    void playedNotesChanged(const QString& text) override;
    void controlChanged(PianoControl control) override;
    void commandRequested(PianoCommand command) override;

    // The left edge of white key i (0..28; 28 is the right edge of the last key).
    int whiteKeyX(int i) const;
    void buildKeys();
    void fillChordList();
    void placeUnderMainWindow();
    void buildControls();
    void buildRecorderControls();
    void wireControls();
    void wireRecorderControls();
    // Shows the switches, the slot lists and the tempo as the recorder has them.
    void showRecorder();
    void timeTick();
    void showControl(PianoControl control);
    void showAllControls();
    void applyDrums();
    void applyShowKeys();
    void applyAdvanced();
    bool handleKey(QEvent* event);
    void keyReleased(const QKeyEvent& event);
    int keyButtonAt(QPoint windowPos) const;
    void focusWindowChanged();
    int px(int normalPixels) const { return scale.px(normalPixels); }
    int tw(int twips) const { return scale.fromTwips(twips); }

    SettingsStore& store;
    SpeakerVolume& speakers;
    PianoKeyboard piano;
    ModMIDI& midi;
    PianoRecorder rec;
    KeyRepeatGuard keyRepeats;
    QPointer<QWidget> mainWindow;
    QElapsedTimer sinceTick;
    qint64 ticksDone = 0;
    const DisplayScale scale;
    const QString chordFile;
    bool minimised = false;
    bool closedOnce = false;
    bool placed = false;
    PianoWindowHost* host = nullptr;

    // Controls, each with its name as object name (array items as name(index)): tests and
    // tools find them as a person does.
    // btnNote(0..27) the white keys, btnNote(28..55) the label row (28 under the rightmost key).
    std::array<PianoKeyButton*, 56> btnNote{};
    std::array<PianoKeyButton*, 20> btnNoteBlack{};
    QComboBox *cmbInstruments = nullptr, *cmbAltInstruments = nullptr, *cmbChord = nullptr;
    GGCommand* btnDrums = nullptr;
    QCheckBox* chkDrums = nullptr;
    std::array<QRadioButton*, 5> optOctave{};
    QScrollBar *hsTone = nullptr, *hsVolume = nullptr, *hsAutoChord = nullptr,
               *hsDxVolume = nullptr;
    QPushButton *btnTone = nullptr, *btnMidiVolume = nullptr, *btnVolume = nullptr,
                *btnAbout = nullptr;
    QCheckBox *chkReverb = nullptr, *btnMidi = nullptr, *chkShowKeys = nullptr,
              *chkInterface = nullptr;
    QLabel* lblAutoChord = nullptr;
    QLineEdit* txtNotes = nullptr;
    QFrame* frmAdvanced = nullptr;

    // The recording and the song slots.
    QPushButton *btnRec = nullptr, *btnPlay = nullptr, *btnClear = nullptr, *btnOpen = nullptr,
                *btnSave = nullptr;
    QComboBox* cmbSong = nullptr;
    // The robot player, in the lower panel.
    QGroupBox* fraRobot = nullptr;
    QComboBox* cmbRobot = nullptr;
    QCheckBox *chkPlayBeats = nullptr, *chkRecBeats = nullptr;
    QScrollBar* scTempo = nullptr;
    QLabel *lblTempo = nullptr, *Label1 = nullptr;
    QPushButton* btnNormalTempo = nullptr;
    // The place in the lower panel kept free for the music player and the wave capture.
    QWidget* mediaPanelSpot = nullptr;
    // The music player and the wave capture, once the program has put them in their place.
    MediaPanel* mediaPanel = nullptr;
    void nameControls();
};

} // namespace steploom
