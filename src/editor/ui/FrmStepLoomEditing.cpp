// FrmStepLoom: the handlers that bind the window's controls to the core.
#include "controls/GGCommand.h"
#include "controls/MuteBox.h"
#include "controls/NoteLabel.h"
#include "controls/Spinner.h"
#include "controls/StepGrid.h"
#include "controls/ToolButton.h"
#include "controls/ValueLabel.h"
#include "editor/PianoRoll.h"
#include "editor/ui/EditBinding.h"
#include "editor/ui/FrmStepLoom.h"
#include "editor/ui/MainWindowHost.h"
#include "editor/ui/MainWindowSongMode.h"
#include "editor/ui/PianoRollStrip.h"
#include "engine/Engine.h"
#include "engine/InstrumentNames.h"
#include "engine/KeyTables.h"
#include "files/FileDialogKind.h"
#include "files/PathHelpers.h"
#include "files/ShowFileDialog.h"
#include "files/WaveSlots.h"
#include "midi/MidiOut.h"
#include "system/DesktopTools.h"
#include "system/Prompts.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPalette>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace steploom {

namespace {
// Engine strings are converted with QString::fromStdString, which reads them as UTF-8.
QString qs(const std::string& s) {
    return QString::fromStdString(s);
}
// Title of every message box this file opens through prompts.
constexpr const char* MessageTitle = "Tonnika - StepLoom";
} // namespace

// ---------------------------------------------------------------------------------------------
// Pattern display

void FrmStepLoom::RefreshPattern(int& pattern) {
    // -1 stands for the pattern the engine already displays; the resolved number is written back
    // through the reference so the caller sees which pattern was shown.
    if (pattern == -1) pattern = engine.displayedPattern();
    engine.showPattern(pattern, true);
}

// Rebuilds the whole pattern display from the store. PatternEmpty starts true and is cleared as
// soon as any kit cell, synth note or wave trigger of the pattern is found set.
void FrmStepLoom::patternShown(int pattern) {
    PatternEmpty = true;
    LblPtrnNo->setText(qs(engine.store.description(pattern)));
    if (lstPattern->count() == Patterns) {
        // The blocker keeps the row change from emitting the list's signals, so showing a pattern
        // cannot feed back into a new pattern selection.
        const QSignalBlocker block(lstPattern);
        lstPattern->setCurrentRow(pattern);
    }
    // Both grids are wiped first, so only set cells are drawn afterwards and cells left over from
    // the previous pattern disappear.
    PicKitBtns->clearToBackground();
    PicWaveBtns->clearToBackground();
    // The store keeps patterns as consecutive rows; with 16 steps per pattern, pattern 3 covers
    // rows 48 to 63.
    const int start = pattern * StepsPerPattern;
    for (int t = 0; t < Tracks; ++t) {
        for (int s = 0; s < StepsPerPattern; ++s) {
            const int row = start + s;
            if (IsSet(engine.store.KitCells[row][t])) {
                PicKitBtns->drawCell(s, t, true);
                PatternEmpty = false;
            }
            const SynthCell& c = engine.store.SynthCells[row][t];
            QString caption;
            if (IsSet(c)) {
                caption = qs(NoteName(NoteOfSynthCell(t, c)));
                PatternEmpty = false;
            }
            // Note labels are laid out 16 per track, track after track. An unset cell gets an
            // empty caption, which also clears a note left over from the previous pattern.
            LblNote[t * 16 + s]->setText(caption);
            if (IsSet(engine.store.WaveTriggers[row][t])) {
                PicWaveBtns->drawCell(s, t, true);
                PatternEmpty = false;
            }
        }
    }
    // The spinner shows the engine's displayed pattern, which can differ from the argument.
    VsbPtrnNo->showValue(engine.displayedPattern());
}

// Shows the pattern reached during playback, passing false where RefreshPattern passes true.
void FrmStepLoom::rangePatternReached(int pattern) { engine.showPattern(pattern, false); }

void FrmStepLoom::stepCursorRequested(int step) { VsbStep->setValue(step); }

void FrmStepLoom::focusKitGrid() {
    PicKitBtns->setFocus();
}

// User input is excluded so that pending clicks and keys are not handled in the middle of the
// caller's work.
void FrmStepLoom::processPendingEvents() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The null checks let this run before every list has been created.
void FrmStepLoom::HidePopupLists() {
    for (QListWidget* l :
         {lstInstSynth, lstInstruments, lstPattern, lstTempo, lstNoteLength, lstVolume})
        if (l) l->hide();
}

bool FrmStepLoom::anyListVisible() const {
    for (QListWidget* l :
         {lstInstSynth, lstInstruments, lstPattern, lstTempo, lstNoteLength, lstVolume})
        if (l && l->isVisible()) return true;
    return false;
}

