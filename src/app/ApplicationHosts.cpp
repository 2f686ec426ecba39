// Application: what the main window and the piano window ask of the program.
#include "app/Application.h"

#include "app/AppLifeCycle.h"
#include "app/KeyboardShortcutsSheet.h"
#include "app/PianoSongRoute.h"
#include "app/ProgramMidi.h"
#include "app/SongModeSwitch.h"
#include "audio/AudioOutput.h"
#include "audio/FrameTime.h"
#include "audio/Mixer.h"
#include "audio/RtAudioInputStream.h"
#include "audio/SampleClock.h"
#include "editor/ui/FrmKeyboardShortcuts.h"
#include "editor/ui/FrmStepLoom.h"
#include "editor/ui/QtPrompts.h"
#include "editor/ui/formInstruments.h"
#include "editor/ui/formSplash.h"
#include "engine/Engine.h"
#include "files/PathHelpers.h"
#include "piano/SpeakerVolume.h"
#include "piano/ui/MediaPanel.h"
#include "piano/ui/formPlay.h"
#include "song/SongPlayer.h"
#include "song/ui/FrmSong.h"

#include <QCursor>
#include <QMenuBar>

#include <algorithm>

namespace steploom {

// --- MainWindowHost ---------------------------------------------------------------------------

// The playhead shows the step at the speaker: frames played minus the output latency.
std::optional<Nanos> Application::heardTime() {
    return nanosOfFrames(std::max<std::int64_t>(0, clock->position() - output->latencyFrames()),
                         clock->sampleRate());
}

QWidget* Application::makePianoWindow() {
    auto* made = new formPlay(*engine, life->settings(), *speakers, *midiTake, *prompts,
                              AppFolder(), window.get());
    made->setHost(this);
    piano = made;
    songRoute->attach(made);
    // The background music and the microphone capture, mixed by the engine.
    made->setMediaPanel(new MediaPanel(audio.get(), *prompts, font,
                                       std::make_unique<RtAudioInputStream>(),
                                       [made] { return made->musicVolume(); }));
    return made;
}

QStringList Application::midiInputPorts() {
    return midi ? midi->inputPorts() : QStringList{};
}

bool Application::chooseMidiInput(const QString& port) {
    return !midi || midi->chooseInput(port);
}

void Application::sendMidiClock(bool on) {
    if (midi) midi->sendClock(on);
}

void Application::transportChanged() {
    if (midi) midi->followTransport();
    followLinkSession();
}

void Application::midiDeviceChecked(int index) {
    if (midi) midi->deviceChosen(index);
}

// Incoming notes go to the piano window while it shows, else to the main window's synth
// cursor.
void Application::mailboxDrained() {
    if (midi) midi->drain(qobject_cast<formPlay*>(window->pianoWindow.data()));
}

// --- PianoWindowHost --------------------------------------------------------------------------

std::optional<std::pair<QColor, QColor>> Application::panelColors() const {
    return std::make_pair(window->PanelColor1, window->PanelColor2);
}

void Application::setDisableLock(bool on) {
    window->setLocked(on);
}

void Application::stopMainPlayback() {
    window->stop();
}

void Application::openMidiDevices() {
    window->popupMidiDevices(QCursor::pos());
}

void Application::openVolumeControl() {
    window->openMixer();
}

bool Application::openInstrumentPicker(bool alternate) {
    formPlay* owner = piano.data();
    if (!owner) return false;
    auto* picker = new formInstruments(owner);
    picker->Alternate = alternate;
    picker->fill(window->sortedInstrumentList());
    QObject::connect(picker, &formInstruments::programChosen, owner,
                     [owner](bool alt, int program) {
                         if (alt)
                             owner->keyboard().setAltInstrument(program);
                         else
                             owner->keyboard().setInstrument(program);
                     });
    picker->setWindowModality(Qt::WindowModal);
    picker->show();
    return true;
}

void Application::showKeyboardShortcuts() {
    showShortcutSheet(FrmKeyboardShortcuts::PianoWindow);
}

void Application::showShortcutSheet(int section) {
    if (!shortcutSheet) shortcutSheet = std::make_unique<FrmKeyboardShortcuts>();
    FillKeyboardShortcuts(*shortcutSheet, *window->menuBar());
    shortcutSheet->showSection(static_cast<FrmKeyboardShortcuts::Section>(section));
}

void Application::showAbout() {
    formSplash about(piano.data());
    about.Initialize();
    about.exec();
}

// Song mode: a recording starts the song from its start and its end stops it; Save exports the
// song.
bool Application::songModeShowing() const {
    return songMode && songMode->songModeShowing();
}

std::optional<int> Application::tempo() const {
    return engine->transport.tempo();
}

void Application::playSong() {
    if (FrmSong* song = songMode ? songMode->songWindow() : nullptr) song->PlaySong(false, 0);
}

void Application::stopSong() {
    // The song window's Stop ends the recording itself; it is pressed only while the song
    // plays.
    FrmSong* song = songMode ? songMode->songWindow() : nullptr;
    if (song && songPlayer->playing()) song->pressStop();
}

void Application::exportSongMidi() {
    if (FrmSong* song = songMode ? songMode->songWindow() : nullptr) song->saveMidiButton();
}

} // namespace steploom
