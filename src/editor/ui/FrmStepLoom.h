// The main window: one pattern of the store on three stacked grids (kit, synth notes, wave),
// the piano-roll keys, the track rows, the control panel frmBeats with the transport, the synth
// cursor and the beat options, the toolbar, six pop-up lists and the menus of the transport and
// the tools. It binds widgets to the core: user values go to the core setters (Engine,
// Transport, TrackMixer, PatternEditor, WaveSlots) and the widgets show what the core reports
// through the listeners. UI thread; the timer-thread listener calls only post to it.
#pragma once

#include "controls/DisplayScale.h"
#include "editor/PatternEditor.h"
#include "engine/EngineListener.h"
#include "files/ProjectListener.h"
#include "midi/SyncSource.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <array>

class QAction;
class QCheckBox;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;

namespace steploom {

class EditBinding;
class GGCommand;
class MainWindowHost;
class MainWindowSongMode;
class MidiDevices;
class MuteBox;
class NoteLabel;
class PlayheadMarker;
class PianoRollStrip;
class Prompts;
class Spinner;
class StepGrid;
class ToolButton;
class ValueLabel;
class WaveSlots;

class FrmStepLoom : public QMainWindow, public EngineListener, public ProjectListener {
    Q_OBJECT
public:
    FrmStepLoom(Engine& engine, WaveSlots& waveSlotTable, MidiDevices& devices, Prompts& prompts,
                QWidget* parent = nullptr);
    ~FrmStepLoom() override;

    // Public operations of the window.
    void RefreshPattern(int& pattern);
    void RefreshPattern() {
        int p = -1;
        RefreshPattern(p);
    }
    void HidePopupLists();
    void hidePopupLists() override { HidePopupLists(); }
    void PaintPanels();
    void ShowSynthCursor();
    // Shows the synth cursor, its labels and the note length after the editor changed them
    // (also after keyboard commands).
    void refreshSynthControls();
    // The device menu: index 0 = "Midi Mapper", 1..n = the devices.
    void selectMidiDevice(int index);
    void setBeatOption(int option); // 0 = 4/4, 1 = 3/4, 2 = 2/4
    void togglePiano();
    // Starts the volume mixer (MixerPath); failures are ignored.
    void openMixer();
    // Looks for the volume mixer and keeps the wave editor setting (DesktopTools):
    // `mixerSetting` and `waveEditorSetting` are the settings "MixerProgram" and "WaveEditor"
    // (empty: the installed programs), `settingsFile` is named when no wave editor is found.
    // "&Open Mixer" is enabled when a mixer was found. Made at construction with no settings.
    void findTools(const QString& mixerSetting, const QString& waveEditorSetting,
                   const QString& settingsFile);
    // The pattern-editing commands (menus, clipboards, keys, dialogs); made at construction.
    EditBinding* editBinding = nullptr;
    // Main mode on (pattern editing) or off (song mode shows): the menus and buttons that edit
    // patterns follow; Stop is disabled either way.
    void enableMainMode(bool enabled);
    // The "Song &Mode" menu item: offered once song mode is there to switch to (its choice is
    // told by songModeMenuChosen), and named for the mode it leads to.
    void offerSongMode();
    void showSongModeMenuFor(bool songModeShowing);
    // The toolbar above a window laid over the client area (the song window).
    void raiseToolbar();
    // The keyboard focus goes to the piano-roll keys, where the window's keys are handled.
    void focusPianoRoll();
    // The "Piano" menu item, as chosen (the piano window shows or hides).
    void choosePianoMenu();
    // The entries of "Midi &Devices" before the input and the clock: "Midi Mapper" and the
    // devices.
    int midiDeviceCount() const;

    PatternEditor& editor() { return patternEditor; }

