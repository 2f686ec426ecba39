/*
 * Builds and drives the sequencer's main window. The constructor builds it from pixel-positioned
 * controls: a menu bar, kit and wave step grids, 128 synth note labels, a key strip, per-track
 * rows, a side panel, a toolbar and pop-up lists. User input goes to the engine's mixer, transport
 * and pattern editor setters, and the engine and wave slots report back through this window as
 * their listener, which refreshes the labels. The constructor must finish every control before
 * registering as listener and running the first refreshes, and the destructor stops the transport
 * before unregistering. The beat option (4/4, 3/4, 2/4) sets the pattern length, moves the side
 * panel over the unused grid columns, and fixes the window width.
 */
#include "editor/ui/FrmStepLoom.h"
#include "controls/ControlNames.h"

#include "controls/CenterForm.h"
#include "controls/GGCommand.h"
#include "controls/MuteBox.h"
#include "controls/NoteLabel.h"
#include "controls/PlayheadMarker.h"
#include "controls/Spinner.h"
#include "controls/StepGrid.h"
#include "controls/ToolButton.h"
#include "controls/ValueLabel.h"
#include "editor/PianoRoll.h"
#include "editor/ui/MainWindowHost.h"
#include "editor/ui/MainWindowSongMode.h"
#include "editor/ui/PianoRollStrip.h"
#include "engine/Engine.h"
#include "engine/InstrumentNames.h"
#include "files/PathHelpers.h"
#include "files/WaveSlots.h"
#include "midi/MidiOut.h"
#include "system/Prompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>

namespace steploom {

namespace {
// Design positions in pixels at the normal scale; DisplayScale::px converts them.
constexpr int PanelWidth = 117;
// The client area's height in design pixels; the side panel runs from KitTop down to it.
constexpr int ClientHeight = 518;
// Left edges of the side panel for 4/4, 3/4 and 2/4, which cover the grid columns beyond the loop.
// They follow GridLeft plus 29-pixel columns, for example 157 + 12 × 29 = 505 for the 12 steps of
// 3/4.
constexpr int PanelLeft[3] = {624, 505, 388};
// Tops of the kit grid, the synth note labels, the key strip and the wave grid. Each grid area
// holds Tracks rows.
constexpr int KitTop = 15, SynthTop = 160, KeysTop = 305, WaveTop = 376, GridLeft = 157;

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}
} // namespace

FrmStepLoom::FrmStepLoom(Engine& e, WaveSlots& waveSlotTable, MidiDevices& devs, Prompts& pr,
                         QWidget* parent)
    : QMainWindow(parent), engine(e), waveSlots(waveSlotTable), devices(devs), prompts(pr),
      patternEditor(e), scale(DisplayScale::Current()) {
    setWindowTitle(QStringLiteral("Tonnika - StepLoom"));
    // Cell sizes must be set before any build step, since grids, rows and lists are laid out in
    // them.
    CellWidth = scale.cellWidth();
    CellHeight = scale.cellHeight();
    setFont(scale.font());
    // The menu bar may carry a font of its own from the desktop theme; the window's must hold
    // all menus at 2/4, the narrowest window.
    menuBar()->setFont(scale.font());

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);
    auto* topLine = new QFrame(client);
    topLine->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    // The separator line under the menu is given a width beyond any window width, so it spans
    // every beat option.
    topLine->setGeometry(0, 0, 2000, 2);

    // Build order matters: nameControls needs every control to exist, and the later refresh calls
    // need the panel, grids and lists.
    buildMenus();
    buildGrids(client);
    buildTrackRows(client);
    buildPanel(client);
    buildToolbar(client);
    buildPopupLists(client);
    wireTransport();
    bindEditCommands();
    nameControls();

    findTools({}, {}, {});

    // The listener is registered only after all controls exist, because its callbacks write into
    // them.
    engine.setListener(this);
    waveSlots.setListener(this);
    PaintPanels();
    // Beat option 0 fixes the first window size and sets the pattern to 16 steps (last step 15).
    setBeatOption(0);
    trackSettingChanged();
    transportChanged();
    refreshSynthControls();
    // Each track's wave row is filled as if its slot had just changed.
    for (int t = 0; t < Tracks; ++t)
        waveSlotChanged(t);
    RefreshPattern();
    PicKeys->setFocus();
    // Centering comes last, once setBeatOption has fixed the final window size.
    CenterForm(*this);
}

// Transport shutdown comes first, so no sequencer callback can arrive while the listeners are
// being removed.
FrmStepLoom::~FrmStepLoom() {
    // The sequencer must not call into a window that is going away.
    engine.transport.shutdown();
    engine.setListener(nullptr);
    waveSlots.setListener(nullptr);
    // The piano window is deleted only while the guarded pointer still holds it, so a window
    // already gone is not deleted twice.
    if (pianoWindow) delete pianoWindow.data();
}

void FrmStepLoom::play() {
    // Clicking the button runs the same handler as a user press.
    CmdPlay->click();
}

void FrmStepLoom::stop() {
    // Does nothing while Stop is disabled.
    if (CmdStop->isEnabled()) CmdStop->setValue(true);
}

bool FrmStepLoom::locked() const {
    return chkLock->isChecked();
}

void FrmStepLoom::setLocked(bool on) {
    chkLock->setChecked(on);
}

bool FrmStepLoom::sortedInstrumentList() const {
    return mnuSortedList->isChecked();
}

void FrmStepLoom::setSynthCursorControls(int midiChannel, int step) {
    VsbMidiChan->setValue(midiChannel);
    VsbStep->setValue(step);
}

void FrmStepLoom::setPatternNumber(int value) {
    VsbPtrnNo->setValue(value);
}

void FrmStepLoom::setAboutText(const QString& text) {
    mnuAbout->setText(text);
}

void FrmStepLoom::showProjectTitle(const QString& title) {
    // "[*]" is Qt's place for the modified marker. Once it is in the title, showModified may
    // switch the marker on and off.
    setWindowTitle(title + QStringLiteral("[*]"));
    titleMarked = true;
    showModified();
}

