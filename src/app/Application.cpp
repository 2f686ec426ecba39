#include "app/Application.h"

#include "app/AppLifeCycle.h"
#include "app/DemoProject.h"
#include "app/ExportMidiCommand.h"
#include "app/FirstPaintProbe.h"
#include "app/KeyboardShortcutsSheet.h"
#include "app/ModMain.h"
#include "app/PianoSongRoute.h"
#include "app/ProgramMidi.h"
#include "app/ProgramStartup.h"
#include "app/SeedAppFolder.h"
#include "app/SingleInstance.h"
#include "app/SongModeSwitch.h"
#include "app/SoundDeviceWatch.h"
#include "app/SoundStatusReport.h"
#include "app/TerminationSignals.h"
#include "audio/AudioOutput.h"
#include "audio/FrameTime.h"
#include "audio/Mixer.h"
#include "audio/RtAudioInputStream.h"
#include "audio/SampleClock.h"
#include "controls/DisplayScale.h"
#include "app/AudioExportService.h"
#include "editor/ui/FileCommands.h"
#include "editor/ui/FrmKeyboardShortcuts.h"
#include "editor/ui/FrmStepLoom.h"
#include "editor/ui/QtPrompts.h"
#include "editor/ui/formInstruments.h"
#include "editor/ui/formSplash.h"
#include "engine/Engine.h"
#include "files/PathHelpers.h"
#include "files/ProjectFile.h"
#include "files/ProjectIdentity.h"
#include "files/WaveSlots.h"
#include "midi/SystemMidiDevices.h"
#include "piano/SpeakerVolume.h"
#include "piano/ui/MediaPanel.h"
#include "piano/ui/formPlay.h"
#include "song/ModMIDI.h"
#include "song/SongPlayer.h"
#include "system/SoundFontPath.h"

#include <QApplication>
#include <QCursor>
#include <QStyleFactory>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace steploom {

Application::Application(int& argCount, char** argValues) : argc(argCount), argv(argValues) {}

Application::~Application() {
    // Whatever way the program ended, nothing reads the sound figures once the clock goes.
    SetSoundStatusSource(nullptr);
    endSession();
}

int Application::run() {
    startQt();
    if (const std::optional<int> code = readCommandLine()) return *code;
    // The background picture and the other installed data files, into the user's data folder.
    SeedAppFolder(InstalledDataFolder(), AppFolder());
    if (const std::optional<int> code = makeSoundOutput()) return *code;
    if (const std::optional<int> code = handOverToRunningWindow()) return *code;
    startSoundServices();
    const std::optional<int> code = runSession();
    if (!code) return 0;
    if (options.verbose) printSoundStatus(statusOf(*clock, *output));
    SetSoundStatusSource(nullptr);
    return *code;
}

void Application::startQt() {
    // Whole-number scaling, so that a 120-dpi desktop gets the program's own large layout.
    DisplayScale::PrepareApplication();
    qtApp = std::make_unique<QApplication>(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tonnika - StepLoom"));
    QApplication::setOrganizationName(QStringLiteral("Tonnika"));
    if (QStyleFactory::keys().contains(QStringLiteral("Fusion")))
        QApplication::setStyle(QStringLiteral("Fusion"));
    QPalette pal = QApplication::palette();
    pal.setColor(QPalette::Window, QColor(212, 208, 200));
    pal.setColor(QPalette::Button, QColor(212, 208, 200));
    QApplication::setPalette(pal);
}

std::optional<int> Application::readCommandLine() {
    options = ParseCommandLine(QApplication::arguments().mid(1));
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "steploom: %s\n", qPrintable(options.error));
        return 2;
    }
    for (const QString& a : options.otherOptions) {
        if (a == QLatin1String("--demo"))
            demo = true;
        else if (a == QLatin1String("--autoplay"))
            autoplay = true;
        else if (a.startsWith(QLatin1String("--screenshot=")))
            screenshot = a.mid(13);
    }
    return std::nullopt;
}

std::optional<int> Application::makeSoundOutput() {
    output = makeAudioOutput(options.audioText.toStdString(), options.bufferFrames);
    if (output) return std::nullopt;
    std::fprintf(stderr, "steploom: unknown --audio choice '%s'\n", qPrintable(options.audioText));
    return 2;
}