// Copies every track's kit, synth and wave settings and its three mute states from the mixer into
// the labels, spinners and mute boxes.
void FrmStepLoom::trackSettingChanged() {
    const TrackMixer& m = engine.mixer;
    for (int t = 0; t < Tracks; ++t) {
        LblKitInst[t]->setText(qs(DrumName(m.kitInstrument(t))));
        VsbKitInst[t]->showValue(m.kitInstrument(t));
        LblKitVol[t]->setText(qs(TrackMixer::VolumeLabel(m.kitVolume(t))));
        VsbKitVol[t]->showValue(m.kitVolume(t));
        LblSynthInst[t]->setText(qs(ProgramName(m.synthProgram(t))));
        VsbSynthInst[t]->showValue(m.synthProgram(t));
        LblSynthVol[t]->setText(qs(TrackMixer::VolumeLabel(m.synthVolume(t))));
        VsbSynthVol[t]->showValue(m.synthVolume(t));
        LblWaveVol[t]->setText(qs(TrackMixer::WaveVolumeLabel(m.waveVolume(t))));
        VsbWaveVol[t]->showValue(m.waveVolume(t));
        LblFreq[t]->setText(qs(TrackMixer::FrequencyLabel(m.waveFrequency(t))));
        VsbFreq[t]->showValue(m.waveFrequency(t));
        // The wave volume and frequency spinners and the delete button follow the mixer's
        // waveControlsEnabled for the track.
        const bool enabled = m.waveControlsEnabled(t);
        VsbWaveVol[t]->setEnabled(enabled);
        VsbFreq[t]->setEnabled(enabled);
        CmdDelWave[t]->setEnabled(enabled);
        ChkKitMute[t]->setChecked(m.muted(MuteKind::Kit, t));
        ChkSynthMute[t]->setChecked(m.muted(MuteKind::Synth, t));
        ChkWaveMute[t]->setChecked(m.muted(MuteKind::Wave, t));
    }
}

void FrmStepLoom::waveSlotChanged(int slot) {
    // Slot numbers outside the track range are ignored.
    if (slot < 0 || slot >= Tracks) return;
    const WaveSlot& s = waveSlots.slot(slot);
    // A project's sample that was not found shows its name greyed with "(missing)" after it.
    LblSample[slot]->setText(s.missing ? s.name + QStringLiteral(" (missing)") : s.name);
    // Otherwise the text colour of the track's other value labels.
    QPalette look = LblSample[slot]->palette();
    // The normal colour is taken from the wave volume label, so the sample name matches whatever
    // palette is currently in use.
    look.setColor(QPalette::WindowText,
                  s.missing ? QColor(Qt::gray)
                            : LblWaveVol[slot]->palette().color(QPalette::WindowText));
    LblSample[slot]->setPalette(look);
    redrawTrackCells(true, slot); // a removed sample took its triggers with it
    // Without a path the tooltip tells what a click on the label does; otherwise it shows the
    // sample's full path.
    LblSample[slot]->setToolTip(s.path.isEmpty() ? QStringLiteral("Click to import a wave sample")
                                                 : s.path);
}

void FrmStepLoom::projectLoaded() {
    // A freshly loaded project starts with an empty undo history.
    if (editBinding) editBinding->history().reset();
}

// Clears every piece of editor state tied to the old project: the clipboard flags, the undo
// history, the synth cursor and the note captions.
void FrmStepLoom::projectReset() {
    if (editBinding) {
        editBinding->clipboard().resetFlags();
        editBinding->history().reset();
    }
    patternEditor.resetCursor();
    refreshSynthControls();
    for (NoteLabel* l : LblNote)
        l->setText(QString());
    // The cleared list is refilled only when it next opens, because togglePatternList refills it
    // whenever its count differs from Patterns. Until then, patternShown and descriptionChanged
    // leave it alone.
    lstPattern->clear();
    PaintPanels();
}

void FrmStepLoom::descriptionsChanged() {
    // Clearing is enough: the next opening of the list rebuilds it with the new descriptions.
    lstPattern->clear();
}

// ---------------------------------------------------------------------------------------------
// Transport