void FrmStepLoom::showModified() {
    // Qt warns when the title has no marker; the constructor's plain title has none.
    const bool modified = engine.modified();
    // The window's modified flag is changed only when it differs from the engine's state.
    if (titleMarked && isWindowModified() != modified) setWindowModified(modified);
}

bool FrmStepLoom::pianoShown() const {
    return mnuPiano->isChecked();
}

void FrmStepLoom::takeDropsOnRangeLabel() {
    lblPatterns->setAcceptFiles(true);
}

void FrmStepLoom::nameControls() {
    setControlNames({
        {PicKitBtns, "PicKitBtns"},
        {PicWaveBtns, "PicWaveBtns"},
        {PicKeys, "PicKeys"},
        {frmBeats, "frmBeats"},
        {LblPtrnNo, "LblPtrnNo"},
        {LblTempo, "LblTempo"},
        {lblPatterns, "lblPatterns"},
        {LblMidiChan, "LblMidiChan"},
        {LblStep, "LblStep"},
        {LblNoteLen, "LblNoteLen"},
        {VsbPtrnNo, "VsbPtrnNo"},
        {VsbTempo, "VsbTempo"},
        {VsbPatterns, "VsbPatterns"},
        {VsbMidiChan, "VsbMidiChan"},
        {VsbStep, "VsbStep"},
        {CmdPlay, "CmdPlay"},
        {CmdPlayNoLoop, "CmdPlayNoLoop"},
        {chkTonnika, "chkTonnika"},
        {CmdStop, "CmdStop"},
        {btnAddPattern, "btnAddPattern"},
        {CmdDelNote, "CmdDelNote"},
        {CmdTrans, "CmdTrans"},
        {ChkWrite, "ChkWrite"},
        {chkLock, "chkLock"},
        {lstPattern, "lstPattern"},
        {lstTempo, "lstTempo"},
        {lstNoteLength, "lstNoteLength"},
        {lstVolume, "lstVolume"},
        {lstInstruments, "lstInstruments"},
        {lstInstSynth, "lstInstSynth"},
        {mnuMidiDevices, "mnuMidiDevices"},
        {mnuMidiInput, "mnuMidiInput"},
        {mnuSendClock, "mnuSendClock"},
        {mnuMixer, "mnuMixer"},
        {mnuEditWave, "mnuEditWave"},
        {mnuPiano, "mnuPiano"},
        {mnuSongMode, "mnuSongMode"},
        {mnuWriteSynth, "mnuWriteSynth"},
        {mnuCursorFollow, "mnuCursorFollow"},
        {mnuSortedList, "mnuSortedList"},
        {mnuAbout, "mnuAbout"},
        {mnuTrackTool, "mnuTrackTool"},
    });
    setItemNames(btnTool, "btnTool");
    setItemNames(LblNote, "LblNote");
    setItemNames(LblKitInst, "LblKitInst");
    setItemNames(LblKitVol, "LblKitVol");
    setItemNames(LblSynthInst, "LblSynthInst");
    setItemNames(LblSynthVol, "LblSynthVol");
    setItemNames(LblSample, "LblSample");
    setItemNames(LblWaveVol, "LblWaveVol");
    setItemNames(LblFreq, "LblFreq");
    setItemNames(VsbKitInst, "VsbKitInst");
    setItemNames(VsbKitVol, "VsbKitVol");
    setItemNames(VsbSynthInst, "VsbSynthInst");
    setItemNames(VsbSynthVol, "VsbSynthVol");
    setItemNames(VsbWaveVol, "VsbWaveVol");
    setItemNames(VsbFreq, "VsbFreq");
    setItemNames(CmdOpen, "CmdOpen");
    setItemNames(CmdDelWave, "CmdDelWave");
    setItemNames(ChkKitMute, "ChkKitMute");
    setItemNames(ChkSynthMute, "ChkSynthMute");
    setItemNames(ChkWaveMute, "ChkWaveMute");
    setItemNames(VsbNoteLen, "VsbNoteLen");
    setItemNames(optBeats, "optBeats");
    setItemNames(mnuDevs, "mnuDevs");
    setItemNames(mnuTrack, "mnuTrack");
}

void FrmStepLoom::offerSongMode() {
    mnuSongMode->setEnabled(true);
}

void FrmStepLoom::showSongModeMenuFor(bool songModeShowing) {
    // The caption names the mode the menu item switches to; the '&' keeps Alt+M as its key in both
    // captions.
    mnuSongMode->setText(songModeShowing ? QStringLiteral("Main &Mode")
                                         : QStringLiteral("Song &Mode"));
}

void FrmStepLoom::raiseToolbar() {
    // The buttons' parent is the toolbar strip, so raising it keeps the toolbar above the grids
    // and rows.
    btnTool[0]->parentWidget()->raise();
}

void FrmStepLoom::focusPianoRoll() {
    PicKeys->setFocus();
}

void FrmStepLoom::choosePianoMenu() {
    mnuPiano->trigger();
}

int FrmStepLoom::midiDeviceCount() const {
    // Includes the Midi Mapper entry, so this is one more than the number of output devices.
    return static_cast<int>(mnuDevs.size());
}

void FrmStepLoom::songEntryReached(int entry) {
    // Song events are passed on only while a song mode target is set; otherwise they are ignored.
    if (songModeTarget) songModeTarget->songEntryReached(entry);
}

void FrmStepLoom::songStopRequested() {
    if (songModeTarget) songModeTarget->songStopRequested();
}

void FrmStepLoom::closeEvent(QCloseEvent* ev) {
    // Playback stops and the piano window closes with the main window, so neither outlives it.
    if (engine.transport.playing()) engine.transport.stop();
    if (pianoWindow) pianoWindow->close();
    ev->accept();
}

void FrmStepLoom::keyPressEvent(QKeyEvent* ev) {
    // Any key press first closes the pop-up lists, then gets the normal handling.
    HidePopupLists();
    QMainWindow::keyPressEvent(ev);
}

// ---------------------------------------------------------------------------------------------
// Layout

