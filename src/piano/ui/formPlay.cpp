/*
 * Runs the piano window. It lays out the white keys, their label row, the black keys and the
 * controls from design coordinates, passes every input to the piano model, and redraws from what
 * the model reports back. When a control changes, the value goes to the model's setter; a value
 * the model refuses puts the control back through showControl. The model's reports are shown with
 * signals blocked, so showing a value never sets it again. A filter on the whole application takes
 * every key typed in this window (and in the main window while the piano is minimised), plus the
 * mouse on the keys. A precise timer drives the recorder's clock, a 16 ms timer drains the chord
 * notes, and closeEvent shuts everything down in a fixed order.
 */
#include "piano/ui/formPlay.h"
#include "controls/ControlNames.h"
#include "piano/ui/PianoWindowHost.h"

#include "controls/GGCommand.h"
#include "piano/PianoKeys.h"
#include "piano/PianoSettings.h"
#include "piano/PianoSounds.h"
#include "piano/SpeakerVolume.h"
#include "piano/ui/MediaPanel.h"
#include "piano/ui/PianoKeyButton.h"
#include "system/VirtualKeyMap.h"
#include "song/ModMIDI.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <tuple>

namespace steploom {

namespace {

// This is a design pixel and is converted with px(). The key sizes are given in twips and
// converted with tw().
constexpr int KeyTop = 76; // the keys' top edge, pixels at the normal scale
constexpr int KeyLeft = 4;
// Subtracted from the design heights to get the client height, because the design heights include
// the caption and the borders.
constexpr int TitleBarTwips = 405; // the window heights count the caption and the borders
// The form's own label colours when no panel colours are given.
const QColor FormColor1(0xFF, 0x80, 0x80);
const QColor FormColor2(0xFF, 0xC0, 0x80);

// The white key right of which black key 0..4 of an octave sits.
constexpr int BlackAfterWhite[5] = {0, 1, 3, 4, 5};

// Splits 0xRRGGBB into its channels. For example, 0x3366CC gives (0x33, 0x66, 0xCC).
QColor Rgb(unsigned rgb) {
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

} // namespace

// The recorder is built on the piano and the MIDI object. keyRepeats is given a callback that
// sends a key release to keyReleased.
formPlay::formPlay(Engine& e, SettingsStore& s, SpeakerVolume& v, ModMIDI& m, Prompts& prompts,
                   const QString& appFolder, QWidget* main)
    : QWidget(nullptr, Qt::Window), store(s), speakers(v), piano(e), midi(m),
      rec(piano, m, prompts, appFolder),
      keyRepeats([this](const QKeyEvent& release) { keyReleased(release); }), mainWindow(main),
      scale(DisplayScale::Current()),
      chordFile(QDir(appFolder).filePath(QStringLiteral("chords.txt"))) {
    // When the window closes it deletes itself, so the destructor runs after closeEvent.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Tonnika 3.1"));
    if (main) setWindowIcon(main->windowIcon());
    setFont(scale.font());
    setFocusPolicy(Qt::StrongFocus);
    // The widgets must exist before they are named and connected, and all of this happens before
    // the model is opened.
    buildKeys();
    buildControls();
    nameControls();
    wireControls();

    hWndActive = this;
    Finish = false;
    // The listener is set before OpenPiano, so the settings it applies come back through
    // controlChanged and show in the controls.
    piano.setListener(this);
    // The model's start: custom chords, lists at their first items, stored settings (each one
    // shown and acted on through controlChanged), the shared MIDI output taken.
    OpenPiano(piano, store, appFolder);
    // After the model has opened, everything is drawn once from its state: the label colours,
    // every control, the key tooltips, the key captions and the window size.
    RefreshColor();
    showAllControls();
    applyDrums();
    applyShowKeys();
    applyAdvanced();

    // The recording: what it needs of the song window through the program's hooks, then the
    // slots at their first items and at the stored ones.
    rec.changed = [this] { showRecorder(); };
    // The host may be absent. Song mode then counts as hidden, and the tempo is 125.
    rec.songModeShowing = [this] { return host && host->songModeShowing(); };
    rec.songTempo = [this] { return host ? host->tempo().value_or(125) : 125; };
    rec.playSong = [this] {
        if (host) host->playSong();
    };
    rec.stopSong = [this] {
        if (host) host->stopSong();
    };
    rec.exportSongMidi = [this] {
        if (host) host->exportSongMidi();
    };
    rec.focusPiano = [this] {
        activateWindow();
        setFocus();
    };
    // The hooks are set before start(), so anything start() triggers can already reach the song
    // window and the controls.
    rec.start();
    showRecorder();
    wireRecorderControls();

    // The filter sees the events of every window in the program, and eventFilter picks out the
    // ones that belong to the piano.
    qApp->installEventFilter(this);
    // Losing focus to another window releases the held keys (see focusWindowChanged).
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { focusWindowChanged(); });
    tmrChordNotes.setInterval(16);
    connect(&tmrChordNotes, &QTimer::timeout, this, [this] { piano.drainChordNotes(); });
    tmrChordNotes.start();
    // A timer event may come late or be skipped when the program is busy: one tick missed is
    // made up, never more, so a busy replay cannot pile up work and hold the window up.
    tmrTime.setInterval(PianoRecorder::ClockTick);
    // Precise timing keeps the tick count close to the clock. timeTick still counts from sinceTick
    // instead of counting timer events.
    tmrTime.setTimerType(Qt::PreciseTimer);
    connect(&tmrTime, &QTimer::timeout, this, [this] { timeTick(); });
    sinceTick.start();
    tmrTime.start();
}

formPlay::~formPlay() {
    // The filter is removed first, so no event arrives while the members are being destroyed.
    qApp->removeEventFilter(this);
    tmrTime.stop();
    tmrChordNotes.stop();
    // Pending chord notes are dropped before the listener is cleared, so the model no longer
    // reports to this window.
    piano.cancelChordNotes();
    piano.setListener(nullptr);
}

// --- Building -------------------------------------------------------------------------------

int formPlay::whiteKeyX(int i) const {
    // Each key's edge is taken from the design in twips, so the 28 keys span the width the
    // design gives them at either scale (32 and 33 pixels alternate at the large one).
    return px(KeyLeft) + tw(i * 390);
}

void formPlay::buildKeys() {
    // Design sizes in twips: white keys 1515 tall, black keys 270 wide and 975 tall.
    const int whiteH = tw(1515), blackW = tw(270), blackH = tw(975);
    const int top = px(KeyTop);
    for (int i = 0; i < WhiteKeyCount; ++i) {
        auto* b = new PianoKeyButton(this);
        // Each width is the difference between two neighbouring edges, so rounding never leaves a
        // gap or an overlap between keys.
        b->setGeometry(whiteKeyX(i), top, whiteKeyX(i + 1) - whiteKeyX(i), whiteH);
        b->setFaceColor(Rgb(WhiteKeyColor));
        b->setCaption(WhiteKeyLabel(i));
        btnNote[i] = b;
    }
    // The label row: btnNote(28) under the rightmost key.
    const int rowH = px(14);
    for (int j = 0; j < WhiteKeyCount; ++j) {
        // The label row runs in reverse: j = 0 sits under the rightmost key, so
        // btnNote(WhiteKeyCount) is the label of the last white key.
        const int under = WhiteKeyCount - 1 - j;
        auto* b = new PianoKeyButton(this);
        b->setGeometry(whiteKeyX(under), top + whiteH + 1, whiteKeyX(under + 1) - whiteKeyX(under),
                       rowH);
        b->setCaption(OctaveRowLabel(under));
        // Disabled labels draw grey text on a light face and do not take mouse events as keys.
        b->setEnabled(false);
        btnNote[WhiteKeyCount + j] = b;
    }
    for (int k = 0; k < BlackKeyCount; ++k) {
        // Example: k = 7 gives BlackAfterWhite[2] = 3, plus 7 × 1, so white key 10. The black key
        // is centred on the edge between white keys 10 and 11.
        const int white = BlackAfterWhite[k % 5] + 7 * (k / 5);
        auto* b = new PianoKeyButton(this);
        b->setGeometry(whiteKeyX(white + 1) - blackW / 2, top, blackW, blackH);
        b->setFaceColor(Rgb(BlackKeyColor(false)));
        b->setCaption(BlackKeyLabel(k));
        b->raise(); // drawn over the white keys
        btnNoteBlack[k] = b;
    }
}

void formPlay::buildControls() {
    // Positions are design pixels. ClickFocus means a control is never reached by Tab, and a click
    // is the only way to give it focus.
    const auto place = [this](QWidget* w, int x, int y, int width, int height) {
        w->setGeometry(px(x), px(y), px(width), px(height));
        w->setFocusPolicy(Qt::ClickFocus);
    };
    const auto box = [this](const QStringList& items) {
        auto* c = new QComboBox(this);
        c->addItems(items);
        c->setMaxVisibleItems(20);
        return c;
    };
    QStringList names;
    // The same 128 program names fill both instrument boxes, so an item's index is its program
    // number.
    for (int p = 0; p < ProgramCount; ++p)
        names << PianoInstrumentName(p);

    cmbInstruments = box(names);
    place(cmbInstruments, 4, 4, 150, 22);
    cmbAltInstruments = box(names);
    cmbAltInstruments->setToolTip(QStringLiteral("Press Alt while playing to use this instrument"));
    place(cmbAltInstruments, 158, 4, 150, 22);

    btnDrums = new GGCommand(QStringLiteral("Drums Synth"), this);
    btnDrums->setToolTipText(QStringLiteral("Use BackSpace to switch Synth/Drums"));
    place(btnDrums, 312, 4, 86, 22);
    chkDrums = new QCheckBox(this);
    chkDrums->setToolTip(QStringLiteral("Use BackSpace to switch Synth/Drums"));
    // The hidden box holds the drums state and sends its signal. btnDrums only clicks it (see
    // wireControls).
    chkDrums->hide();

    for (int i = 0; i < OctaveOptions; ++i) {
        optOctave[i] = new QRadioButton(QString::number(i + 1), this);
        place(optOctave[i], 402 + i * 30, 6, 30, 18);
    }
    chkReverb = new QCheckBox(QStringLiteral("Reverb."), this);
    chkReverb->setToolTip(QStringLiteral("Reverberation"));
    place(chkReverb, 554, 6, 66, 18);
    btnMidi = new QCheckBox(QStringLiteral("MIDI"), this);
    place(btnMidi, 622, 6, 52, 18);
    btnAbout = new QPushButton(QStringLiteral("?"), this);
    btnAbout->setToolTip(QStringLiteral("Keyboard Shortcuts"));
    place(btnAbout, 678, 4, 24, 22);
    chkInterface = new QCheckBox(QStringLiteral("v"), this);
    place(chkInterface, 706, 6, 28, 18);

    btnTone = new QPushButton(QStringLiteral("Tone:"), this);
    place(btnTone, 4, 30, 42, 18);
    hsTone = new QScrollBar(Qt::Horizontal, this);
    hsTone->setRange(MinTone, MaxTone);
    place(hsTone, 48, 30, 80, 18);
    btnMidiVolume = new QPushButton(QStringLiteral("Volume:"), this);
    place(btnMidiVolume, 132, 30, 52, 18);
    hsVolume = new QScrollBar(Qt::Horizontal, this);
    hsVolume->setRange(MinVolume, MaxVolume);
    hsVolume->setPageStep(10);
    place(hsVolume, 186, 30, 90, 18);
    lblAutoChord = new QLabel(QStringLiteral("Auto-Chord:"), this);
    place(lblAutoChord, 282, 30, 66, 18);
    cmbChord = box({});
    // Filled here from the model's current texts. showControl refills the list when the model's
    // chord count differs.
    fillChordList();
    cmbChord->setToolTip(QStringLiteral("Use Shift-F1 through Shift-F12 to select Auto-Chord"));
    place(cmbChord, 350, 28, 170, 22);
    hsAutoChord = new QScrollBar(Qt::Horizontal, this);
    hsAutoChord->setRange(0, MaxChordDelay);
    hsAutoChord->setPageStep(10);
    place(hsAutoChord, 524, 30, 70, 18);
    chkShowKeys = new QCheckBox(QStringLiteral("Show Keys"), this);
    place(chkShowKeys, 600, 30, 90, 18);

    txtNotes = new QLineEdit(this);
    txtNotes->setReadOnly(true);
    place(txtNotes, 4, 52, 394, 20);

    // The lower panel of the larger window; the speaker volume and the system volume control
    // live there.
    frmAdvanced = new QFrame(this);
    frmAdvanced->setFrameShape(QFrame::StyledPanel);
    // The frame starts at the normal window's client height. It is as tall as the extra height of
    // the advanced window, minus 4 pixels.
    frmAdvanced->setGeometry(px(4), tw(NormalHeightTwips - TitleBarTwips), px(728),
                             tw(AdvancedHeightTwips - NormalHeightTwips) - px(4));
    hsDxVolume = new QScrollBar(Qt::Horizontal, frmAdvanced);
    hsDxVolume->setRange(MinDxVolume, MaxDxVolume);
    // Over -5000..5000, an arrow moves the bar by 100 and a page moves it by 1000, so the bar has
    // 100 arrow steps from end to end.
    hsDxVolume->setSingleStep(100);
    hsDxVolume->setPageStep(1000);
    hsDxVolume->setGeometry(px(8), px(8), px(160), px(18));
    hsDxVolume->setFocusPolicy(Qt::ClickFocus);
    btnVolume = new QPushButton(QStringLiteral("Volume"), frmAdvanced);
    btnVolume->setGeometry(px(172), px(6), px(60), px(22));
    btnVolume->setFocusPolicy(Qt::ClickFocus);
    buildRecorderControls();
}

void formPlay::buildRecorderControls() {
    const auto place = [this](QWidget* w, int x, int y, int width, int height) {
        w->setGeometry(px(x), px(y), px(width), px(height));
        w->setFocusPolicy(Qt::ClickFocus);
    };
    const auto button = [](const QString& caption, const QString& tip, QWidget* parent) {
        auto* b = new QPushButton(caption, parent);
        b->setToolTip(tip);
        return b;
    };
    btnRec = button(QStringLiteral("Rec"), QStringLiteral("Record notes"), this);
    btnRec->setCheckable(true);
    place(btnRec, 402, 52, 40, 20);
    btnPlay = button(QStringLiteral("Play"),
                     QStringLiteral("Press CTRL several times to replay recorded notes with "
                                    "desired rithm"),
                     this);
    btnPlay->setCheckable(true);
    place(btnPlay, 444, 52, 40, 20);
    btnClear = button(QStringLiteral("Clear"), QStringLiteral("Clear recorded notes"), this);
    place(btnClear, 486, 52, 44, 20);
    btnOpen = button(QStringLiteral("Open"), QStringLiteral("Open Song File"), this);
    place(btnOpen, 532, 52, 44, 20);
    btnSave = button(QStringLiteral("Save"), QStringLiteral("Save Song File"), this);
    // Until Rec has been switched once, Save stays off; showRecorder then follows
    // rec.saveEnabled().
    btnSave->setEnabled(false); // until Rec has been switched once
    place(btnSave, 578, 52, 44, 20);
    cmbSong = new QComboBox(this);
    cmbSong->addItems(rec.songItems());
    cmbSong->setToolTip(QStringLiteral("Song Slot"));
    place(cmbSong, 624, 51, 108, 22);

    // The robot player, beside the speaker volume in the lower panel.
    fraRobot = new QGroupBox(QStringLiteral("Robot Player"), frmAdvanced);
    fraRobot->setGeometry(px(240), px(2), px(250), px(97));
    cmbRobot = new QComboBox(fraRobot);
    // The robot items come from the recorder class, not from an instance, so the list is the same
    // for every window.
    cmbRobot->addItems(PianoRecorder::robotItems());
    place(cmbRobot, 8, 18, 110, 22);
    chkPlayBeats = new QCheckBox(QStringLiteral("Play"), fraRobot);
    place(chkPlayBeats, 8, 44, 52, 18);
    chkRecBeats = new QCheckBox(QStringLiteral("Record"), fraRobot);
    place(chkRecBeats, 62, 44, 70, 18);
    Label1 = new QLabel(QStringLiteral("Press SPACE to play."), fraRobot);
    place(Label1, 8, 70, 150, 18);
    lblTempo = new QLabel(rec.tempoLabel(), fraRobot);
    lblTempo->setAlignment(Qt::AlignCenter);
    place(lblTempo, 140, 20, 60, 18);
    btnNormalTempo = new QPushButton(QStringLiteral("Normal"), fraRobot);
    place(btnNormalTempo, 140, 44, 60, 22);
    scTempo = new QScrollBar(Qt::Vertical, fraRobot);
    scTempo->setRange(0, PianoRecorder::TempoBarMax);
    scTempo->setValue(PianoRecorder::NormalTempoBar);
    place(scTempo, 222, 14, 18, 78);

    // The music player and the wave capture take this place.
    mediaPanelSpot = new QWidget(frmAdvanced);
    mediaPanelSpot->setObjectName(QStringLiteral("mediaPanelSpot"));
    mediaPanelSpot->setGeometry(px(496), px(2), px(228), px(97));
}

void formPlay::wireRecorderControls() {
    // clicked passes the button's new checked state. showRecorder later puts the button back to
    // what the recorder reports.
    connect(btnRec, &QPushButton::clicked, this, [this](bool on) { rec.setRec(on); });
    connect(btnPlay, &QPushButton::clicked, this, [this](bool on) { rec.setPlay(on); });
    connect(btnClear, &QPushButton::clicked, this, [this] {
        rec.Clear();
        // Clear also stops the main window's playback.
        if (host) host->stopMainPlayback();
    });
    connect(btnOpen, &QPushButton::clicked, this, [this] { rec.openSong(); });
    connect(btnSave, &QPushButton::clicked, this, [this] { rec.saveSong(); });
    // activated fires only on a user's choice, never on setCurrentIndex, so showRecorder setting
    // the index does not call back here.
    connect(cmbSong, &QComboBox::activated, this, [this](int i) { rec.selectSongSlot(i); });
    connect(cmbRobot, &QComboBox::activated, this, [this](int i) { rec.selectRobotSlot(i); });
    connect(chkPlayBeats, &QCheckBox::clicked, this, [this](bool on) { rec.setRobotPlay(on); });
    connect(chkRecBeats, &QCheckBox::clicked, this, [this](bool on) { rec.setRobotRec(on); });
    connect(scTempo, &QScrollBar::valueChanged, this, [this](int v) {
        // A tempo the recorder refuses redraws the recorder controls, which moves the bar back to
        // rec.tempoBar(). The blocker in showRecorder stops that move from arriving here again.
        if (!rec.setTempoBar(v)) showRecorder();
    });
    connect(btnNormalTempo, &QPushButton::clicked, this, [this] { rec.normalTempo(); });
}

void formPlay::showRecorder() {
    // Signals are blocked so that setting the controls to the recorder's state never calls back
    // into the recorder.
    const QSignalBlocker b1(btnRec), b2(btnPlay), b3(chkPlayBeats), b4(chkRecBeats), b5(cmbSong),
        b6(cmbRobot), b7(scTempo);
    btnRec->setChecked(rec.recording());
    btnPlay->setChecked(rec.replaying());
    chkPlayBeats->setChecked(rec.robotPlaying());
    chkRecBeats->setChecked(rec.robotRecording());
    btnSave->setEnabled(rec.saveEnabled());
    const QStringList& items = rec.songItems();
    // Only texts that differ are rewritten. The loop stops at the shorter of the box and the
    // recorder's list.
    for (int i = 0; i < cmbSong->count() && i < items.size(); ++i)
        if (cmbSong->itemText(i) != items[i]) cmbSong->setItemText(i, items[i]);
    cmbSong->setCurrentIndex(rec.songSlot());
    cmbRobot->setCurrentIndex(rec.robotSlot());
    scTempo->setValue(rec.tempoBar());
    lblTempo->setText(rec.tempoLabel());
}

void formPlay::timeTick() {
    // Ticks are counted from the stopwatch, not from timer events. For example, if ticksDone is 7
    // and due is 10, three ticks run, up to MaxTicksPerTimerEvent. ticksDone then jumps to due
    // even when the cap held some back, so those ticks are dropped, not made up later.
    const qint64 due = sinceTick.elapsed() / PianoRecorder::ClockTick;
    const qint64 missed = std::min<qint64>(due - ticksDone, MaxTicksPerTimerEvent);
    ticksDone = due;
    for (qint64 i = 0; i < missed; ++i)
        rec.tick();
}

void formPlay::wireControls() {
    // A value the model refuses puts the control back as the model has it.
    const auto take = [this](PianoControl control, bool accepted) {
        // A refused value brings the control back to the model's value. An accepted one is left as
        // the user set it.
        if (!accepted) showControl(control);
    };
    connect(cmbInstruments, &QComboBox::currentIndexChanged, this,
            [this, take](int i) { take(PianoControl::Instrument, piano.setInstrument(i)); });
    connect(cmbAltInstruments, &QComboBox::currentIndexChanged, this,
            [this, take](int i) { take(PianoControl::AltInstrument, piano.setAltInstrument(i)); });
    connect(cmbChord, &QComboBox::currentIndexChanged, this,
            [this, take](int i) { take(PianoControl::Chord, piano.setChord(i)); });
    // The command button only clicks the hidden box, so the box's toggled signal is the one path
    // to the model.
    connect(btnDrums, &GGCommand::Click, this, [this] { chkDrums->click(); });
    connect(chkDrums, &QCheckBox::toggled, this,
            [this, take](bool on) { take(PianoControl::Drums, piano.setDrums(on)); });
    for (int i = 0; i < OctaveOptions; ++i)
        connect(optOctave[i], &QRadioButton::toggled, this, [this, take, i](bool on) {
            // Each switch of options fires toggled twice, once for the option turned off and once
            // for the one turned on. Only the one turned on sets the octave.
            if (on) take(PianoControl::OctaveOption, piano.setOctaveOption(i));
        });
    connect(hsTone, &QScrollBar::valueChanged, this,
            [this, take](int v) { take(PianoControl::Tone, piano.setTone(v)); });
    connect(hsVolume, &QScrollBar::valueChanged, this,
            [this, take](int v) { take(PianoControl::Volume, piano.setVolume(v)); });
    connect(hsAutoChord, &QScrollBar::valueChanged, this,
            [this, take](int v) { take(PianoControl::ChordDelay, piano.setChordDelay(v)); });
    connect(hsDxVolume, &QScrollBar::valueChanged, this,
            [this, take](int v) { take(PianoControl::DxVolume, piano.setDxVolume(v)); });
    connect(chkReverb, &QCheckBox::toggled, this,
            [this, take](bool on) { take(PianoControl::Reverb, piano.setReverb(on)); });
    connect(btnMidi, &QCheckBox::toggled, this, [this](bool on) {
        piano.setMidiBox(on);
        // The box is always redrawn from the model, whatever the setter did with the click.
        showControl(PianoControl::MidiBox); // a held key clears it again at once
    });
    connect(chkShowKeys, &QCheckBox::toggled, this,
            [this, take](bool on) { take(PianoControl::ShowKeys, piano.setShowKeys(on)); });
    connect(chkInterface, &QCheckBox::toggled, this,
            [this, take](bool on) { take(PianoControl::Advanced, piano.setAdvanced(on)); });
    // "Tone:" and "Volume:" reset their bars and give the keyboard back to the window.
    connect(btnTone, &QPushButton::clicked, this, [this] {
        piano.setTone(0);
        // A click gives the button focus. Handing focus back to the window keeps the keys going to
        // the piano.
        setFocus();
    });
    connect(btnMidiVolume, &QPushButton::clicked, this, [this] {
        piano.setVolume(MaxVolume);
        setFocus();
    });
    connect(btnVolume, &QPushButton::clicked, this, [this] {
        if (host) host->openVolumeControl();
    });
    connect(btnAbout, &QPushButton::clicked, this, [this] {
        if (host) host->showKeyboardShortcuts();
    });
}

// --- Public operations ----------------------------------------------------------------------

void formPlay::setActiveWindowForKeys(QWidget* window) {
    // Null stands for the piano window itself, so hWndActive is never null after this call.
    hWndActive = window ? window : this;
}

void formPlay::nameControls() {
    setControlNames({
        {cmbInstruments, "cmbInstruments"},
        {cmbAltInstruments, "cmbAltInstruments"},
        {cmbChord, "cmbChord"},
        {btnDrums, "btnDrums"},
        {chkDrums, "chkDrums"},
        {hsTone, "hsTone"},
        {hsVolume, "hsVolume"},
        {hsAutoChord, "hsAutoChord"},
        {hsDxVolume, "hsDxVolume"},
        {btnTone, "btnTone"},
        {btnMidiVolume, "btnMidiVolume"},
        {btnVolume, "btnVolume"},
        {btnAbout, "btnAbout"},
        {chkReverb, "chkReverb"},
        {btnMidi, "btnMidi"},
        {chkShowKeys, "chkShowKeys"},
        {chkInterface, "chkInterface"},
        {lblAutoChord, "lblAutoChord"},
        {txtNotes, "txtNotes"},
        {frmAdvanced, "frmAdvanced"},
        {btnRec, "btnRec"},
        {btnPlay, "btnPlay"},
        {btnClear, "btnClear"},
        {btnOpen, "btnOpen"},
        {btnSave, "btnSave"},
        {cmbSong, "cmbSong"},
        {fraRobot, "fraRobot"},
        {cmbRobot, "cmbRobot"},
        {chkPlayBeats, "chkPlayBeats"},
        {chkRecBeats, "chkRecBeats"},
        {scTempo, "scTempo"},
        {lblTempo, "lblTempo"},
        {Label1, "Label1"},
        {btnNormalTempo, "btnNormalTempo"},
    });
    // Each array element gets the base name followed by its index.
    setItemNames(btnNote, "btnNote");
    setItemNames(btnNoteBlack, "btnNoteBlack");
    setItemNames(optOctave, "optOctave");
}

int formPlay::musicVolume() const {
    // The raw bar value, -5000..5000, which the media panel reads through its volumeValue
    // function.
    return hsDxVolume->value();
}

void formPlay::RefreshColor() {
    // After closeEvent sets Finish, the colours are no longer touched.
    if (Finish) return;
    QColor c1 = FormColor1, c2 = FormColor2;
    // The host's colours replace the form's own pair when it gives them.
    if (const auto colors = host ? host->panelColors() : std::nullopt) std::tie(c1, c2) = *colors;
    // Alternate octaves: labels 28..34 and 42..48 in the first colour, 35..41 and 49..55 in
    // the second.
    for (int i = WhiteKeyCount; i < 2 * WhiteKeyCount; ++i) {
        // Example: label 35 gives 7 / 7 = 1, which is odd, so it takes the second colour. Label 42
        // gives 14 / 7 = 2, so it takes the first.
        const bool first = ((i - WhiteKeyCount) / 7) % 2 == 0;
        btnNote[i]->setFaceColor(first ? c1 : c2);
    }
}

bool formPlay::SetVolume(int volumeLevel) {
    return speakers.SetVolume(volumeLevel);
}

PianoKeyButton* formPlay::keyButton(int position) const {
    // A negative value means no button. Indexes below WhiteKeyCount are white keys; the rest are
    // black keys in order.
    const int b = ButtonOfPosition(position);
    if (b < 0) return nullptr;
    return b < WhiteKeyCount ? btnNote[b] : btnNoteBlack[b - WhiteKeyCount];
}

// --- What the model reports -----------------------------------------------------------------

void formPlay::keyLit(int position, bool lit) {
    PianoKeyButton* b = keyButton(position);
    if (!b) return;
    // Positions up to WhiteKeyCount are white keys. A black key goes dark in the colour that
    // matches whether Show Keys is on.
    if (lit)
        b->setFaceColor(Rgb(LitKeyColor));
    else
        b->setFaceColor(Rgb(position <= WhiteKeyCount ? WhiteKeyColor
                                                      : BlackKeyColor(piano.controls().showKeys)));
}

void formPlay::playedNotesChanged(const QString& text) {
    txtNotes->setText(text);
    // Moves the cursor to the end without selecting, so the newest notes stay in view.
    txtNotes->end(false);
}

void formPlay::controlChanged(PianoControl control) {
    // The control is redrawn first, then any side effects of that control follow.
    showControl(control);
    switch (control) {
    case PianoControl::Drums:
        applyDrums();
        break;
    case PianoControl::ShowKeys:
        applyShowKeys();
        break;
    case PianoControl::Advanced:
        applyAdvanced();
        break;
    case PianoControl::DxVolume:
        // The master volume of a loaded MIDI file, else the speakers' volume (a failure
        // leaves the bar).
        if (mediaPanel && mediaPanel->music().masterVolumeApplies())
            mediaPanel->music().setMasterVolume(piano.controls().dxVolume);
        else
            SetVolume(SpeakerVolumePercent(piano.controls().dxVolume));
        break;
    default:
        break;
    }
}

void formPlay::commandRequested(PianoCommand command) {
    switch (command) {
    case PianoCommand::StopAll:
        // The model has silenced the output and cleared the played notes.
        rec.StopAll();
        if (mediaPanel) {
            // stopCapture does nothing when no recording is in progress.
            mediaPanel->stopCapture();
            mediaPanel->StopMIDI();
        }
        if (host) host->stopMainPlayback();
        break;
    case PianoCommand::FocusVolume:
        hsVolume->setFocus();
        break;
    case PianoCommand::OpenMidiSettings:
        if (host) host->openMidiDevices();
        break;
    case PianoCommand::StepReplay:
        rec.ctrlKey();
        break;
    case PianoCommand::SpaceKey:
        rec.spaceKey();
        break;
    case PianoCommand::SaveSong:
        rec.saveSong();
        break;
    case PianoCommand::ToggleRecord:
        rec.setRec(!rec.recording());
        break;
    case PianoCommand::TogglePlay:
        rec.setPlay(!rec.replaying());
        break;
    case PianoCommand::DeleteLastNote:
        rec.deleteLastNote();
        break;
    }
}

void formPlay::showControl(PianoControl control) {
    const PianoControls& c = piano.controls();
    switch (control) {
    case PianoControl::Instrument: {
        // Blocking the signal keeps setCurrentIndex from calling the model's setter again.
        const QSignalBlocker block(cmbInstruments);
        cmbInstruments->setCurrentIndex(c.instrument);
        break;
    }
    case PianoControl::AltInstrument: {
        const QSignalBlocker block(cmbAltInstruments);
        cmbAltInstruments->setCurrentIndex(c.altInstrument);
        break;
    }
    case PianoControl::Drums: {
        const QSignalBlocker block(chkDrums);
        chkDrums->setChecked(c.drums);
        break;
    }
    case PianoControl::OctaveOption:
        for (int i = 0; i < OctaveOptions; ++i) {
            // Each option is blocked while it is set, so turning the old one off does not fire
            // toggled.
            const QSignalBlocker block(optOctave[i]);
            optOctave[i]->setChecked(i == c.octaveOption);
        }
        break;
    case PianoControl::Tone: {
        const QSignalBlocker block(hsTone);
        hsTone->setValue(c.tone);
        break;
    }
    case PianoControl::Volume: {
        const QSignalBlocker block(hsVolume);
        hsVolume->setValue(c.volume);
        break;
    }
    case PianoControl::Reverb: {
        const QSignalBlocker block(chkReverb);
        chkReverb->setChecked(c.reverb);
        break;
    }
    case PianoControl::MidiBox: {
        const QSignalBlocker block(btnMidi);
        btnMidi->setChecked(c.midiBox);
        break;
    }
    case PianoControl::Chord: {
        const QSignalBlocker block(cmbChord);
        // The list is refilled when the model's chord count differs, for example when custom
        // chords were loaded after the box was first filled. Refilling clears the box, so the
        // index is set again afterwards.
        if (cmbChord->count() != piano.chordCount()) fillChordList();
        cmbChord->setCurrentIndex(c.chord);
        break;
    }
    case PianoControl::ChordDelay: {
        const QSignalBlocker block(hsAutoChord);
        hsAutoChord->setValue(c.chordDelay);
        break;
    }
    case PianoControl::ShowKeys: {
        const QSignalBlocker block(chkShowKeys);
        chkShowKeys->setChecked(c.showKeys);
        break;
    }
    case PianoControl::DxVolume: {
        const QSignalBlocker block(hsDxVolume);
        hsDxVolume->setValue(c.dxVolume);
        break;
    }
    case PianoControl::Advanced: {
        const QSignalBlocker block(chkInterface);
        chkInterface->setChecked(c.advanced);
        break;
    }
    case PianoControl::SongSlot:
    // The slots are drawn along with the rest of the recorder controls.
    case PianoControl::RobotSlot:
        showRecorder();
        break;
    }
}

void formPlay::fillChordList() {
    // A long custom chord line is cut short with "..." (its whole text is the item's tooltip):
    // the list would otherwise open as wide as the line, up to the whole screen.
    cmbChord->clear();
    const QFontMetrics metrics(cmbChord->font());
    for (const QString& text : piano.chordTexts()) {
        // A text wider than ChordItemWidth design pixels is cut with "...". The index stays the
        // same as in the model's list.
        const QString shown = metrics.elidedText(text, Qt::ElideRight, px(ChordItemWidth));
        cmbChord->addItem(shown);
        // A tooltip is added only when the text was cut, and it holds the whole line.
        if (shown != text) cmbChord->setItemData(cmbChord->count() - 1, text, Qt::ToolTipRole);
    }
}

void formPlay::showAllControls() {
    // Every control except the two slots, which showRecorder draws.
    for (PianoControl c : {PianoControl::Instrument, PianoControl::AltInstrument,
                           PianoControl::Drums, PianoControl::OctaveOption, PianoControl::Tone,
                           PianoControl::Volume, PianoControl::Reverb, PianoControl::MidiBox,
                           PianoControl::Chord, PianoControl::ChordDelay, PianoControl::ShowKeys,
                           PianoControl::DxVolume, PianoControl::Advanced})
        showControl(c);
}

void formPlay::applyDrums() {
    const bool drums = piano.DrumMode();
    btnDrums->setCaption(drums ? QStringLiteral("Midi Synth") : QStringLiteral("Drums Synth"));
    // Every key gets the tooltip for the current mode, drums or synth.
    for (int b = 0; b < WhiteKeyCount + BlackKeyCount; ++b)
        keyButton(PositionOfButton(b))->setToolTip(KeyTooltip(b, drums));
}

void formPlay::applyShowKeys() {
    const bool show = piano.controls().showKeys;
    // With Show Keys on, the caption shows the label and Tag is empty. With it off, the caption is
    // empty and Tag holds the label.
    const auto swapIn = [show](PianoKeyButton* b, const QString& label) {
        b->setCaption(show ? label : QString());
        b->Tag = show ? QString() : label;
    };
    for (int i = 0; i < WhiteKeyCount; ++i)
        swapIn(btnNote[i], WhiteKeyLabel(i));
    for (int k = 0; k < BlackKeyCount; ++k) {
        swapIn(btnNoteBlack[k], BlackKeyLabel(k));
        // A black key that is lit keeps the lit colour. keyLit gives it the Show Keys colour when
        // it goes dark.
        if (!piano.isLit(WhiteKeyCount + 1 + k))
            btnNoteBlack[k]->setFaceColor(Rgb(BlackKeyColor(show)));
    }
}

void formPlay::applyAdvanced() {
    const bool advanced = piano.controls().advanced;
    frmAdvanced->setVisible(advanced);
    const int height = advanced ? AdvancedHeightTwips : NormalHeightTwips;
    // As wide as the keys and the top row of controls (which ends with the "v" box).
    setFixedSize(std::max(whiteKeyX(WhiteKeyCount) + px(KeyLeft), px(DesignWidth)),
                 tw(height - TitleBarTwips));
}

void formPlay::placeUnderMainWindow() {
    // Without a window manager a new window opens at the screen's corner, over the main
    // window's menus: the piano goes below the main window when it fits there, else at the
    // bottom of the screen, at the main window's left edge.
    if (!mainWindow) return;
    QScreen* screen = mainWindow->screen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QRect mainFrame = mainWindow->frameGeometry();
    // The title bar and borders the window manager adds, as the main window has them.
    const int decoration = std::max(0, mainFrame.height() - mainWindow->height());
    const int sides = std::max(0, mainFrame.width() - mainWindow->width());
    const int frameHeight = height() + decoration, frameWidth = width() + sides;
    int y = mainFrame.bottom() + 1;
    // Example: with the available area ending at 1079, a main frame ending at 700 and a 500-pixel
    // frame, y would be 701. But 701 + 500 > 1080, so y becomes 1080 - 500 = 580.
    if (y + frameHeight > area.bottom() + 1) y = area.bottom() + 1 - frameHeight;
    y = std::max(y, area.top());
    // The max keeps the upper bound at or above the lower one, as std::clamp requires, even when
    // the piano is wider than the screen.
    const int x = std::clamp(mainFrame.left(), area.left(),
                             std::max(area.left(), area.right() + 1 - frameWidth));
    move(x, y);
}

// --- Keys and mouse -------------------------------------------------------------------------

bool formPlay::handleKey(QEvent* event) {
    auto* k = static_cast<QKeyEvent*>(event);
    const int vk = VirtualKeyMap::FromQtKey(k->key(), k->modifiers() & Qt::KeypadModifier);
    // A key with no virtual-key mapping is not taken, so it reaches the widgets as usual.
    if (vk == 0) return false;
    const int shift = VirtualKeyMap::ShiftState(k->modifiers());
    if (event->type() == QEvent::KeyPress)
        piano.keyPressed(vk, shift, keyRepeats.pressIsRepeat(*k), k->timestamp());
    else if (!keyRepeats.takeRelease(*k))
        keyReleased(*k);
    // Every mapped key is taken, whatever the model did with it.
    return true;
}

void formPlay::keyReleased(const QKeyEvent& k) {
    const int vk = VirtualKeyMap::FromQtKey(k.key(), k.modifiers() & Qt::KeypadModifier);
    if (vk != 0) piano.keyReleased(vk, VirtualKeyMap::ShiftState(k.modifiers()));
}

int formPlay::keyButtonAt(QPoint pos) const {
    // Black keys are checked first because they lie over the white keys, so a point on a black key
    // never selects the white key under it.
    for (int k = 0; k < BlackKeyCount; ++k)
        if (btnNoteBlack[k]->geometry().contains(pos)) return WhiteKeyCount + k;
    for (int i = 0; i < WhiteKeyCount; ++i)
        if (btnNote[i]->geometry().contains(pos)) return i;
    return -1;
}

bool formPlay::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        // Every key typed into this window plays or commands; no control of the window sees it.
        if (watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this) {
            handleKey(event);
            return true;
        }
        // The main window's keys while it is the window the piano listens to; it still handles
        // them itself. Its QWindow sees each key event once, before the widgets pass it on.
        if (hWndActive && hWndActive != this && mainWindow && hWndActive == mainWindow &&
            watched == mainWindow->windowHandle() && !isHidden())
            handleKey(event);
        // The main window's keys are never taken from it, so it handles them too.
        return false;
    }
    // The window's own mouse events (the filter sees every event of the program).
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
        type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    // Only the piano window's own widgets are examined. Events of other windows pass through.
    if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != this) return false;
    if (auto* key = qobject_cast<PianoKeyButton*>(watched)) {
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
            auto* m = static_cast<QMouseEvent*>(event);
            // Other buttons fall through to the widget.
            if (m->button() != Qt::LeftButton) return false;
            // The pointer is relative to the key. Adding the key's top-left corner turns it into a
            // window position, because the keys are children of the window.
            const int button = keyButtonAt(key->geometry().topLeft() + m->position().toPoint());
            if (button >= 0) piano.mousePressed(button);
            return true;
        }
        if (type == QEvent::MouseMove) {
            auto* m = static_cast<QMouseEvent*>(event);
            if (!(m->buttons() & Qt::LeftButton)) return false;
            // The pressed key keeps the mouse: the key under the pointer is found in the window.
            const int button = keyButtonAt(key->geometry().topLeft() + m->position().toPoint());
            if (button >= 0) piano.mouseDraggedOver(button);
            return true;
        }
        if (type == QEvent::MouseButtonRelease) {
            // The release ends the mouse note whichever key is under the pointer at that moment.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) piano.mouseReleased();
            return true;
        }
        return false;
    }
    // When the host opens its own picker, the press is taken. When it does not, the combo box
    // opens its own list.
    if ((watched == cmbInstruments || watched == cmbAltInstruments) &&
        type == QEvent::MouseButtonPress && host &&
        host->openInstrumentPicker(watched == cmbAltInstruments)) {
        return true;
    }
    if (watched == lblAutoChord && type == QEvent::MouseButtonDblClick) {
        // The chord file opens in the desktop's editor; a missing file opens nothing.
        if (QFile::exists(chordFile)) QDesktopServices::openUrl(QUrl::fromLocalFile(chordFile));
        return true;
    }
    return false;
}