void FrmStepLoom::wireTransport() {
    // The lambdas below capture this reference. The transport belongs to the window's engine, and
    // each connection is tied to the window, so the reference outlives them.
    Transport& tr = engine.transport;
    tmrSinglePattern.setInterval(Transport::PollIntervalMs);
    // The single-pattern poll timer only runs while transportChanged finds pollActive() true.
    connect(&tmrSinglePattern, &QTimer::timeout, this, [this] { engine.transport.poll(); });
    // Every 16 ms, about 60 times a second, the engine's mailbox is drained before the playhead
    // and the modified mark are updated, so they show the newest state.
    tmrMailbox.setInterval(16);
    connect(&tmrMailbox, &QTimer::timeout, this, [this] {
        engine.drainMailbox();
        updatePlayhead();
        showModified();
        if (host) host->mailboxDrained();
    });
    // The mailbox timer starts at once and runs for the life of the window.
    tmrMailbox.start();
    connect(CmdPlay, &QPushButton::clicked, this, [&tr] { tr.play(); });
    // A right-button release on Play is handled in eventFilter, which plays a single pass instead.
    CmdPlay->installEventFilter(this); // right-button release: play once
    connect(CmdPlayNoLoop, &QPushButton::clicked, this, [&tr] { tr.singleLoop(); });
    connect(CmdStop, &GGCommand::Click, this, [&tr] { tr.stop(); });
    connect(VsbTempo, &Spinner::valueChanged, this, [&tr](int v) { tr.setTempo(v); });
    connect(VsbPatterns, &Spinner::valueChanged, this, [&tr](int v) { tr.setPlayRangeLength(v); });
    connect(VsbPtrnNo, &Spinner::valueChanged, this,
            [this](int v) { engine.setDisplayedPattern(v); });
    connect(LblTempo, &ValueLabel::clicked, this, &FrmStepLoom::toggleTempoList);
    connect(LblTempo, &ValueLabel::dragged, this,
            [this](int x) { applyDrag(PatternEditor::DragTarget::Tempo, x); });
    // A double-click resets the play range to one pattern.
    connect(lblPatterns, &ValueLabel::doubleClicked, this, [this] { VsbPatterns->setValue(1); });
    connect(lblPatterns, &ValueLabel::dragged, this,
            [this](int x) { applyDrag(PatternEditor::DragTarget::PlayRange, x); });
    connect(lblPatterns, &ValueLabel::clicked, this, [this] { HidePopupLists(); });
    connect(LblPtrnNo, &ValueLabel::clicked, this, &FrmStepLoom::togglePatternList);
    connect(LblPtrnNo, &ValueLabel::dragged, this,
            [this](int x) { applyDrag(PatternEditor::DragTarget::Pattern, x); });
    connect(LblPtrnNo, &ValueLabel::doubleClicked, this,
            [this] { emit patternDescriptionRequested(engine.displayedPattern()); });
    // A wheel step moves the pattern by its delta through the spinner, so the spinner's own
    // valueChanged handler selects the pattern.
    connect(LblPtrnNo, &ValueLabel::wheeled, this,
            [this](int d) { VsbPtrnNo->setValue(VsbPtrnNo->value() + d); });
    connect(LblTempo, &ValueLabel::wheeled, this,
            [this](int d) { VsbTempo->setValue(VsbTempo->value() + d); });

    // Synth cursor, note length, write mode, Delete Note.
    connect(VsbMidiChan, &Spinner::valueChanged, this, [this](int v) {
        // Each synth cursor change is followed by refreshSynthControls, which redraws the labels
        // and the highlighted note cell.
        patternEditor.setCursorTrack(v);
        refreshSynthControls();
    });
    connect(VsbStep, &Spinner::valueChanged, this, [this](int v) {
        patternEditor.setCursorStep(v);
        refreshSynthControls();
    });
    // Every note-length spinner feeds the same setting, and refreshSynthControls then shows the
    // new value on all of them.
    for (Spinner* s : VsbNoteLen)
        connect(s, &Spinner::valueChanged, this, [this](int v) {
            patternEditor.setNoteLength(v);
            refreshSynthControls();
        });
    connect(LblNoteLen, &ValueLabel::clicked, this, &FrmStepLoom::toggleNoteLengthList);
    connect(LblNoteLen, &ValueLabel::dragged, this,
            [this](int x) { applyDrag(PatternEditor::DragTarget::NoteLength, x); });
    connect(LblMidiChan, &ValueLabel::clicked, this, [this] { HidePopupLists(); });
    connect(LblStep, &ValueLabel::clicked, this, [this] { HidePopupLists(); });
    connect(ChkWrite, &QCheckBox::clicked, this, [this](bool on) {
        // The menu check mark is kept in step with the box. Focus goes to the key preview so typed
        // notes go there.
        patternEditor.setWriteMode(on);
        mnuWriteSynth->setChecked(on);
        PicKeys->setFocus();
    });
    // After the window's own handling: the piano window takes the keyboard or hands it back.
    connect(ChkWrite, &QCheckBox::clicked, this, &FrmStepLoom::writeModeClicked);
    connect(CmdDelNote, &GGCommand::Click, this, [this] {
        // Nothing happens when the cursor's note label is empty. The label is cleared only when
        // deleteNote reports that a note was removed.
        const int cell = patternEditor.cursorCell();
        if (LblNote[cell]->text().isEmpty()) return;
        PicKitBtns->setFocus();
        if (patternEditor.deleteNote()) LblNote[cell]->setText(QString());
        refreshSynthControls();
    });
    connect(chkTonnika, &QPushButton::clicked, this, [this] {
        // The toggle owns the box's state.
        chkTonnika->setChecked(!chkTonnika->isChecked());
        togglePiano();
    });
    connect(chkLock, &QCheckBox::clicked, this, [this] { PicKeys->setFocus(); });
}