void FrmStepLoom::buildMenus() {
    QMenuBar* bar = menuBar();
    mnuMidiDevices = bar->addMenu(QStringLiteral("Midi &Devices"));
    // Entry 0 is the Midi Mapper and entry i is device i − 1. For example, two devices give three
    // checkable entries: Midi Mapper, device 0 and device 1.
    const int count = devices.count();
    engine.vars.MidiOutCount = count;
    for (int i = 0; i <= count; ++i) {
        QAction* a = mnuMidiDevices->addAction(
            i == 0 ? QStringLiteral("Midi Mapper") : QString::fromStdString(devices.name(i - 1)));
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, i] { selectMidiDevice(i); });
        // The host hears only of the entry that becomes checked, not of the one being unchecked.
        connect(a, &QAction::toggled, this, [this, i](bool on) {
            if (on && host) host->midiDeviceChecked(i);
        });
        mnuDevs.append(a);
    }
    // Opening the device menu stops a playing transport; when nothing plays, it closes the pop-up
    // lists instead.
    connect(mnuMidiDevices, &QMenu::aboutToShow, this, [this] {
        if (engine.transport.playing())
            engine.transport.stop();
        else
            HidePopupLists();
    });
    mnuMidiDevices->addSeparator();
    mnuMidiInput = mnuMidiDevices->addMenu(QStringLiteral("Midi &Input"));
    connect(mnuMidiInput, &QMenu::aboutToShow, this, [this] { fillMidiInputMenu(); });
    // The input menu is filled once here so it has entries before it is first opened, and refilled
    // on every opening.
    fillMidiInputMenu();
    mnuSendClock = mnuMidiDevices->addAction(QStringLiteral("Send MIDI &Clock"));
    mnuSendClock->setCheckable(true);
    connect(mnuSendClock, &QAction::toggled, this, [this](bool on) {
        if (host) host->sendMidiClock(on);
    });
    buildSyncMenu();

    QMenu* synthEdit = bar->addMenu(QStringLiteral("&Synth Edit"));
    mnuWriteSynth = synthEdit->addAction(QStringLiteral("Write Synth"));
    mnuWriteSynth->setCheckable(true);
    mnuWriteSynth->setShortcut(Qt::Key_F2);
    // The triggered signal carries the new check state. That state is copied to the panel's Write
    // Synth box and to the pattern editor, then focus returns to the key strip.
    connect(mnuWriteSynth, &QAction::triggered, this, [this](bool on) {
        ChkWrite->setChecked(on);
        patternEditor.setWriteMode(on);
        PicKeys->setFocus();
    });
    mnuCursorFollow = synthEdit->addAction(QStringLiteral("Cursor Follow Beats"));
    mnuCursorFollow->setCheckable(true);
    connect(mnuCursorFollow, &QAction::toggled, this,
            [this](bool on) { engine.vars.CursorFollowBeats.store(on); });
    mnuSortedList = synthEdit->addAction(QStringLiteral("Sorted List"));
    mnuSortedList->setCheckable(true);
    connect(mnuSortedList, &QAction::toggled, this, [this] {
        // Closed first: an open list emptied here would stay as a blank box over the grid.
        HidePopupLists();
        lstInstruments->clear();
        lstInstSynth->clear();
    });

    QMenu* tools = bar->addMenu(QStringLiteral("&Tools"));
    mnuMixer = tools->addAction(QStringLiteral("&Open Mixer"));
    mnuMixer->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    connect(mnuMixer, &QAction::triggered, this, &FrmStepLoom::openMixer);
    mnuEditWave = tools->addAction(QStringLiteral("&Edit Wave..."));
    mnuEditWave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    connect(mnuEditWave, &QAction::triggered, this, [this] { editWave({}, false); });
    mnuPiano = tools->addAction(QStringLiteral("&Piano"));
    mnuPiano->setCheckable(true);
    mnuPiano->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    connect(mnuPiano, &QAction::triggered, this, [this] {
        // A checkable action has already flipped its check when triggered. Flipping it back leaves
        // togglePiano to set the final state.
        mnuPiano->setChecked(!mnuPiano->isChecked()); // the toggle owns the check mark
        togglePiano();
    });

    mnuSongMode = bar->addAction(QStringLiteral("Song &Mode"));
    mnuSongMode->setEnabled(false); // the song window arrives with song mode
    connect(mnuSongMode, &QAction::triggered, this, &FrmStepLoom::songModeMenuChosen);

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    mnuAbout = help->addAction(QStringLiteral("&About"));
    mnuAbout->setShortcut(Qt::Key_F1);
    connect(mnuAbout, &QAction::triggered, this, &FrmStepLoom::aboutChosen);
    mnuKeyboardShortcuts = help->addAction(QStringLiteral("&Keyboard Shortcuts"));
    mnuKeyboardShortcuts->setStatusTip(
        QStringLiteral("Every key of the main window, the song window and the piano window"));
    connect(mnuKeyboardShortcuts, &QAction::triggered, this, &FrmStepLoom::keyboardShortcutsChosen);
    // The status line under the grids shows the menus' status tips (a recent entry's path).
    statusBar()->setSizeGripEnabled(false);

    mnuTrackTool = new QMenu(this);
    // The captions pad spaces to line up the modifier-click hints. The null entry at index 4
    // becomes a separator, so mnuTrack keeps the same seven indices as the commands array.
    const char* items[7] = {"Clear",
                            "Solo",
                            "Alternate",
                            "Random             Shift+Right-Click",
                            nullptr,
                            "Switch Left         Ctrl+Right-Click",
                            "Switch Right       Alt+Right-Click"};
    const TrackCommand commands[7] = {TrackCommand::Clear,      TrackCommand::Solo,
                                      TrackCommand::Alternate,  TrackCommand::Random,
                                      TrackCommand::OpenMenu,   TrackCommand::SwitchLeft,
                                      TrackCommand::SwitchRight};
    for (int i = 0; i < 7; ++i) {
        if (!items[i]) {
            mnuTrack[i] = mnuTrackTool->addSeparator();
            continue;
        }
        mnuTrack[i] = mnuTrackTool->addAction(QString::fromLatin1(items[i]));
        const TrackCommand c = commands[i];
        connect(mnuTrack[i], &QAction::triggered, this, [this, c] { runMenuCommand(c); });
    }
}