    // The volume mixer found by findTools; empty when none is installed.
    QString MixerPath;
    // The program around the window (null: the window on its own) and song mode while the
    // song window shows (null otherwise). Neither is owned; each is unset before it goes.
    void setHost(MainWindowHost* programHost) { host = programHost; }
    void setSongMode(MainWindowSongMode* songMode) { songModeTarget = songMode; }
    MainWindowSongMode* songMode() const { return songModeTarget; }
    // The step the playhead shows (0..15), -1 when it is hidden.
    int playheadStep() const { return shownPlayheadStep; }

    // What the program does with the window's controls, as a press on them would.
    // Play (the pattern, looping).
    void play();
    // Stop, when it is enabled.
    void stop();
    // The "Disable" box: the piano window does not come up over this window.
    bool locked() const;
    void setLocked(bool on);
    // Pops up the "Midi &Devices" menu at `at` (global coordinates).
    void popupMidiDevices(QPoint at);
    // The device checked in "Midi &Devices" (0 = "Midi Mapper"), -1 when none is.
    int checkedMidiDevice() const;
    // "Send MIDI &Clock" set as the settings keep it (the host is told, as by a choice).
    void setSendMidiClock(bool on);
    // The "Sync" submenu shows `source` as chosen (the host is not told) and the status line
    // `status` ("" = none); "Be JACK Timebase Master" as `timebaseMaster`, enabled under JACK
    // Transport. While a source is chosen a UI timer shows its tempo in the tempo box and the
    // peers (Link) in the status line (pollOutsideGrid).
    void showSync(SyncSource source, const QString& status, bool timebaseMaster);
    // The status line's text ("" while none is shown).
    QString syncStatusText() const;
    // UI timer: the outside grid's tempo and peers, read from the engine's grid follower.
    void pollOutsideGrid();
    // "Sorted List" of the instrument menus.
    bool sortedInstrumentList() const;
    // Sets the MIDI channel and step spinners of the synth cursor (as their arrows do).
    void setSynthCursorControls(int midiChannel, int step);

    // Display scale (fixed at load) and panel settings.
    DisplayScale displayScale() const { return scale; }
    int CellWidth = 29;
    int CellHeight = 17;
    bool PatternEmpty = true;
    QColor PanelColor1{135, 175, 235};
    QColor PanelColor2{175, 200, 225};
    QString CanvasFile;
    int TrackMenuSection = 0;
    int TrackMenuTrack = 0;

    // Shows `port` ("" = None) as the chosen input, as a choice in the menu does.
    void selectMidiInput(const QString& port);
    QString midiInputName() const { return chosenMidiInput; }
    // The pattern number spinner (as its arrows set it).
    void setPatternNumber(int value);
    // "&About" of the Help menu: its text; its choice is told by aboutChosen.
    void setAboutText(const QString& text);
    // The window title: `title` with Qt's unsaved-changes marker ("[*]") after it, so the
    // desktop shows the marker after the project's name while the project is modified. The
    // window follows the engine's Modified flag on every mailbox drain.
    void showProjectTitle(const QString& title);
    // The piano window shows (the "Piano" menu item is checked).
    bool pianoShown() const;
    // Files dropped on the range label are taken there (and do nothing), not by the window.
    void takeDropsOnRangeLabel();
    QTimer tmrSinglePattern;
    // Carries out the sequencers' requests (next pattern of a range, step cursor) about 60
    // times a second: the ticks post them from the audio thread without waiting.
    QTimer tmrMailbox;
    // The title carries the unsaved-changes marker (see showProjectTitle).
    bool titleMarked = false;
    QPointer<QWidget> pianoWindow;