// A right-button release on Play is consumed even when Play is disabled, so it never reaches the
// button as a click.
bool FrmStepLoom::eventFilter(QObject* watched, QEvent* event) {
    if (watched == CmdPlay && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        if (CmdPlay->isEnabled()) engine.transport.playOnce();
        return true;
    }
    // Samples dropped on an import button load from that slot on.
    for (int t = 0; t < Tracks; ++t) {
        // Only the per-track import buttons take drops; t is the slot the dropped samples start
        // from.
        if (watched != CmdOpen[t]) continue;
        if (event->type() == QEvent::DragEnter) {
            auto* drag = static_cast<QDragEnterEvent*>(event);
            // A drag is accepted only when it carries URLs, but the event is consumed either way.
            if (drag->mimeData()->hasUrls()) drag->acceptProposedAction();
            return true;
        }
        if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            QStringList files;
            // Only local files are passed on, in the order they were dropped; other URLs are
            // skipped.
            for (const QUrl& url : drop->mimeData()->urls())
                if (url.isLocalFile()) files << url.toLocalFile();
            waveSlots.DropSamples(t, files);
            drop->acceptProposedAction();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Copies the transport's enable states, tempo and play range into the controls.
void FrmStepLoom::transportChanged() {
    const Transport& tr = engine.transport;
    CmdPlay->setEnabled(tr.playEnabled());
    CmdPlayNoLoop->setEnabled(tr.playEnabled());
    CmdStop->setEnabled(tr.stopEnabled());
    LblTempo->setText(qs(tr.tempoLabel()));
    VsbTempo->showValue(tr.tempo());
    // While the sequencers follow an outside grid the tempo box shows its tempo.
    if (showingOutsideTempo) pollOutsideGrid();
    lblPatterns->setText(qs(tr.playRangeLabel()));
    VsbPatterns->showValue(tr.playRangeLength());
    // The timer is started only when it is not already running, because QTimer::start would
    // restart its interval on every call.
    if (tr.pollActive() && !tmrSinglePattern.isActive())
        tmrSinglePattern.start();
    else if (!tr.pollActive())
        tmrSinglePattern.stop();
    if (host) host->transportChanged();
}

void FrmStepLoom::selectMidiDevice(int index) {
    // Indices outside the menu are ignored. All other entries are unchecked so exactly one stays
    // checked.
    if (index < 0 || index >= mnuDevs.size()) return;
    for (QAction* a : mnuDevs)
        a->setChecked(false);
    mnuDevs[index]->setChecked(true);
    // The current output is detached before the new device is opened. If opening fails, the chosen
    // entry stays checked with no output attached, and an error is shown.
    engine.MidiOut.detach();
    // Menu entries are numbered one above the device list's indices.
    std::unique_ptr<MidiOut> dev = devices.open(index - 1);
    if (!dev) {
        prompts.message("Unable To Open " + mnuDevs[index]->text().toStdString(), MessageTitle,
                        PromptIcon::Error);
        return;
    }
    engine.MidiOut.attach(std::move(dev));
    // A program change for every track brings the new device's instruments in line with the mixer.
    for (int t = 0; t < Tracks; ++t)
        engine.sendMidi(ProgramChangeWord(t, engine.mixer.synthProgram(t)));
}

void FrmStepLoom::fillMidiInputMenu() {
    // The old action groups are children of the menu and are deleted here, so rebuilding does not
    // pile them up.
    for (QActionGroup* g : mnuMidiInput->findChildren<QActionGroup*>())
        delete g;
    mnuMidiInput->clear();
    QStringList ports;
    if (host) ports = host->midiInputPorts();
    // A chosen port that has vanished stays listed, so its check mark survives.
    if (!chosenMidiInput.isEmpty() && !ports.contains(chosenMidiInput))
        ports.append(chosenMidiInput); // chosen, though its program is gone for now
    auto* group = new QActionGroup(mnuMidiInput);
    // Index -1 makes the "None" entry, whose data is the empty port. It is checked when no input
    // is chosen.
    for (int i = -1; i < ports.size(); ++i) {
        const QString port = i < 0 ? QString() : ports[i];
        QAction* a = mnuMidiInput->addAction(i < 0 ? QStringLiteral("None") : port);
        a->setData(port);
        a->setCheckable(true);
        a->setChecked(port == chosenMidiInput);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, port] {
            // Without a host the port is selected without being opened. If opening fails, an error
            // is shown and the choice falls back to none.
            if (host && !host->chooseMidiInput(port)) {
                prompts.message("Unable To Open " + port.toStdString(), MessageTitle,
                                PromptIcon::Error);
                selectMidiInput({});
                return;
            }
            selectMidiInput(port);
        });
    }
}

void FrmStepLoom::setSendMidiClock(bool on) {
    // Only the menu's check mark is set here.
    mnuSendClock->setChecked(on);
}

int FrmStepLoom::checkedMidiDevice() const {
    // Returns the first checked device entry, or -1 when none is checked.
    for (int i = 0; i < mnuDevs.size(); ++i)
        if (mnuDevs[i]->isChecked()) return i;
    return -1;
}

void FrmStepLoom::popupMidiDevices(QPoint at) {
    mnuMidiDevices->popup(at);
}

void FrmStepLoom::selectMidiInput(const QString& port) {
    // The chosen port is stored first, because a rebuilt menu checks its entries against
    // chosenMidiInput.
    chosenMidiInput = port;
    bool listed = false;
    for (QAction* a : mnuMidiInput->actions()) {
        a->setChecked(a->data().toString() == port);
        listed = listed || a->isChecked();
    }
    // When no entry carries the port, the menu is rebuilt, and the rebuild appends the chosen
    // port.
    if (!listed) fillMidiInputMenu();
}