void FrmStepLoom::buildToolbar(QWidget* client) {
    auto* bar = new QWidget(client);
    // The strip starts 2 pixels above the client area, over the separator line.
    bar->setGeometry(0, -2, 2000, px(18));
    int x = 4;
    for (int i = 0; i < 13; ++i) {
        btnTool[i] = new ToolButton(i, bar);
        // At the large scale, each button widens by the scaled extra of a 20-pixel design width
        // and takes the scaled strip height.
        if (scale.large()) btnTool[i]->setFixedSize(btnTool[i]->width() + px(20) - 20, px(18));
        // Gaps go before buttons 3, 6, 8 and 12, which gives groups 0–2, 3–5, 6–7, 8–11 and 12.
        if (i == 3 || i == 6 || i == 8 || i == 12)
            x += px(6); // group gaps: file, clipboard, transport, windows, new pattern
        btnTool[i]->move(x, px(1));
        x += btnTool[i]->width();
        connect(btnTool[i], &ToolButton::toolReleased, this, &FrmStepLoom::toolReleased);
    }
    // Raising the strip keeps it above the grids created before it.
    bar->raise();
}

void FrmStepLoom::buildGrids(QWidget* client) {
    PicKitBtns = new StepGrid(CellWidth, CellHeight, client);
    PicKitBtns->move(px(GridLeft), px(KitTop));
    PicWaveBtns = new StepGrid(CellWidth, CellHeight, client);
    PicWaveBtns->move(px(GridLeft), px(WaveTop));
    PicWaveBtns->setAcceptDrops(true);
    // Both grids share one set of handlers; the wave flag tells them apart.
    for (bool wave : {false, true}) {
        StepGrid* g = wave ? PicWaveBtns : PicKitBtns;
        connect(g, &StepGrid::pressed, this,
                [this, wave](QPoint p, Qt::MouseButton b, Qt::MouseButtons bs) {
                    gridPressed(wave, p, b, bs);
                });
        connect(g, &StepGrid::moved, this,
                [this, wave](QPoint p, Qt::MouseButtons bs) { gridMoved(wave, p, bs); });
        connect(g, &StepGrid::released, this,
                [this, wave](QPoint p, Qt::MouseButton b, Qt::MouseButtons) {
                    gridReleased(wave, p, b);
                });
    }
    connect(PicWaveBtns, &StepGrid::filesDropped, this, [this](const QStringList& files, QPoint p) {
        // The drop row is the cursor's y divided by the cell height. For example, a drop inside
        // the fourth row gives start 3, and only rows 0 to 7 are passed on.
        const int start = p.y() / CellHeight;
        if (start <= 7) waveSlots.DropSamples(start, files);
    });

    for (int i = 0; i < 128; ++i) {
        // Label i sits at channel row i / 16 and step column i % 16. For example, label 37 is row
        // 2, column 5, and pressing it sets channel 2 and step 5.
        const int r = i / 16, c = i % 16;
        LblNote[i] = new NoteLabel(i, client);
        LblNote[i]->setGeometry(px(GridLeft) + CellWidth * c, px(SynthTop) + CellHeight * r,
                                CellWidth, CellHeight);
        connect(LblNote[i], &NoteLabel::pressed, this, [this](int idx) {
            HidePopupLists();
            VsbMidiChan->setValue(idx / 16);
            VsbStep->setValue(idx % 16);
        });
    }

    PicKeys = new PianoRollStrip(client);
    PicKeys->setTwipsPerPixel(scale.twipsPerPixel());
    PicKeys->move(px(14), px(KeysTop));
    connect(PicKeys, &PianoRollStrip::pressed, this, &FrmStepLoom::pianoRollPressed);
    // Releasing the key strip ends the note the press started in the pattern editor.
    connect(PicKeys, &PianoRollStrip::released, this, [this] { patternEditor.releaseNote(); });
}