std::optional<int> Application::handOverToRunningWindow() {
    instance = std::make_unique<SingleInstance>();
    // A later start with a file: the running window opens it.
    const QString handed = !options.projectPath.isEmpty() ? options.projectPath : options.songPath;
    if (handed.isEmpty() || !instance->otherInstanceRunning() || !instance->handOver(handed))
        return std::nullopt;
    std::fprintf(stderr, "steploom: %s handed to the running window\n", qPrintable(handed));
    return 0;
}

void Application::startSoundServices() {
    audio = std::make_unique<Mixer>();
    // Read while the window appears; nothing plays before it is ready. The delay makes a slow
    // disk for the start-up tests.
    if (const int delay = qEnvironmentVariableIntValue("STEPLOOM_SOUNDFONT_DELAY_MS"); delay > 0)
        audio->delayBackgroundLoad(delay);
    requestedFont = options.soundFont.toStdString();
    font = FindSoundFont(requestedFont);
    if (!font.empty()) audio->loadSoundFontInBackground(font);
    clock = std::make_unique<SampleClock>(*audio);
    devices = std::make_unique<SystemMidiDevices>(*audio, clock.get());
    // "StepLoom In" and "StepLoom Out" exist from the start, for patchbays to connect.
    devices->openOwnPorts();
    SetSoundStatusSource([this] { return statusOf(*clock, *output); });
}

std::optional<int> Application::runSession() {
    engine = std::make_unique<Engine>(*clock, *audio);
    prompts = std::make_unique<QtPrompts>();
    startup = std::make_unique<ProgramStartup>(*instance, *devices, *output, *clock);
    if (RunStartupChecks(*engine, *startup, *prompts).result != StartupResult::Ok) {
        // A check after the sound device may have failed: the output must stop rendering
        // into the engine before it goes.
        output->stop();
        endSession();
        return std::nullopt;
    }
    buildWindows();
    buildSongMode();
    connectMidi();
    connectSync();
    if (demo) loadDemo(*engine, *waveSlots, *window);
    listenForHandOvers();
    watchSoundAndSignals();
    showWindows();
    const int code = ended ? 0 : QApplication::exec();
    closeSession();
    endSession();
    return code;
}

void Application::buildWindows() {
    waveSlots = std::make_unique<WaveSlots>(*engine, *prompts);
    window = std::make_unique<FrmStepLoom>(*engine, *waveSlots, *devices, *prompts);
    window->setHost(this);
    prompts->setOwner(window.get());
    window->selectMidiDevice(0);
    identity = std::make_unique<ProjectIdentity>();
    projectFile = std::make_unique<ProjectFile>(*engine, *waveSlots, *identity);
    projectFile->setListener(window.get());
    life = std::make_unique<AppLifeCycle>(*engine, *waveSlots, *prompts, *projectFile, *identity);
    life->windowLoaded(*window);
    const SettingsStore& settings = life->settings();
    window->findTools(settings.GetSetting(QStringLiteral("MixerProgram"), QString()),
                      settings.GetSetting(QStringLiteral("WaveEditor"), QString()),
                      settings.fileName());
    fileCommands =
        std::make_unique<FileCommands>(*window, *engine, *prompts, *projectFile, *identity, *life);
    QObject::connect(fileCommands.get(), &FileCommands::exportMidiChosen, window.get(),
                     [this] { ExportStandardMidi(*engine, *prompts); });
    QObject::connect(window.get(), &FrmStepLoom::keyboardShortcutsChosen, window.get(),
                     [this] { showShortcutSheet(FrmKeyboardShortcuts::MainWindow); });
    audioExport =
        std::make_unique<AudioExportService>(*projectFile, *waveSlots, *engine, *identity, font);
    fileCommands->setExportAudioHost(audioExport.get());
}

void Application::buildSongMode() {
    midiTake = std::make_unique<ModMIDI>();
    songPlayer = std::make_unique<SongPlayer>(*engine, *midiTake);
    mixRecorder = std::make_unique<MixRecorder>(*clock);
    recordingDevice = std::make_unique<MixRecordingDevice>(*mixRecorder);
    songMode = std::make_unique<SongModeSwitch>(*window, *engine, *songPlayer, *prompts,
                                                recordingDevice.get());
    // The piano window, made by the main window's piano toggle (makePianoWindow).
    speakers = std::make_unique<SystemSpeakerVolume>();
    // A piano song opened in the main window, on the command line or handed over by a later
    // start: the piano window reads it when it shows next.
    songRoute = std::make_unique<PianoSongRoute>(*fileCommands);
    QObject::connect(window.get(), &FrmStepLoom::writeModeClicked, window.get(),
                     [this](bool on) { writeModeClicked(on); });
}