void FrmStepLoom::enableMainMode(bool enabled) {
    static const QStringList menus = {"&File",       "Midi &Devices", "Pattern &Edit", "&Kit Edit",
                                      "&Synth Edit", "&Wave Edit",    "&Panel Colors"};
    // Menus are matched by their title text among all descendant menus, which also reaches
    // submenus.
    for (QMenu* m : findChildren<QMenu*>()) // "&Panel Colors" sits in the Tools menu
        if (menus.contains(m->title())) m->menuAction()->setEnabled(enabled);
    for (QWidget* c :
         std::initializer_list<QWidget*>{CmdDelNote, CmdTrans, btnAddPattern, btnTool[0],
                                         btnTool[1], btnTool[2], btnTool[4], btnTool[12]})
        c->setEnabled(enabled);
    // The transport gets the same flag, so its play and stop enabling follows the main mode too.
    engine.transport.enableMainMode(enabled);
}

void FrmStepLoom::findTools(const QString& mixerSetting, const QString& waveEditor,
                            const QString& settingsFile) {
    // The mixer program is resolved once here; the wave editor is looked up at each use in
    // editWave.
    MixerPath = DesktopTools().mixer(mixerSetting);
    waveEditorSetting = waveEditor;
    settingsFileName = settingsFile;
    // The Mixer menu entry is enabled only when a mixer program was found.
    mnuMixer->setEnabled(!MixerPath.isEmpty());
}

void FrmStepLoom::openMixer() {
    // With no mixer found this does nothing.
    if (MixerPath.isEmpty()) return;
    QProcess::startDetached(MixerPath, {});
}

void FrmStepLoom::editWave(const QString& sample, bool fromSampleLabel) {
    // An absolute path: a name starting with "-" cannot pass for one of the editor's options.
    const QString file = sample.isEmpty() ? QString() : QFileInfo(sample).absoluteFilePath();
    // Looked up at each use: an editor installed while the program runs serves at once.
    if (const auto launch = DesktopTools().waveEditorLaunch(waveEditorSetting, file)) {
        // The sample's path goes to the editor as one argument; no shell sees it.
        if (QProcess::startDetached(launch->program, launch->arguments)) return;
    }
    // The next fallback is the desktop's default handler for the file, tried only when there is a
    // file.
    if (!file.isEmpty() && QDesktopServices::openUrl(QUrl::fromLocalFile(file))) return;
    // A click on the sample label fails silently; only the toolbar's command goes on to warn.
    if (fromSampleLabel) return;
    // With a settings file named, the message reads: the setting "WaveEditor" (section [Settings]
    // of that file).
    std::string where = "the setting \"WaveEditor\"";
    if (!settingsFileName.isEmpty())
        where += " (section [Settings] of " + settingsFileName.toStdString() + ")";
    prompts.message("No wave editor was found.\nInstall Audacity, or name your wave editor's "
                    "program in " +
                        where + ".",
                    MessageTitle, PromptIcon::Warning, PromptButtons::Ok);
}

// Song mode gets the first chance at a tool command. Play, stop, the piano, the mixer and the wave
// editor (indices 6, 7, 9, 10 and 11) are handled here.
void FrmStepLoom::toolReleased(int index, Qt::MouseButton button, Qt::KeyboardModifiers mods) {
    if (songModeTarget && songModeTarget->songToolCommand(index)) return;
    PicKeys->setFocus();
    // Shift, Ctrl and Alt each count as a modifier; any one of them is enough.
    const bool modifier = mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    switch (index) {
    case 6:
        if (button == Qt::RightButton || modifier) {
            // Also while a pattern plays: the running playback becomes a single pass.
            Transport& tr = engine.transport;
            if (tr.playEnabled() || tr.playing()) {
                tr.playOnce();
                transportChanged(); // the poll timer follows pollActive()
            }
        } else {
            // A plain play clears the single-pass flag, so an earlier right-click play does not
            // stop this one after one pass.
            engine.vars.PlayOnce.store(0);
            engine.transport.play();
        }
        break;
    case 7:
        engine.transport.stop();
        break;
    case 9:
        togglePiano();
        break;
    case 10:
        openMixer();
        break;
    case 11:
        editWave({}, false);
        break;
    default:
        // Every other index goes out as toolCommandRequested, which bindEditCommands connects to
        // EditBinding::toolReleased.
        emit toolCommandRequested(index, button, mods);
        break;
    }
}

void FrmStepLoom::togglePiano() {
    // The menu's check mark decides the direction; the box is disabled while both controls are
    // being set.
    chkTonnika->setEnabled(false);
    if (mnuPiano->isChecked()) {
        chkTonnika->setChecked(false);
        mnuPiano->setChecked(false);
        chkTonnika->setEnabled(true);
        if (pianoWindow) pianoWindow->hide();
        // PianoOpen is stored in the engine's variables every time the window is hidden or shown.
        engine.vars.PianoOpen.store(false);
        return;
    }
    chkTonnika->setChecked(true);
    mnuPiano->setChecked(true);
    chkTonnika->setEnabled(true);
    // The host is asked for a window only when none exists yet.
    if (QWidget* w = !pianoWindow && host ? host->makePianoWindow() : nullptr) {
        // Closed with its close box, the window goes; the toggle follows it.
        connect(w, &QObject::destroyed, this, [this] {
            if (mnuPiano->isChecked()) togglePiano();
        });
        pianoWindow = w;
    }
    if (!pianoWindow) {
        // When the host provides no window, a parentless placeholder window with a centred title
        // label stands in.
        auto* w = new QWidget(nullptr, Qt::Window);
        w->setWindowTitle(QStringLiteral("Tonnika"));
        w->resize(480, 200);
        auto* layout = new QVBoxLayout(w);
        auto* label = new QLabel(QStringLiteral("Tonnika"), w);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
        pianoWindow = w;
    }
    pianoWindow->show();
    engine.vars.PianoOpen.store(true);
}