void FrmStepLoom::buildTrackRows(QWidget* client) {
    // The spinners stay hidden: they hold each value's range and report changes, while the labels
    // beside them show the value and turn wheel turns into spinner steps.
    auto hiddenSpinner = [client](int lo, int hi, int v) {
        auto* s = new Spinner(lo, hi, v, client);
        s->hide();
        return s;
    };
    for (int t = 0; t < Tracks; ++t) {
        // Rows keep the grid's raster so that each name sits beside its track's cells.
        const int rh = CellHeight;
        const int ky = px(KitTop) + rh * t, sy = px(SynthTop) + rh * t, wy = px(WaveTop) + rh * t;
        LblKitInst[t] = new ValueLabel(QString(), client);
        LblKitInst[t]->setGeometry(px(8), ky, px(117), rh);
        LblKitVol[t] = new ValueLabel(QString(), client);
        // The width is given as a difference of scaled positions so the right edge lands exactly
        // at the scaled grid start, whatever the rounding of px.
        LblKitVol[t]->setGeometry(px(125), ky, px(157) - px(125), rh);
        VsbKitInst[t] = hiddenSpinner(TrackMixer::KitInstrumentMin, TrackMixer::KitInstrumentMax,
                                      TrackMixer::DefaultKitInstruments[t]);
        VsbKitVol[t] = hiddenSpinner(0, 127, 100);

        LblSynthInst[t] = new ValueLabel(QString(), client);
        LblSynthInst[t]->setGeometry(px(8), sy, px(117), rh);
        LblSynthVol[t] = new ValueLabel(QString(), client);
        LblSynthVol[t]->setGeometry(px(125), sy, px(157) - px(125), rh);
        VsbSynthInst[t] = hiddenSpinner(0, 127, TrackMixer::DefaultSynthPrograms[t]);
        VsbSynthVol[t] = hiddenSpinner(0, 127, 100);

        LblSample[t] = new ValueLabel(QString(), client);
        LblSample[t]->setGeometry(px(8), wy, px(109) - px(8), rh);
        LblSample[t]->setAcceptFiles(true);
        LblSample[t]->setToolTip(QStringLiteral("Click to import a wave sample"));
        CmdOpen[t] = new QPushButton(QStringLiteral("..."), client);
        CmdOpen[t]->setGeometry(px(109), wy, px(125) - px(109), rh);
        CmdOpen[t]->setFocusPolicy(Qt::NoFocus);
        CmdOpen[t]->setToolTip(QStringLiteral("Import Wave Sample"));
        CmdOpen[t]->setAcceptDrops(true);
        CmdOpen[t]->installEventFilter(this);
        LblWaveVol[t] = new ValueLabel(QString(), client);
        LblWaveVol[t]->setGeometry(px(125), wy, px(157) - px(125), rh);
        VsbWaveVol[t] = hiddenSpinner(0, 100, 100);

        // Spinner and wheel input go to the core setters; the labels show what they report.
        TrackMixer& m = engine.mixer;
        connect(VsbKitInst[t], &Spinner::valueChanged, this,
                [this, t, &m](int v) { HidePopupLists(), m.setKitInstrument(t, v); });
        connect(VsbKitVol[t], &Spinner::valueChanged, this,
                [t, &m](int v) { m.setKitVolume(t, v); });
        connect(VsbSynthInst[t], &Spinner::valueChanged, this,
                [this, t, &m](int v) { HidePopupLists(), m.setSynthProgram(t, v); });
        connect(VsbSynthVol[t], &Spinner::valueChanged, this,
                [t, &m](int v) { m.setSynthVolume(t, v); });
        connect(VsbWaveVol[t], &Spinner::valueChanged, this,
                [t, &m](int v) { m.setWaveVolume(t, v); });
        connect(LblKitInst[t], &ValueLabel::wheeled, this,
                [this, t](int d) { VsbKitInst[t]->setValue(VsbKitInst[t]->value() + d); });
        connect(LblKitVol[t], &ValueLabel::wheeled, this,
                [this, t](int d) { VsbKitVol[t]->setValue(VsbKitVol[t]->value() + d); });
        connect(LblSynthInst[t], &ValueLabel::wheeled, this,
                [this, t](int d) { VsbSynthInst[t]->setValue(VsbSynthInst[t]->value() + d); });
        connect(LblSynthVol[t], &ValueLabel::wheeled, this,
                [this, t](int d) { VsbSynthVol[t]->setValue(VsbSynthVol[t]->value() + d); });
        connect(LblWaveVol[t], &ValueLabel::wheeled, this, [this, t](int d) {
            // The wheel changes the wave volume only while its spinner is enabled.
            if (VsbWaveVol[t]->isEnabled()) VsbWaveVol[t]->setValue(VsbWaveVol[t]->value() + d);
        });

        connect(LblKitInst[t], &ValueLabel::clicked, this,
                [this, t] { toggleInstrumentList(false, t); });
        connect(LblSynthInst[t], &ValueLabel::clicked, this,
                [this, t] { toggleInstrumentList(true, t); });
        connect(LblKitVol[t], &ValueLabel::clicked, this, [this, t] { toggleVolumeList(0, t); });
        connect(LblSynthVol[t], &ValueLabel::clicked, this, [this, t] { toggleVolumeList(1, t); });
        connect(LblWaveVol[t], &ValueLabel::clicked, this, [this, t] { toggleVolumeList(2, t); });
        connect(LblKitInst[t], &ValueLabel::dragged, this,
                [this, t](int x) { applyDrag(PatternEditor::DragTarget::KitInstrument, x, t); });
        connect(LblSynthInst[t], &ValueLabel::dragged, this,
                [this, t](int x) { applyDrag(PatternEditor::DragTarget::SynthProgram, x, t); });
        connect(LblWaveVol[t], &ValueLabel::doubleClicked, this, [this, t] {
            const int v = engine.mixer.waveVolume(t);
            // Each double-click lowers the volume by 20 until it is 60 or below, then resets it to
            // 100: 100 → 80 → 60 → 100.
            engine.mixer.setWaveVolume(t, v > 60 ? v - 20 : 100);
        });
        connect(LblSample[t], &ValueLabel::released, this,
                [this, t](Qt::MouseButton b, Qt::KeyboardModifiers m) {
                    sampleLabelReleased(t, b, m);
                });
        connect(LblSample[t], &ValueLabel::filesDropped, this,
                [this, t](const QStringList& files) { waveSlots.DropSamples(t, files); });
        connect(CmdOpen[t], &QPushButton::clicked, this, [this, t] { importSample(t); });
    }
}