void formPlay::focusWindowChanged() {
    QWindow* focus = QGuiApplication::focusWindow();
    const bool listening =
        focus && (focus == windowHandle() ||
                  (hWndActive && hWndActive != this && focus == hWndActive->windowHandle()));
    // Keys let go in another window never come here: they are released now.
    if (!listening) {
        // Held repeat releases are dropped before the model lets go of every held key, so none
        // arrives afterwards.
        keyRepeats.flush();
        piano.releaseHeldKeys();
    }
}

void formPlay::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange) {
        const bool nowMinimised = isMinimized();
        // Only changes into or out of the minimised state act; other state changes leave the key
        // routing alone.
        if (nowMinimised && !minimised) {
            // The piano goes on playing the keys typed into the main window.
            setActiveWindowForKeys(mainWindow ? mainWindow.data() : this);
            if (host) host->setDisableLock(true);
        } else if (!nowMinimised && minimised) {
            setActiveWindowForKeys(this);
            if (host) host->setDisableLock(false);
        }
        minimised = nowMinimised;
    }
    QWidget::changeEvent(event);
}

void formPlay::showEvent(QShowEvent* event) {
    // Placement happens once, on the first show the program makes. Spontaneous shows, such as
    // those from the window manager, do not place the window.
    if (!placed && !event->spontaneous()) {
        placed = true;
        placeUnderMainWindow();
    }
    QWidget::showEvent(event);
    // A song file handed over by the main window: it becomes the song slot's text and replays.
    if (!SongFilename.isEmpty()) {
        // The name is cleared before the file is opened, so a later show does not open it again.
        const QString path = SongFilename;
        SongFilename.clear();
        rec.openSongFile(path);
    }
}