void FrmStepLoom::applyDrag(PatternEditor::DragTarget target, int xPixels, int track) {
    // Pixels are converted to twips before PatternEditor::DragValue maps them to a value.
    const int v = PatternEditor::DragValue(target, xPixels * double(scale.twipsPerPixel()));
    using D = PatternEditor::DragTarget;
    switch (target) {
    case D::Pattern:
        // Each value goes through its spinner, so the spinner's valueChanged handler applies it.
        // track is used only by the per-track targets.
        VsbPtrnNo->setValue(v);
        break;
    case D::PlayRange:
        VsbPatterns->setValue(v);
        break;
    case D::Tempo:
        VsbTempo->setValue(v);
        break;
    case D::KitInstrument:
        VsbKitInst[track]->setValue(v);
        break;
    case D::SynthProgram:
        VsbSynthInst[track]->setValue(v);
        break;
    case D::NoteLength:
        // Any note-length spinner would do, since all of them feed the same setting.
        VsbNoteLen[2]->setValue(v);
        break;
    case D::Frequency:
        VsbFreq[track]->setValue(v);
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Pop-up lists

void FrmStepLoom::openList(QListWidget* list, QPoint at) {
    // Opening one list closes the others. x is clamped so the list stays 2 pixels inside the right
    // edge: with a width of 800, a 200-wide list asked for at x 700 lands at 598. y is only kept
    // from going negative.
    HidePopupLists();
    const int maxX = centralWidget()->width() - list->width() - 2;
    list->move(std::max(0, std::min(at.x(), maxX)), std::max(0, at.y()));
    list->show();
    list->raise();
    list->setFocus();
    // The current row is scrolled into view when the list opens.
    if (QListWidgetItem* item = list->currentItem()) list->scrollToItem(item);
}

void FrmStepLoom::toggleTempoList() {
    // A second click on the label closes the list.
    if (lstTempo->isVisible()) {
        HidePopupLists();
        return;
    }
    lstTempo->setCurrentRow(PatternEditor::TempoListIndex(engine.transport.tempo()));
    openList(lstTempo,
             frmBeats->mapTo(centralWidget(), LblTempo->geometry().bottomLeft()) + QPoint(4, 1));
}

void FrmStepLoom::fillPatternList() {
    lstPattern->clear();
    // One item per pattern in pattern order, so row number equals pattern number.
    for (int i = 0; i < Patterns; ++i)
        lstPattern->addItem(qs(engine.store.description(i)));
}

void FrmStepLoom::togglePatternList() {
    if (lstPattern->isVisible()) {
        HidePopupLists();
        return;
    }
    // The list is rebuilt whenever it was cleared or is incomplete.
    if (lstPattern->count() != Patterns) fillPatternList();
    lstPattern->setCurrentRow(engine.displayedPattern());
    openList(lstPattern,
             QPoint(centralWidget()->width() - lstPattern->width() - px(10), px(28)));
}

void FrmStepLoom::toggleNoteLengthList() {
    if (lstNoteLength->isVisible()) {
        HidePopupLists();
        return;
    }
    lstNoteLength->setCurrentRow(PatternEditor::NoteLengthListIndex(patternEditor.noteLength()));
    openList(lstNoteLength,
             frmBeats->mapTo(centralWidget(), LblNoteLen->geometry().bottomLeft()) + QPoint(0, 1));
}

void FrmStepLoom::toggleVolumeList(int section, int track) {
    if (lstVolume->isVisible()) {
        HidePopupLists();
        return;
    }
    // Section 0 is kit, 1 is synth, and any other value is wave.
    const Spinner* spin = section == 0   ? VsbKitVol[track]
                          : section == 1 ? VsbSynthVol[track]
                                         : VsbWaveVol[track];
    // A disabled volume spinner, such as a wave track without controls, opens no list and closes
    // any open one.
    if (!spin->isEnabled()) {
        HidePopupLists();
        return;
    }
    // These fields record which track and section the open volume list belongs to.
    volumeSection = section;
    volumeTrack = track;
    const TrackMixer& m = engine.mixer;
    const int volume = section == 0   ? m.kitVolume(track)
                       : section == 1 ? m.synthVolume(track)
                                      : m.waveVolume(track);
    lstVolume->setCurrentRow(PatternEditor::VolumeListIndex(volume));
    const ValueLabel* label = section == 0   ? LblKitVol[track]
                              : section == 1 ? LblSynthVol[track]
                                             : LblWaveVol[track];
    const QRect g = label->geometry();
    // Wave volume lists open above their label; kit and synth lists open below it.
    openList(lstVolume, section == 2 ? QPoint(g.left(), g.top() - lstVolume->height())
                                     : QPoint(g.left(), g.bottom() + 1));
}

void FrmStepLoom::fillInstrumentList(bool synth) {
    QListWidget* list = synth ? lstInstSynth : lstInstruments;
    list->clear();
    struct Entry {
        QString name;
        int value;
    };
    std::vector<Entry> entries;
    // Synth lists hold all 128 programs; kit lists hold the mixer's kit instrument range.
    if (synth)
        for (int p = 0; p < 128; ++p)
            entries.push_back({qs(ProgramName(p)), p});
    else
        for (int n = TrackMixer::KitInstrumentMin; n <= TrackMixer::KitInstrumentMax; ++n)
            entries.push_back({qs(DrumName(n)), n});
    // The stable sort orders names case-insensitively and keeps numeric order among equal names.
    // Each item carries its number in UserRole, because sorted rows no longer match the numbers.
    if (mnuSortedList->isChecked())
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
        });
    for (const Entry& e : entries) {
        auto* item = new QListWidgetItem(e.name, list);
        item->setData(Qt::UserRole, e.value);
    }
}