void FrmStepLoom::buildPanel(QWidget* client) {
    frmBeats = new QWidget(client);
    frmBeats->setAutoFillBackground(true);
    // The panel's top is at KitTop, so positions inside it are measured from there.
    frmBeats->setGeometry(panelLeft(0), px(KitTop), px(PanelWidth), px(ClientHeight - KitTop));
    QWidget* p = frmBeats;
    const int X = px(16), W = px(99), LW = px(84), rh = CellHeight;
    // Offsets of the synth and wave areas inside the panel, which line panel rows up with grid
    // rows.
    const int synthRows = px(SynthTop) - px(KitTop), waveRows = px(WaveTop) - px(KitTop);

    // Mute boxes, right of the grid rows they belong to.
    for (int t = 0; t < Tracks; ++t) {
        // The mute box is centred vertically in its row.
        const int box = px(13), dy = (rh - box) / 2;
        ChkKitMute[t] = new MuteBox(p);
        ChkKitMute[t]->setFixedSize(box, box);
        ChkKitMute[t]->move(1, rh * t + dy);
        ChkSynthMute[t] = new MuteBox(p);
        ChkSynthMute[t]->setFixedSize(box, box);
        ChkSynthMute[t]->move(1, synthRows + rh * t + dy);
        ChkWaveMute[t] = new MuteBox(p);
        ChkWaveMute[t]->setFixedSize(box, box);
        ChkWaveMute[t]->move(1, waveRows + rh * t + dy);
        const std::pair<MuteBox*, TrackSection> boxes[3] = {{ChkKitMute[t], TrackSection::Kit},
                                                            {ChkSynthMute[t], TrackSection::Synth},
                                                            {ChkWaveMute[t], TrackSection::Wave}};
        for (auto [box, section] : boxes) {
            // Each grid area maps to its mute kind, so a click sets the matching mute in the
            // mixer.
            const MuteKind kind = section == TrackSection::Kit     ? MuteKind::Kit
                                  : section == TrackSection::Synth ? MuteKind::Synth
                                                                   : MuteKind::Wave;
            connect(box, &QAbstractButton::clicked, this,
                    [this, kind, t](bool on) { engine.mixer.setMute(kind, t, on); });
            connect(
                box, &MuteBox::rightReleased, this,
                [this, section, t](Qt::KeyboardModifiers m) { muteRightReleased(section, t, m); });
        }
    }

    // Places a label LW wide with its spinner right beside it; together they fill W.
    auto labelRow = [&](ValueLabel*& label, Spinner*& spin, const QString& text, int y, int lo,
                        int hi, int v) {
        label = new ValueLabel(text, p);
        label->setGeometry(X, y, LW, rh);
        spin = new Spinner(lo, hi, v, p);
        spin->setFixedSize(W - LW, rh);
        spin->move(X + LW, y);
    };
    labelRow(LblPtrnNo, VsbPtrnNo, QStringLiteral("Pattern 001"), 0, 0, 99, 0);
    LblPtrnNo->setToolTip(QStringLiteral("Use Alt+Left / Right to select pattern"));
    labelRow(LblTempo, VsbTempo, QStringLiteral("Tempo 120"), rh, 40, 240, 120);
    labelRow(lblPatterns, VsbPatterns, QStringLiteral("Play 001-001"), 2 * rh, 1, 100, 1);
    lblPatterns->setToolTip(QStringLiteral("Play Range"));

    CmdPlay = new QPushButton(QStringLiteral("Play"), p);
    CmdPlay->setGeometry(X, px(55), px(66), px(22));
    CmdPlay->setToolTip(QStringLiteral("Play Pattern"));
    CmdPlay->setDefault(true);
    CmdPlay->setStyleSheet(
        QStringLiteral("QPushButton{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #6fe36f,"
                       "stop:1 #109a10);color:black;border:1px solid #0a5a0a;border-radius:2px;"
                       "font-weight:bold}QPushButton:disabled{background:#9fc59f;color:#557055}"
                       "QPushButton:pressed{background:#0d7d0d}"));
    CmdPlayNoLoop = new QPushButton(p);
    CmdPlayNoLoop->setGeometry(X + px(68), px(55), W - px(68), px(22));
    CmdPlayNoLoop->setToolTip(QStringLiteral("Play Pattern - Single Loop"));
    {
        // A play triangle with a bar: one pass.
        QPixmap icon(14, 12);
        icon.fill(Qt::transparent);
        QPainter ip(&icon);
        ip.setRenderHint(QPainter::Antialiasing);
        ip.setPen(Qt::NoPen);
        ip.setBrush(Qt::black);
        ip.drawPolygon(QPolygon() << QPoint(1, 0) << QPoint(9, 6) << QPoint(1, 12));
        ip.drawRect(10, 0, 3, 12);
        ip.end();
        CmdPlayNoLoop->setIcon(QIcon(icon));
    }
    CmdStop = new GGCommand(QStringLiteral("Stop"), p);
    CmdStop->setGeometry(X, px(80), W, px(22));
    btnAddPattern = new GGCommand(QStringLiteral("Add Pattern"), p);
    btnAddPattern->setGeometry(X, px(105), W, px(22));

    labelRow(LblMidiChan, VsbMidiChan, QStringLiteral("Channel 01"), synthRows, 0, 7, 0);
    labelRow(LblStep, VsbStep, QStringLiteral("Step 01"), synthRows + rh, 0, 15, 0);
    LblNoteLen = new ValueLabel(QStringLiteral("Length 01.00"), p);
    // The length label leaves room for three spinners, each px(8) wide.
    const int lenW = W - 3 * px(8);
    LblNoteLen->setGeometry(X, synthRows + 2 * rh, lenW, rh);
    LblNoteLen->setIndent(1);
    // The three spinners step the length by 1, 10 and 100 units, and the tooltips show one unit as
    // 0.01. The start value 100 therefore matches the label's "01.00".
    const int smallSteps[3] = {1, 10, 100};
    for (int i = 0; i < 3; ++i) {
        VsbNoteLen[i] =
            new Spinner(PatternEditor::NoteLengthMin, PatternEditor::NoteLengthMax, 100, p);
        VsbNoteLen[i]->setSmallChange(smallSteps[i]);
        VsbNoteLen[i]->setFixedSize(px(8), rh);
        VsbNoteLen[i]->move(X + lenW + px(8) * i, synthRows + 2 * rh);
        VsbNoteLen[i]->setToolTip(i == 0 ? QStringLiteral("0.01") : i == 1 ? "0.10" : "1.00");
    }
    CmdDelNote = new GGCommand(QStringLiteral("Delete Note"), p);
    CmdDelNote->setGeometry(X, synthRows + px(54), W, px(21));
    ChkWrite = new QCheckBox(QStringLiteral("Write Synth"), p);
    ChkWrite->setGeometry(X, synthRows + px(77), W, px(17));
    ChkWrite->setFocusPolicy(Qt::NoFocus);
    CmdTrans = new GGCommand(QStringLiteral("Transpose"), p);
    CmdTrans->setGeometry(X, synthRows + px(96), W, px(21));

    chkTonnika = new QPushButton(QStringLiteral("&Tonnika"), p);
    chkTonnika->setCheckable(true);
    chkTonnika->setGeometry(X, px(266), W, px(22));
    chkTonnika->setFocusPolicy(Qt::NoFocus);
    chkLock = new QCheckBox(QStringLiteral("Disable"), p);
    chkLock->setGeometry(X + 2, px(290), W - 2, px(17));
    chkLock->setToolTip(QStringLiteral("Do not bring up Tonnika window"));
    chkLock->setFocusPolicy(Qt::NoFocus);
    // The radio button index equals the beat option passed to setBeatOption.
    const char* beats[3] = {"4/4", "3/4", "2/4"};
    for (int i = 0; i < 3; ++i) {
        optBeats[i] = new QRadioButton(QString::fromLatin1(beats[i]), p);
        optBeats[i]->setGeometry(X + 2, px(309 + 16 * i), W - 2, px(16));
        optBeats[i]->setFocusPolicy(Qt::NoFocus);
        connect(optBeats[i], &QRadioButton::clicked, this, [this, i] { setBeatOption(i); });
    }
    optBeats[0]->setChecked(true);

    for (int t = 0; t < Tracks; ++t) {
        const int y = waveRows + rh * t;
        LblFreq[t] = new ValueLabel(QStringLiteral("22050 Hz"), p);
        LblFreq[t]->setGeometry(X, y, px(60), rh);
        VsbFreq[t] = new Spinner(TrackMixer::FrequencyMin, TrackMixer::FrequencyMax,
                                 TrackMixer::DefaultFrequency, p);
        VsbFreq[t]->setSmallChange(10);
        VsbFreq[t]->setFixedSize(px(76) - px(60), rh);
        VsbFreq[t]->move(X + px(60), y);
        CmdDelWave[t] = new QPushButton(QStringLiteral("Del"), p);
        CmdDelWave[t]->setGeometry(X + px(76), y, W - px(76), rh);
        CmdDelWave[t]->setFocusPolicy(Qt::NoFocus);
        connect(VsbFreq[t], &Spinner::valueChanged, this,
                [this, t](int v) { engine.mixer.setWaveFrequency(t, v); });
        // Dragging the frequency label works only while its spinner is enabled.
        connect(LblFreq[t], &ValueLabel::dragged, this, [this, t](int x) {
            if (VsbFreq[t]->isEnabled()) applyDrag(PatternEditor::DragTarget::Frequency, x, t);
        });
        // The button is disabled and focus moved to the kit grid before the sample is deleted,
        // then the track's wave row is redrawn.
        connect(CmdDelWave[t], &QPushButton::clicked, this, [this, t] {
            CmdDelWave[t]->setEnabled(false);
            PicKitBtns->setFocus();
            waveSlots.deleteSample(t);
            redrawTrackCells(true, t);
        });
    }
}