    // EngineListener
    void rangePatternReached(int pattern) override;
    void stepCursorRequested(int step) override;
    void songEntryReached(int entry) override;
    void songStopRequested() override;
    void outsideTransportChanged(bool rolling) override;
    void patternShown(int pattern) override;
    void transportChanged() override;
    void trackSettingChanged() override;
    void focusKitGrid() override;
    void processPendingEvents() override;
    // ProjectListener
    void projectReset() override;
    void projectLoaded() override;
    void beatLengthSelected(int lastStep) override;
    void descriptionsChanged() override;
    void waveSlotChanged(int slot) override;

signals:
    // "&About" was chosen (F1).
    void aboutChosen();
    // Help > "&Keyboard Shortcuts" was chosen: the program shows the shortcut sheet.
    void keyboardShortcutsChosen();
    // "Song &Mode" (or "Main &Mode") was chosen, from the menu or with F5.
    void songModeMenuChosen();
    // A click on "Write" (the piano window takes the keyboard or hands it back).
    void writeModeClicked(bool on);
    // A toolbar command this window does not carry out itself (New, Save, Open, Cut, Copy,
    // Paste, Song Mode, New Pattern): the file, clipboard and song commands pick it up.
    void toolCommandRequested(int index, Qt::MouseButton button, Qt::KeyboardModifiers mods);
    // A double click on the pattern label: the description dialog of the displayed pattern.
    void patternDescriptionRequested(int pattern);

protected:
    void closeEvent(QCloseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The title's unsaved-changes marker follows the engine's Modified flag.
    void showModified();
    void buildMenus();
    void fillMidiInputMenu();
    void buildSyncMenu();
    void setSyncStatus(const QString& text);
    void buildToolbar(QWidget* client);
    void buildTrackRows(QWidget* client);
    void buildGrids(QWidget* client);
    void buildPanel(QWidget* client);
    void buildPopupLists(QWidget* client);
    void wireTransport();
    void bindEditCommands();
    int panelLeft(int option) const; // frmBeats' left edge for a beat option

    // Pop-up lists.
    QListWidget* makeList(QWidget* client, bool cyanText);
    void openList(QListWidget* list, QPoint at);
    bool anyListVisible() const;
    void toggleTempoList();
    void togglePatternList();
    void toggleNoteLengthList();
    void toggleVolumeList(int section, int track);
    void toggleInstrumentList(bool synth, int track);
    void fillInstrumentList(bool synth);
    void fillPatternList();

    // Grids.
    void gridPressed(bool wave, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons);
    void gridMoved(bool wave, QPoint pos, Qt::MouseButtons buttons);
    void gridReleased(bool wave, QPoint pos, Qt::MouseButton button);
    bool cellSet(bool wave, int step, int track) const;
    void redrawTrackCells(bool wave, int track);

    // Synth controls.
    void pianoRollPressed(QPoint pos);

    // Tracks.
    void muteRightReleased(TrackSection section, int track, Qt::KeyboardModifiers mods);
    void runMenuCommand(TrackCommand command);
    bool hasSamplePath(int track) const;

    // Transport and tools.
    void toolReleased(int index, Qt::MouseButton button, Qt::KeyboardModifiers mods);
    // Opens `sample` in the wave editor (none: the editor alone); without an editor a sample
    // opens with the desktop's default program, and the menu command says how to name an editor.
    void editWave(const QString& sample, bool fromSampleLabel);
    void importSample(int slot);
    void sampleLabelReleased(int slot, Qt::MouseButton button, Qt::KeyboardModifiers mods);
    void applyDrag(PatternEditor::DragTarget target, int xPixels, int track = 0);

    Engine& engine;
    WaveSlots& waveSlots;
    MidiDevices& devices;
    Prompts& prompts;
    PatternEditor patternEditor;
    QString chosenMidiInput;
    const DisplayScale scale;
    int px(int normalPixels) const { return scale.px(normalPixels); }

    struct Pressed {
        bool active = false;
        int step = 0;
        int track = 0;
        QRect rect;
    } pressedCell;
    int volumeSection = 0;
    int volumeTrack = 0;
    int instrumentTrack = 0;
    int beatOption = 0;

    // The playhead: one marker over each of the kit, synth and wave grids.
    void updatePlayhead();
    std::array<PlayheadMarker*, 3> playheadMarkers{};
    int shownPlayheadStep = -1;

    MainWindowHost* host = nullptr;
    QString waveEditorSetting, settingsFileName;
    MainWindowSongMode* songModeTarget = nullptr;

    // Controls, named as the window's rules name them, each with its name as object name
    // (array items as name(index)): tests and tools find them as a person does.
    std::array<ToolButton*, 13> btnTool{};
    StepGrid* PicKitBtns = nullptr;
    StepGrid* PicWaveBtns = nullptr;
    PianoRollStrip* PicKeys = nullptr;
    std::array<NoteLabel*, 128> LblNote{};
    std::array<ValueLabel*, 8> LblKitInst{}, LblKitVol{}, LblSynthInst{}, LblSynthVol{},
        LblSample{}, LblWaveVol{}, LblFreq{};
    std::array<Spinner*, 8> VsbKitInst{}, VsbKitVol{}, VsbSynthInst{}, VsbSynthVol{}, VsbWaveVol{},
        VsbFreq{};
    std::array<QPushButton*, 8> CmdOpen{}, CmdDelWave{};
    std::array<MuteBox*, 8> ChkKitMute{}, ChkSynthMute{}, ChkWaveMute{};
    QWidget* frmBeats = nullptr;
    ValueLabel *LblPtrnNo = nullptr, *LblTempo = nullptr, *lblPatterns = nullptr,
               *LblMidiChan = nullptr, *LblStep = nullptr, *LblNoteLen = nullptr;
    Spinner *VsbPtrnNo = nullptr, *VsbTempo = nullptr, *VsbPatterns = nullptr,
            *VsbMidiChan = nullptr, *VsbStep = nullptr;
    std::array<Spinner*, 3> VsbNoteLen{};
    QPushButton *CmdPlay = nullptr, *CmdPlayNoLoop = nullptr, *chkTonnika = nullptr;
    GGCommand *CmdStop = nullptr, *btnAddPattern = nullptr, *CmdDelNote = nullptr,
              *CmdTrans = nullptr;
    QCheckBox *ChkWrite = nullptr, *chkLock = nullptr;
    std::array<QRadioButton*, 3> optBeats{};
    QListWidget *lstPattern = nullptr, *lstTempo = nullptr, *lstNoteLength = nullptr,
                *lstVolume = nullptr, *lstInstruments = nullptr, *lstInstSynth = nullptr;
    QMenu* mnuMidiDevices = nullptr;
    QList<QAction*> mnuDevs;
    // "Midi &Input" ("None", then the ports midiInputPorts gives, listed anew each time the
    // menu opens) and "Send MIDI &Clock", both under "Midi &Devices".
    QMenu* mnuMidiInput = nullptr;
    QAction* mnuSendClock = nullptr;
    // The "Sync" submenu: one item per source (None, Ableton Link, JACK Transport, MIDI Clock
    // In), then "Be JACK Timebase Master".
    QMenu* mnuSync = nullptr;
    std::array<QAction*, 4> mnuSyncItems{};
    QAction* mnuJackMaster = nullptr;
    SyncSource shownSync = SyncSource::None;
    QString syncMessage;          // what the choice of the source said ("" = nothing)
    QLabel* lblSync = nullptr;    // the status line, made when a source is first chosen
    QTimer tmrOutsideGrid;        // polls the outside grid's tempo and peers
    bool showingOutsideTempo = false;
    QAction *mnuMixer = nullptr, *mnuEditWave = nullptr, *mnuPiano = nullptr,
            *mnuSongMode = nullptr, *mnuWriteSynth = nullptr, *mnuCursorFollow = nullptr,
            *mnuSortedList = nullptr, *mnuAbout = nullptr, *mnuKeyboardShortcuts = nullptr;
    QMenu* mnuTrackTool = nullptr;
    std::array<QAction*, 7> mnuTrack{};
    void nameControls();
};

} // namespace steploom