void FrmStepLoom::toggleInstrumentList(bool synth, int track) {
    QListWidget* list = synth ? lstInstSynth : lstInstruments;
    if (list->isVisible()) {
        HidePopupLists();
        return;
    }
    // The list is filled only the first time it is empty.
    if (list->count() == 0) fillInstrumentList(synth);
    instrumentTrack = track;
    const int value = synth ? engine.mixer.synthProgram(track) : engine.mixer.kitInstrument(track);
    // Starting from row -1 leaves nothing selected when no item has the track's value; if several
    // match, the last one wins.
    list->setCurrentRow(-1);
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->data(Qt::UserRole).toInt() == value) list->setCurrentRow(i);
    const ValueLabel* label = synth ? LblSynthInst[track] : LblKitInst[track];
    QPoint at(label->geometry().left(), label->geometry().bottom() + 1);
    // Keep the list inside the window: lower tracks open it upwards.
    if (at.y() + list->height() > centralWidget()->height())
        at.setY(std::max(16, label->geometry().top() - list->height()));
    openList(list, at);
}

// ---------------------------------------------------------------------------------------------
// Grids

bool FrmStepLoom::cellSet(bool wave, int step, int track) const {
    // Rows are counted from the engine's PatternStartRow, so this reads the pattern the engine
    // currently shows.
    const int row = engine.vars.PatternStartRow.load() + step;
    return wave ? IsSet(engine.store.WaveTriggers[row][track])
                : IsSet(engine.store.KitCells[row][track]);
}

void FrmStepLoom::gridPressed(bool wave, QPoint pos, Qt::MouseButton button,
                              Qt::MouseButtons buttons) {
    HidePopupLists();
    // Any press cancels a pending one. Only a plain left press with no other button held starts a
    // new one.
    pressedCell.active = false;
    if (button != Qt::LeftButton || buttons != Qt::LeftButton) return;
    StepGrid* g = wave ? PicWaveBtns : PicKitBtns;
    const int step = pos.x() / CellWidth, track = pos.y() / CellHeight;
    // Integer division turns -5 into step 0, so negative coordinates have to be rejected on their
    // own.
    if (pos.x() < 0 || pos.y() < 0 || step >= StepsPerPattern || track >= Tracks) return;
    // A track without a sample, or with a missing one, takes no presses.
    if (wave && !waveSlots.slot(track).holdsSample()) return;
    // The cell's rectangle is kept for hit tests on move and release. The cell is drawn set at
    // once as press feedback.
    pressedCell = {true, step, track, g->cellRect(step, track)};
    g->drawCell(step, track, true);
}

void FrmStepLoom::gridMoved(bool wave, QPoint pos, Qt::MouseButtons buttons) {
    if (!pressedCell.active || !(buttons & Qt::LeftButton)) return;
    // A cell that is already set stays drawn. An unset one shows as pressed only while the pointer
    // is inside it.
    if (cellSet(wave, pressedCell.step, pressedCell.track)) return;
    (wave ? PicWaveBtns : PicKitBtns)
        ->drawCell(pressedCell.step, pressedCell.track, pressedCell.rect.contains(pos));
}

void FrmStepLoom::gridReleased(bool wave, QPoint pos, Qt::MouseButton button) {
    if (button != Qt::LeftButton || !pressedCell.active) return;
    pressedCell.active = false;
    StepGrid* g = wave ? PicWaveBtns : PicKitBtns;
    const int s = pressedCell.step, t = pressedCell.track;
    // The cell toggles only when the button is released inside the pressed cell. Otherwise it is
    // redrawn in its stored state, which cancels the press.
    if (pressedCell.rect.contains(pos)) {
        const bool set =
            wave ? patternEditor.toggleWaveCell(s, t) : patternEditor.toggleKitCell(s, t);
        // The cell is drawn with the state the toggle returns.
        g->drawCell(s, t, set);
    } else {
        g->drawCell(s, t, cellSet(wave, s, t));
    }
}

void FrmStepLoom::redrawTrackCells(bool wave, int track) {
    StepGrid* g = wave ? PicWaveBtns : PicKitBtns;
    for (int s = 0; s < StepsPerPattern; ++s)
        g->drawCell(s, track, cellSet(wave, s, track));
}

// ---------------------------------------------------------------------------------------------
// Synth