void formPlay::setMediaPanel(MediaPanel* panel) {
    mediaPanel = panel;
    if (!panel) return;
    // The panel is moved into the lower frame at the placeholder's spot and takes the
    // placeholder's place.
    panel->setParent(frmAdvanced);
    panel->setGeometry(mediaPanelSpot->geometry());
    mediaPanelSpot->hide();
    panel->show();
}

void formPlay::closeEvent(QCloseEvent* event) {
    // Any later close event only accepts, so the shutdown runs once.
    if (!closedOnce) {
        closedOnce = true;
        // The music player and the wave capture stop first, then the MIDI output is let go and
        // the modified slots are written.
        if (mediaPanel) mediaPanel->closeAll();
        // The clock stops before the output is reset, so no replay tick starts new notes
        // afterwards.
        tmrTime.stop();
        keyRepeats.flush();
        // The notes the window started (the replays, the robot player, held keys, chord notes
        // still to come) end with it.
        piano.resetOutput();
        piano.UseMidiOut(0);
        rec.saveSlotsAtClose();
        Finish = true;
        // The chord timer stops before the held keys are released and the piano is closed, so no
        // queued chord note plays during shutdown.
        tmrChordNotes.stop();
        piano.releaseHeldKeys();
        ClosePiano(piano, store);
        midi.ResetMidiTrack();
        emit closed();
    }
    // The close is always accepted; nothing here can keep the window open.
    event->accept();
}

} // namespace steploom