QListWidget* FrmStepLoom::makeList(QWidget* client, bool cyanText) {
    auto* l = new QListWidget(client);
    l->hide();
    QPalette pal = l->palette();
    pal.setColor(QPalette::Base, QColor(64, 64, 64));
    // Instrument and volume lists use the brighter text colour; pattern, tempo and length lists
    // use the dimmer one.
    pal.setColor(QPalette::Text, cyanText ? QColor(0, 255, 255) : QColor(0, 192, 192));
    pal.setColor(QPalette::Highlight, QColor(0, 192, 192));
    pal.setColor(QPalette::HighlightedText, Qt::black);
    l->setPalette(pal);
    l->setFrameStyle(QFrame::Box | QFrame::Plain);
    l->setUniformItemSizes(true);
    l->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return l;
}

void FrmStepLoom::buildPopupLists(QWidget* client) {
    // Rows are one pixel taller than the font, the same in every list.
    const int rowH = fontMetrics().height() + 1;
    // Multi-column lists: fixed column widths so every name shows whole.
    auto columns = [rowH](QListWidget* l, int cols, int colWidth, int rows) {
        l->setFlow(QListView::TopToBottom);
        l->setWrapping(true);
        l->setResizeMode(QListView::Adjust);
        l->setGridSize(QSize(colWidth, rowH));
        l->resize(cols * colWidth + 6, rows * rowH + 6);
    };
    lstPattern = makeList(client, false);
    // Four columns of 25 rows give 100 cells, and the row index is used as the pattern number.
    columns(lstPattern, 4, px(84), 25);
    lstTempo = makeList(client, false);
    for (const std::string& s : PatternEditor::TempoItems())
        lstTempo->addItem(qs(s));
    lstTempo->resize(px(80), 11 * rowH + 4);
    lstNoteLength = makeList(client, false);
    for (const std::string& s : PatternEditor::NoteLengthItems())
        lstNoteLength->addItem(qs(s));
    lstNoteLength->resize(px(84), 12 * rowH + 4);
    lstVolume = makeList(client, true);
    for (const std::string& s : PatternEditor::VolumeItems())
        lstVolume->addItem(qs(s));
    lstVolume->resize(px(40), 10 * rowH + 4);
    lstInstruments = makeList(client, true);
    columns(lstInstruments, 3, px(122), 16);
    lstInstSynth = makeList(client, true);
    columns(lstInstSynth, 6, px(122), 22);

    // Click and activation share one handler. The visibility check ignores events from a list that
    // is no longer shown, and each choice closes all pop-up lists afterwards.
    auto choose = [this](QListWidget* list, auto apply) {
        auto handler = [this, list, apply](QListWidgetItem* item) {
            if (!list->isVisible() || !item) return;
            apply(list->row(item), item);
            HidePopupLists();
        };
        connect(list, &QListWidget::itemClicked, this, handler);
        connect(list, &QListWidget::itemActivated, this, handler);
    };
    choose(lstPattern, [this](int row, QListWidgetItem*) { VsbPtrnNo->setValue(row); });
    choose(lstTempo, [this](int, QListWidgetItem* item) {
        // The tempo is read from the last three characters of the item's text.
        engine.transport.setTempo(item->text().right(3).toInt());
    });
    choose(lstNoteLength, [this](int row, QListWidgetItem*) {
        const int v = PatternEditor::NoteLengthOfItem(row);
        if (patternEditor.setNoteLength(v)) refreshSynthControls();
    });
    choose(lstVolume, [this](int row, QListWidgetItem*) {
        const int v = PatternEditor::VolumeOfItem(row);
        TrackMixer& m = engine.mixer;
        // Section 0 is kit, 1 is synth and any other value is wave, the same numbers the volume
        // labels pass to toggleVolumeList.
        if (volumeSection == 0)
            m.setKitVolume(volumeTrack, v);
        else if (volumeSection == 1)
            m.setSynthVolume(volumeTrack, v);
        else
            m.setWaveVolume(volumeTrack, v);
    });
    choose(lstInstruments, [this](int, QListWidgetItem* item) {
        // The instrument number comes from the item's stored data, not its row, so a sorted list
        // still picks the right instrument.
        engine.mixer.setKitInstrument(instrumentTrack, item->data(Qt::UserRole).toInt());
    });
    choose(lstInstSynth, [this](int, QListWidgetItem* item) {
        engine.mixer.setSynthProgram(instrumentTrack, item->data(Qt::UserRole).toInt());
    });
}

// ---------------------------------------------------------------------------------------------
// Panels