// Write mode hands the keyboard to the piano window; off with "Disable" set, the piano plays
// the keys typed into the main window.
void Application::writeModeClicked(bool on) {
    auto* shown = qobject_cast<formPlay*>(window->pianoWindow.data());
    if (!shown || !shown->isVisible()) return;
    if (on)
        shown->setActiveWindowForKeys(shown);
    else if (window->locked())
        shown->setActiveWindowForKeys(window.get());
}

void Application::connectMidi() {
    midi = std::make_unique<ProgramMidi>(*clock, *engine, window->editor(), *devices,
                                         life->settings());
    window->selectMidiInput(midi->openSavedInput());
    window->setSendMidiClock(midi->clockSaved());
    if (const int device = window->checkedMidiDevice(); device >= 0) midi->deviceChosen(device);
}

void Application::listenForHandOvers() {
    instance->listen([this](const QString& file) {
        if (songMode->songModeShowing()) songMode->leave();
        fileCommands->OpenPath(file);
        window->showNormal();
        window->raise();
        window->activateWindow();
    });
}

void Application::watchSoundAndSignals() {
    soundWatch = std::make_unique<SoundDeviceWatch>(output, *clock, options.bufferFrames, *audio,
                                                    *prompts, *window, requestedFont, font);
    // The JACK transport and timebase master hold the JACK output's client: they let go
    // before it is replaced and start again on whatever output runs then.
    soundWatch->setAroundReplace([this] { endSync(); }, [this] { chooseSync(syncSource, false); });
    soundWatch->start();
    // Logout or Ctrl+C: stop playing, keep unsaved work for the next start, finish the output
    // files and end with status 0.
    signalsToEnd = std::make_unique<TerminationSignals>([this](int) {
        ended = true;
        engine->transport.stop();
        life->keepUnsavedWork();
        QApplication::exit(0); // also ends a dialog's loop, such as the splash's
    });
}

void Application::showWindows() {
    if (!options.noSplash && screenshot.isEmpty()) {
        formSplash splash;
        splash.exec();
    }
    window->show();
    // For the start-up benchmark: the moment the window is first painted, then the end.
    probe = std::make_unique<FirstPaintProbe>();
    if (qEnvironmentVariableIsSet("STEPLOOM_REPORT_FIRST_PAINT"))
        window->installEventFilter(probe.get());
    QTimer::singleShot(0, window.get(), [this] { firstActivation(); });
    if (!screenshot.isEmpty()) {
        QTimer::singleShot(800, window.get(), [this] {
            window->grab().save(screenshot, "PNG");
            // Not quit(): that closes the windows, and in song mode a close only ends song
            // mode.
            QApplication::exit(0);
        });
    }
}

void Application::firstActivation() {
    life->firstActivation(*window, options);
    // A piano song on the command line: the piano window opens with it.
    if (!options.songPath.isEmpty()) songRoute->request(options.songPath);
    // A project named on the command line that holds a song opens in song mode.
    if (!options.projectPath.isEmpty() && songPlayer->songLength() > 0) songMode->enter();
    life->openPianoAtStart(*window, QGuiApplication::queryKeyboardModifiers());
    if (autoplay) window->play();
}

// The window closed (its close asked to save): the sequencer and the MIDI device are released
// before the settings are saved; nothing renders into the engine, and no timer event fires
// into it, once it is gone.
void Application::closeSession() {
    soundWatch->stop();
    engine->transport.shutdown();
    endSync();
    engine->MidiOut.detach();
    life->windowClosed(*window);
    output->stop();
}

// The session's parts go in the reverse order of their making (the output already stopped).
void Application::endSession() {
    shortcutSheet.reset();
    probe.reset();
    signalsToEnd.reset();
    soundWatch.reset();
    midi.reset();
    songRoute.reset();
    speakers.reset();
    songMode.reset();
    recordingDevice.reset();
    mixRecorder.reset();
    songPlayer.reset();
    midiTake.reset();
    fileCommands.reset();
    life.reset();
    projectFile.reset();
    identity.reset();
    window.reset();
    waveSlots.reset();
    startup.reset();
    prompts.reset();
    engine.reset();
}

} // namespace steploom
