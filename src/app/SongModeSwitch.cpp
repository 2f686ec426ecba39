/*
 * Switches the main window between its normal mode and the song window. The constructor registers
 * itself with the window and reacts to the song-mode menu item and toolbar button by toggling.
 * Entering stops playback, closes the piano, disables the main mode and places a new song window
 * in the client area below the toolbar; leaving only unloads it. The main window is restored in
 * songWindowClosed, which runs on the song window's closed signal and may then ask where to save a
 * pending recording. The other methods forward calls between the song window and the main window.
 */
#include "app/SongModeSwitch.h"

#include "editor/ui/EditBinding.h"
#include "editor/ui/FrmStepLoom.h"
#include "engine/Engine.h"
#include "engine/ProductName.h"
#include "files/FileDialogKind.h"
#include "files/ShowFileDialog.h"
#include "piano/ui/formPlay.h"
#include "system/Prompts.h"
#include "song/SongPlayer.h"

#include <QFile>

namespace steploom {

namespace {
// Toolbar buttons that act on the song window while it shows.
constexpr int ToolCut = 3, ToolPaste = 5, ToolPlay = 6, ToolStop = 7, ToolSongMode = 8;
// The song window's top edge in the client area, below the toolbar's first line.
constexpr int SongTopTwips = 120;

} // namespace

SongModeSwitch::SongModeSwitch(FrmStepLoom& w, Engine& e, SongPlayer& p, Prompts& pr,
                               SongRecordingDevice* rec)
    : window(w), engine(e), player(p), prompts(pr), recorder(rec) {
    window.offerSongMode();
    connect(&window, &FrmStepLoom::songModeMenuChosen, this, [this] { toggle(); });
    connect(&window, &FrmStepLoom::toolCommandRequested, this,
            [this](int index, Qt::MouseButton, Qt::KeyboardModifiers) {
                if (index == ToolSongMode) toggle();
            });
    window.setSongMode(this);
}

SongModeSwitch::~SongModeSwitch() {
    // The registration is cleared only when the window still points at this object.
    if (window.songMode() == this) window.setSongMode(nullptr);
    if (song) {
        // Disconnected first so that unloading cannot call songWindowClosed on an object being
        // destroyed.
        song->disconnect(this);
        song->unload();
        delete song.data();
    }
}

void SongModeSwitch::playSong() {
    if (song) song->PlaySong(false, 0);
}

void SongModeSwitch::stopSong() {
    if (song) song->Stop();
}

void SongModeSwitch::closeSongWindow() {
    leave();
}

void SongModeSwitch::songEntryReached(int entry) {
    if (song) song->songEntryReached(entry);
}

void SongModeSwitch::songStopRequested() {
    if (song) song->songStopRequested();
}

void SongModeSwitch::afterUndo() {
    if (song) song->reloadList();
}

void SongModeSwitch::toggle() {
    if (song)
        leave();
    else
        enter();
}

void SongModeSwitch::enter() {
    if (song) return;
    // A playing transport is stopped; otherwise only the popup lists are hidden.
    if (engine.transport.playing())
        engine.transport.stop();
    else
        window.HidePopupLists();
    if (pianoOpen()) window.togglePiano();
    window.showSongModeMenuFor(true);
    window.enableMainMode(false);

    QWidget* client = window.centralWidget();
    song = new FrmSong(engine, player, prompts, *this, recorder, client);
    // The song window starts SongTopTwips below the client area's top edge, converted to pixels by
    // the window's display scale, and fills the rest.
    const int top = window.displayScale().fromTwips(SongTopTwips);
    song->setGeometry(0, top, client->width(), client->height() - top);
    song->layoutFor(engine.vars.PatternLastStep.load());
    song->setWindowIcon(window.windowIcon());
    connect(song, &FrmSong::closed, this, &SongModeSwitch::songWindowClosed);
    song->show();
    song->raise();
    // The toolbar stays visible above the song window.
    window.raiseToolbar();
    song->load();
    // Focus goes to the list only while the player is not playing.
    if (!player.playing()) song->focusList();
}

void SongModeSwitch::leave() {
    if (song) song->unload();
}

void SongModeSwitch::songWindowClosed() {
    // RecordingPending is read before the window is scheduled for deletion.
    FrmSong* closing = song;
    if (!closing) return;
    const bool pending = closing->RecordingPending;
    // Cleared first, so a second closed signal returns at once and enter can make a new window.
    song = nullptr;
    // deleteLater, because this runs from the window's own signal and it must outlive that
    // emission.
    closing->deleteLater();

    window.showSongModeMenuFor(false);
    window.enableMainMode(true);
    window.activateWindow();
    window.focusPianoRoll();

    // Without a pending recording or a recorder, closing ends here.
    if (!pending || !recorder) return;
    const FileDialogResult r = ShowFileDialog(prompts, FileDialogKind::SaveRecording);
    // A cancelled dialog saves nothing and shows no message; only a failed save warns.
    if (r.ok && !recorder->save(r.path))
        prompts.message(FrmSong::SaveFailedText, ProductName, PromptIcon::Warning);
    // Saved, cancelled or failed: nothing of the recording stays behind.
    recorder->close();
}

bool SongModeSwitch::songToolCommand(int index) {
    if (!song) return false;
    switch (index) {
    case ToolCut:
        // The list is not edited while the song plays.
        if (!song->playing()) song->runEdit(&SongListEditor::remove);
        // The command counts as handled even when the edit is skipped.
        return true;
    case ToolPaste:
        if (!song->playing()) song->runEdit(&SongListEditor::insertBefore);
        return true;
    case ToolPlay:
        song->pressPlay();
        return true;
    case ToolStop:
        song->Stop();
        return true;
    default:
        // Other tool indexes, and every index when no song window shows, return false.
        return false;
    }
}

void SongModeSwitch::focusMainWindow() {
    window.activateWindow();
    window.setFocus();
}

bool SongModeSwitch::pianoOpen() const {
    // The piano's open state is read from the engine's variables, so togglePiano is called only
    // when the state must change.
    return engine.vars.PianoOpen.load();
}

void SongModeSwitch::openPiano() {
    if (!pianoOpen()) window.togglePiano();
}

void SongModeSwitch::closePiano() {
    if (pianoOpen()) window.togglePiano();
}

void SongModeSwitch::focusPiano() {
    // Nothing happens when no piano window exists.
    if (!window.pianoWindow) return;
    window.pianoWindow->raise();
    window.pianoWindow->activateWindow();
}

void SongModeSwitch::endPianoRecording() {
    // The recorder is reached only when the piano window is a formPlay.
    if (auto* piano = qobject_cast<formPlay*>(window.pianoWindow.data()))
        piano->recorder().setRec(false);
}

bool SongModeSwitch::mixerAvailable() const {
    // The mixer counts as available only when its path is set and the file exists.
    return !window.MixerPath.isEmpty() && QFile::exists(window.MixerPath);
}

void SongModeSwitch::undoRedo(bool redo) {
    if (window.editBinding) window.editBinding->undoRedo(redo);
}

void SongModeSwitch::openMixer() {
    window.openMixer();
}

} // namespace steploom
