// The windowed program: it owns the services (settings, prompts, sound output and sample
// clock, the engine, the MIDI devices, input and clock, the recovery and crash guard through
// the life cycle, the sound-status source) and the windows (main, song, piano, splash); it
// builds them in the start-up order, connects them, runs the event loop and tears them down in
// the shutdown order: the sequencer and MIDI device first, then the settings, then the sound
// output stops before anything it renders into goes. The windows reach it through their
// hosts. Created by main() on the main thread; UI thread only.
#pragma once

#include "app/StartupOptions.h"
#include "editor/ui/MainWindowHost.h"
#include "midi/OutsideGrid.h"
#include "piano/ui/PianoWindowHost.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <string>

class QApplication;

namespace steploom {

class AppLifeCycle;
class AudioExportService;
class AudioOutput;
class Engine;
class JackTimebaseMaster;
class LinkGrid;
class FileCommands;
class FirstPaintProbe;
class FrmKeyboardShortcuts;
class FrmStepLoom;
class Mixer;
class MixRecorder;
class MixRecordingDevice;
class ModMIDI;
class PianoSongRoute;
class ProgramMidi;
class ProgramStartup;
class ProjectFile;
class ProjectIdentity;
class QtPrompts;
class SampleClock;
class SingleInstance;
class SongModeSwitch;
class SongPlayer;
class SoundDeviceWatch;
class SystemMidiDevices;
class SystemSpeakerVolume;
class TerminationSignals;
class WaveSlots;
class formPlay;

class Application final : public MainWindowHost, public PianoWindowHost {
public:
    // Options: --audio=auto|jack|pulse|alsa[:DEVICE]|null|wav:FILE, --buffer=FRAMES,
    // --verbose, --soundfont=FILE, --no-splash, --demo (a small pattern with drums, notes and a
    // sample, for a first look), --autoplay (press Play once the command line's project is
    // open), --screenshot=FILE (save the main window as a PNG shortly after it shows, then
    // quit). `argc` must outlive the object (Qt keeps a reference to it).
    Application(int& argc, char** argv);
    ~Application() override;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Starts the program, runs it until its end and returns the exit code.
    int run();

    // MainWindowHost
    std::optional<Nanos> heardTime() override;
    QWidget* makePianoWindow() override;
    QStringList midiInputPorts() override;
    bool chooseMidiInput(const QString& port) override;
    void sendMidiClock(bool on) override;
    void transportChanged() override;
    void midiDeviceChecked(int index) override;
    void mailboxDrained() override;
    void syncChosen(SyncSource source) override;
    void beJackTimebaseMaster(bool on) override;
    void outsideTransportChanged(bool rolling) override;

    // PianoWindowHost
    std::optional<std::pair<QColor, QColor>> panelColors() const override;
    void setDisableLock(bool on) override;
    void stopMainPlayback() override;
    void openMidiDevices() override;
    void openVolumeControl() override;
    bool openInstrumentPicker(bool alternate) override;
    void showAbout() override;
    void showKeyboardShortcuts() override;
    bool songModeShowing() const override;
    std::optional<int> tempo() const override;
    void playSong() override;
    void stopSong() override;
    void exportSongMidi() override;

private:
    // Start-up, in this order; the first three return an exit code when the program ends there.
    void startQt();
    std::optional<int> readCommandLine();
    std::optional<int> makeSoundOutput();
    std::optional<int> handOverToRunningWindow();
    void startSoundServices();
    // The engine, the start-up checks, the windows and the event loop; none when the checks
    // ended the program (what they found was told).
    std::optional<int> runSession();
    void buildWindows();
    void buildSongMode();
    void connectMidi();
    // The outside beat grid (ApplicationSync.cpp): the saved "Sync" choice or --sync=.
    void connectSync();
    void chooseSync(SyncSource source, bool save);
    // Makes the source of `source` (null for None).
    std::unique_ptr<OutsideGrid> makeOutsideGrid(SyncSource source);
    // Link: the session follows the project's tempo, the pattern's beats and Play/Stop.
    void followLinkSession();
    void endSync();
    // "Be JACK Timebase Master" follows the choice while JACK Transport is chosen.
    void updateTimebaseMaster();
    void listenForHandOvers();
    void watchSoundAndSignals();
    void showWindows();
    void firstActivation();
    void writeModeClicked(bool on);
    // The keyboard shortcut sheet at `section` (FrmKeyboardShortcuts::Section), made on first
    // use and filled anew each time from the key tables and the main window's menus.
    void showShortcutSheet(int section);
    // Shutdown, in this order.
    void closeSession();
    void endSession();

    int& argc;
    char** argv;
    std::unique_ptr<QApplication> qtApp;
    StartupOptions options;
    bool demo = false, autoplay = false;
    QString screenshot;
    std::unique_ptr<AudioOutput> output;
    std::unique_ptr<SingleInstance> instance;
    std::unique_ptr<Mixer> audio;
    std::string requestedFont, font;
    std::unique_ptr<SampleClock> clock;
    std::unique_ptr<SystemMidiDevices> devices;

    // The session: built after the sound services, gone before them (endSession()).
    std::unique_ptr<Engine> engine;
    std::unique_ptr<QtPrompts> prompts;
    std::unique_ptr<ProgramStartup> startup;
    std::unique_ptr<WaveSlots> waveSlots;
    std::unique_ptr<FrmStepLoom> window;
    std::unique_ptr<ProjectIdentity> identity;
    std::unique_ptr<ProjectFile> projectFile;
    std::unique_ptr<AppLifeCycle> life;
    std::unique_ptr<FileCommands> fileCommands;
    std::unique_ptr<AudioExportService> audioExport; // File > "Export Audio..."
    // The track builder the song export and the piano window's recording share.
    std::unique_ptr<ModMIDI> midiTake;
    std::unique_ptr<SongPlayer> songPlayer;
    // Song recordings: a tap on what the sound output plays.
    std::unique_ptr<MixRecorder> mixRecorder;
    std::unique_ptr<MixRecordingDevice> recordingDevice;
    std::unique_ptr<SongModeSwitch> songMode;
    std::unique_ptr<SystemSpeakerVolume> speakers;
    std::unique_ptr<PianoSongRoute> songRoute;
    std::unique_ptr<ProgramMidi> midi;
    // The chosen outside grid (none while "None" is chosen) and, when it is Link, the same
    // object as its Link session.
    std::unique_ptr<OutsideGrid> outsideGrid;
    LinkGrid* link = nullptr;
    SyncSource syncSource = SyncSource::None;
    // "Be JACK Timebase Master": kept for the JACK transport source, which publishes the
    // playing pattern's or song's bar, beat and tempo while it is on.
    bool jackTimebaseMaster = false;
    // The JACK timebase master while "Be JACK Timebase Master" is on under JACK Transport.
    std::unique_ptr<JackTimebaseMaster> timebaseMaster;
    int linkTempoSent = 0;
    bool linkPlayingSent = false;
    std::unique_ptr<SoundDeviceWatch> soundWatch;
    std::unique_ptr<TerminationSignals> signalsToEnd;
    std::unique_ptr<FirstPaintProbe> probe;
    // The piano window the main window's toggle made last (owned by the main window).
    QPointer<formPlay> piano;
    std::unique_ptr<FrmKeyboardShortcuts> shortcutSheet;
    bool ended = false;
};

} // namespace steploom