void FrmStepLoom::ShowSynthCursor() {
    const int cursor = patternEditor.cursorCell();
    // All 128 note labels are visited; only the cursor's cell gets the cursor look.
    for (int i = 0; i < 128; ++i)
        LblNote[i]->setCursorLook(i == cursor);
}

void FrmStepLoom::refreshSynthControls() {
    LblMidiChan->setText(qs(PatternEditor::ChannelLabel(patternEditor.cursorTrack())));
    VsbMidiChan->showValue(patternEditor.cursorTrack());
    LblStep->setText(qs(PatternEditor::StepLabel(patternEditor.cursorStep())));
    VsbStep->showValue(patternEditor.cursorStep());
    LblNoteLen->setText(qs(PatternEditor::NoteLengthLabel(patternEditor.noteLength())));
    for (Spinner* s : VsbNoteLen)
        s->showValue(patternEditor.noteLength());
    // The write-mode box and menu entry are both set from the editor's state.
    ChkWrite->setChecked(patternEditor.writeMode());
    mnuWriteSynth->setChecked(patternEditor.writeMode());
    ShowSynthCursor();
}

void FrmStepLoom::pianoRollPressed(QPoint pos) {
    HidePopupLists();
    // A press with neither write mode nor the piano showing opens the piano first.
    if (!ChkWrite->isChecked() && !chkTonnika->isChecked()) togglePiano();
    const int note = patternEditor.pressPianoRoll(pos.x(), pos.y());
    // The note label is set only when the press gave a note and write mode is on.
    if (note >= 0 && patternEditor.writeMode())
        LblNote[patternEditor.cursorCell()]->setText(qs(NoteName(note)));
}

// ---------------------------------------------------------------------------------------------
// Tracks

bool FrmStepLoom::hasSamplePath(int track) const {
    // A path counts even when the file is missing; gridPressed asks holdsSample instead.
    return !waveSlots.slot(track).path.isEmpty();
}

void FrmStepLoom::muteRightReleased(TrackSection section, int track, Qt::KeyboardModifiers mods) {
    // The modifiers form a bit mask: Shift 1, Ctrl 2, Alt 4, so Ctrl+Shift gives 3.
    const int s = (mods & Qt::ShiftModifier ? 1 : 0) + (mods & Qt::ControlModifier ? 2 : 0) +
                  (mods & Qt::AltModifier ? 4 : 0);
    const std::optional<TrackCommand> action = PatternEditor::MuteRightAction(section, s);
    if (action == TrackCommand::OpenMenu) {
        // The section and track are stored for runMenuCommand, which runs the entry chosen later
        // from this menu.
        TrackMenuSection = static_cast<int>(section);
        TrackMenuTrack = track;
        // For synth tracks the third and fourth menu entries are hidden.
        const bool full = section != TrackSection::Synth;
        mnuTrack[2]->setVisible(full);
        mnuTrack[3]->setVisible(full);
        const MuteBox* box = section == TrackSection::Kit     ? ChkKitMute[track]
                             : section == TrackSection::Synth ? ChkSynthMute[track]
                                                              : ChkWaveMute[track];
        mnuTrackTool->popup(frmBeats->mapToGlobal(QPoint(0, box->geometry().bottom() + 1)));
    } else if (action) {
        patternEditor.runTrackCommand(section, track, *action, hasSamplePath(track));
    }
    // The pattern is refreshed in every case, even when only the menu opened or no action applied.
    RefreshPattern();
}

void FrmStepLoom::runMenuCommand(TrackCommand command) {
    const auto section = static_cast<TrackSection>(TrackMenuSection);
    patternEditor.runTrackCommand(section, TrackMenuTrack, command, hasSamplePath(TrackMenuTrack));
    RefreshPattern();
}

// ---------------------------------------------------------------------------------------------
// Samples

void FrmStepLoom::importSample(int slot) {
    // Playback stops before a sample is imported. Processing events lets the hidden lists repaint
    // before the file dialog opens.
    if (engine.transport.playing()) engine.transport.stop();
    lstInstSynth->hide();
    lstInstruments->hide();
    lstPattern->hide();
    PicKitBtns->setFocus();
    QCoreApplication::processEvents();
    // The host's chooser comes first; when it returns nothing, the built-in import dialog is used.
    // FollowChosenFile runs only for the host's choice, and an empty path means the choice was
    // cancelled.
    const std::optional<QString> chosen = host ? host->chooseSampleFile() : std::nullopt;
    const QString path =
        chosen ? *chosen : qs(ShowFileDialog(prompts, FileDialogKind::ImportSample).path);
    if (chosen) FollowChosenFile(path);
    if (!path.isEmpty()) waveSlots.OpenWaveFile(path, slot);
}

void FrmStepLoom::sampleLabelReleased(int slot, Qt::MouseButton button,
                                      Qt::KeyboardModifiers mods) {
    const Qt::KeyboardModifiers keys =
        mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    // A right click, or a left click with exactly Shift held, opens the sample in the wave editor.
    // Any other left click imports a sample, and other buttons do nothing.
    if (button == Qt::RightButton || (button == Qt::LeftButton && keys == Qt::ShiftModifier)) {
        editWave(waveSlots.slot(slot).path, true);
        return;
    }
    if (button == Qt::LeftButton) importSample(slot);
}

} // namespace steploom