void FrmStepLoom::PaintPanels() {
    const int w = CellWidth, h = CellHeight;
    // One 16 × 8 cell background serves as the backing image for both grids.
    QImage back(16 * w, 8 * h, QImage::Format_RGB32);
    QPainter p(&back);
    // The background picture is drawn for the normal cell raster only; the large scale uses
    // the panel colours.
    const QImage canvas = !scale.large() && FileExists(CanvasFile) ? QImage(CanvasFile) : QImage();
    if (!canvas.isNull()) {
        back.fill(PanelColor1);
        p.drawImage(0, 0, canvas);
    } else {
        back.fill(PanelColor1);
        const int bandBottom = 8 * h;
        // Without the picture, columns 4–7 and 12–15 get the second panel colour, banding the grid
        // in groups of four steps.
        p.fillRect(QRect(4 * w, 0, 4 * w, bandBottom), PanelColor2);
        p.fillRect(QRect(12 * w, 0, 4 * w, bandBottom), PanelColor2);
    }
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 16; ++c)
            StepGrid::DrawEdge(p, QRect(c * w, r * h, w, h), false);
    p.end();
    PicKitBtns->setBackground(back);
    PicWaveBtns->setBackground(back);

    // The key strip is drawn in the design's pixels and enlarged as a drawing (not as an
    // image) at the large scale, so its outlines stay one pixel wide.
    QImage keys(px(PianoRollWidth), px(PianoRollHeight), QImage::Format_RGB32);
    keys.fill(QColor(212, 208, 200));
    QPainter k(&keys);
    // The factor is 15 divided by twips per pixel: 1.0 at 15 twips per pixel and 1.25 at 12.
    k.scale(15.0 / scale.twipsPerPixel(), 15.0 / scale.twipsPerPixel());
    // Keys are 8 design pixels wide from x = 0 to 600. Every seventh key (x % 56 == 0) is tinted,
    // and every fourteenth (x % 112 == 0) gets a stronger tint.
    for (int x = 0; x <= 600; x += 8) {
        QColor fill = Qt::white;
        if (x % 112 == 0)
            fill = QColor(255, 255, 208);
        else if (x % 56 == 0)
            fill = QColor(255, 252, 224);
        k.fillRect(QRect(x, 0, 8, 61), fill);
        k.setPen(QColor(128, 128, 128));
        k.drawRect(QRect(x, 0, 8, 61));
    }
    for (int x = 6; x <= 598; x += 8)
        if (IsBlackKeyPixel(x, 1)) k.fillRect(QRect(x, 1, 4, 39), Qt::black);
    k.end();
    PicKeys->setImage(keys);
}

void FrmStepLoom::setBeatOption(int option) {
    // Options outside 0–2 are ignored.
    if (option < 0 || option > 2) return;
    HidePopupLists();
    beatOption = option;
    optBeats[option]->setChecked(true);
    // Last steps 15, 11 and 7 give loops of 16, 12 and 8 steps.
    static constexpr int LastStep[3] = {15, 11, 7};
    engine.setPatternLastStep(LastStep[option]);
    frmBeats->move(panelLeft(option), px(KitTop));
    frmBeats->raise();
    const int width = panelLeft(option) + px(PanelWidth);
    // The window width is the panel's left edge plus its width. For example, 3/4 at the normal
    // scale gives 505 + 117 = 622, and the height adds the menu bar and status bar.
    centralWidget()->setFixedSize(width, px(ClientHeight));
    setFixedSize(width, px(ClientHeight) + menuBar()->sizeHint().height() +
                            statusBar()->sizeHint().height());
    PicKeys->setFocus();
}

int FrmStepLoom::panelLeft(int option) const {
    if (!scale.large()) return PanelLeft[option];
    // The large cells are wider than the design's 29 pixels: the panel starts at the first
    // column beyond the loop, so no column of the loop hides under it and no column beyond it
    // shows (4/4 keeps the design's left edge, right of the last column).
    static constexpr int LoopSteps[3] = {16, 12, 8};
    if (option == 0) return px(PanelLeft[0]);
    // For example, 3/4 at the large scale starts the panel at px(157) + 12 × CellWidth.
    return px(GridLeft) + LoopSteps[option] * CellWidth;
}

void FrmStepLoom::beatLengthSelected(int lastStep) {
    // A last step of 11 selects 3/4, 7 selects 2/4, and any other value selects 4/4.
    setBeatOption(lastStep == 11 ? 1 : lastStep == 7 ? 2 : 0);
}

void FrmStepLoom::updatePlayhead() {
    int step = -1;
    if (engine.transport.playing()) {
        // The time used is the host's heard time when there is one, falling back to the engine's
        // clock.
        const Nanos heard = host ? host->heardTime().value_or(engine.timers.now())
                                 : engine.timers.now();
        const int row = engine.playhead.rowHeardAt(heard);
        const int start = engine.vars.PatternStartRow.load();
        // Only a step of the pattern on screen (a range moves on to the next pattern).
        if (row >= start && row <= start + engine.vars.PatternLastStep.load()) step = row - start;
    } else {
        engine.playhead.clear();
    }
    // Markers are moved only when the shown step changes.
    if (step == shownPlayheadStep) return;
    shownPlayheadStep = step;
    // The three markers are created on first use, one for each grid area.
    if (!playheadMarkers[0]) {
        for (auto*& m : playheadMarkers)
            m = new PlayheadMarker(centralWidget());
    }
    static constexpr int Tops[3] = {KitTop, SynthTop, WaveTop};
    for (int i = 0; i < 3; ++i) {
        PlayheadMarker* m = playheadMarkers[static_cast<std::size_t>(i)];
        if (step < 0) {
            m->hide();
            continue;
        }
        // Each marker covers one step column across all Tracks rows of its area.
        m->setGeometry(px(GridLeft) + step * CellWidth, px(Tops[i]), CellWidth,
                       Tracks * CellHeight);
        m->show();
        m->raise();
    }
    // The pop-up lists stay above the marker.
    for (QListWidget* l : {lstPattern, lstTempo, lstNoteLength, lstVolume, lstInstruments,
                           lstInstSynth})
        if (l->isVisible()) l->raise();
}

} // namespace steploom
