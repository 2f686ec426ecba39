// The main window's pattern-editing commands: the edit menus, the toolbar's clip buttons and
// New Pattern, Add Pattern, Transpose, the description dialog and the key preview, bound
// through EditBinding to the window's own controls and its PatternEditor.
#include "controls/GGCommand.h"
#include "controls/StepGrid.h"
#include "controls/ToolButton.h"
#include "controls/ValueLabel.h"
#include "editor/ui/EditBinding.h"
#include "editor/ui/FrmStepLoom.h"
#include "editor/ui/MainWindowHost.h"
#include "editor/ui/MainWindowSongMode.h"
#include "files/WaveSlots.h"

#include <QAction>
#include <QCheckBox>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

namespace steploom {

void FrmStepLoom::bindEditCommands() {
    EditBindingTargets t;
    t.window = this;
    t.synthEditMenu = mnuWriteSynth ? qobject_cast<QMenu*>(mnuWriteSynth->parent()) : nullptr;
    // The clip pop-up opens at the button's left edge, at the height of the first kit row.
    t.toolPopupPosition = [this](int index) {
        const QPoint button = btnTool[index]->mapToGlobal(QPoint(0, 0));
        return QPoint(button.x(), PicKitBtns->mapToGlobal(QPoint(0, 0)).y());
    };
    t.disableLock = [this] { return chkLock->isChecked(); };
    t.songModeShowing = [this] {
        for (QAction* a : menuBar()->actions())
            if (a->text() == QLatin1String("&File")) return !a->isEnabled();
        return false;
    };
    t.waveTrackHasSample = [this](int track) { return hasSamplePath(track); };
    t.keyAction = [this](KeyAction a) {
        switch (a) {
        case KeyAction::TogglePiano:
            togglePiano();
            break;
        case KeyAction::ShowPiano:
            if (!chkTonnika->isChecked()) togglePiano();
            break;
        case KeyAction::FocusPiano:
            if (pianoWindow) {
                pianoWindow->raise();
                pianoWindow->activateWindow();
            }
            break;
        case KeyAction::ToggleSongMode:
            if (mnuSongMode && mnuSongMode->isEnabled()) mnuSongMode->trigger();
            break;
        case KeyAction::PressPlay:
            // QPushButton::setDefault only works in dialogs: Enter clicks Play here.
            if (CmdPlay->isEnabled()) CmdPlay->click();
            break;
        case KeyAction::SongPlay:
            if (songModeTarget) songModeTarget->playSong();
            break;
        case KeyAction::SongStop:
            if (songModeTarget) songModeTarget->stopSong();
            break;
        case KeyAction::EndSongMode:
            if (songModeTarget) songModeTarget->closeSongWindow();
            break;
        case KeyAction::None:
            break;
        }
    };
    t.afterKey = [this] {
        patternShown(engine.displayedPattern());
        refreshSynthControls();
    };
    t.descriptionChanged = [this](int pattern) {
        const QString text = QString::fromLatin1(engine.store.description(pattern).c_str());
        if (lstPattern->count() == Patterns) lstPattern->item(pattern)->setText(text);
        if (pattern == engine.displayedPattern()) LblPtrnNo->setText(text);
    };
    t.afterUndo = [this] {
        HidePopupLists();
        descriptionsChanged();
        trackSettingChanged();
        transportChanged();
        RefreshPattern();
        refreshSynthControls();
        if (songModeTarget) songModeTarget->afterUndo();
    };
    editBinding = new EditBinding(engine, prompts, patternEditor, t);
    editBinding->history().setWaveSlots(&waveSlots);
    connect(this, &FrmStepLoom::toolCommandRequested, editBinding, &EditBinding::toolReleased);
    connect(this, &FrmStepLoom::patternDescriptionRequested, editBinding,
            [this] { editBinding->editDescription(); });
    connect(CmdTrans, &GGCommand::Click, editBinding, &EditBinding::transpose);
    connect(btnAddPattern, &GGCommand::Click, editBinding, &EditBinding::addPattern);
    CmdTrans->setEnabled(true);
    // "Cursor Follow Beats" and "&Sorted List" start with their check marks set.
    mnuSortedList->setText(QStringLiteral("&Sorted List"));
    mnuCursorFollow->setChecked(true);
    mnuSortedList->setChecked(true);
}

} // namespace steploom
