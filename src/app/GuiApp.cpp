#include "app/GuiApp.h"

#include "app/AppLifeCycle.h"
#include "app/ModMain.h"
#include "app/PianoSongRoute.h"
#include "app/SeedAppFolder.h"
#include "app/SingleInstance.h"
#include "app/SongModeSwitch.h"
#include "app/StartupOptions.h"
#include "app/TerminationSignals.h"
#include "controls/DisplayScale.h"
#include "controls/GGCommand.h"
#include "controls/Spinner.h"
#include "editor/SynthCursorMidiInput.h"
#include "editor/ui/FileCommands.h"
#include "editor/ui/FrmStepLoom.h"
#include "editor/ui/QtPrompts.h"
#include "editor/ui/formInstruments.h"
#include "editor/ui/formSplash.h"
#include "engine/Engine.h"
#include "engine/MidiClockOut.h"
#include "files/PathHelpers.h"
#include "files/ProjectFile.h"
#include "files/ProjectIdentity.h"
#include "files/SettingsStore.h"
#include "files/WaveSlots.h"
#include "piano/PianoMidiInput.h"
#include "piano/SpeakerVolume.h"
#include "piano/ui/MediaPanel.h"
#include "piano/ui/formPlay.h"
#include "audio/Mixer.h"
#include "audio/AudioOutput.h"
#include "audio/AudioOutputWatch.h"
#include "audio/FrameTime.h"
#include "midi/MidiInput.h"
#include "midi/MidiInputRouter.h"
#include "midi/MidiOut.h"
#include "audio/RtAudioInputStream.h"
#include "audio/SampleClock.h"
#include "audio/SoundBuffers.h"
#include "system/SoundFontPath.h"
#include "audio/SoundStatus.h"
#include "midi/SystemMidiDevices.h"
#include "audio/WavWriter.h"
#include "song/ModMIDI.h"
#include "song/SongPlayer.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <vector>

namespace steploom {

namespace {

// A short 16-bit mono WAV (a decaying noise burst) for the demo's wave track.
QString writeDemoSample() {
    const QString dir = QDir::temp().filePath(QStringLiteral("steploom-demo"));
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/clap.wav");
    const int rate = 22050, frames = rate / 5;
    std::vector<std::int16_t> samples;
    samples.reserve(frames);
    std::uint32_t seed = 12345;
    for (int i = 0; i < frames; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double noise = (static_cast<int>(seed >> 16) % 2000 - 1000) / 1000.0;
        const auto v = static_cast<std::int16_t>(noise * 20000.0 * std::exp(-i / 1500.0));
        samples.push_back(v);
    }
    WriteMonoWav(QFile::encodeName(path).toStdString(), rate, samples);
    return path;
}

// A first look: a beat on the kit, a bass line and a chord on the synth, a clap sample.
void loadDemo(Engine& engine, WaveSlots& waveSlots, FrmStepLoom& window) {
    PatternStore& s = engine.store;
    TrackMixer& m = engine.mixer;
    auto kit = [&](int t, std::initializer_list<int> steps) {
        for (int step : steps)
            MakeKitCell(s.KitCells[step][t], m.kitInstrument(t), m.kitVolume(t));
    };
    kit(0, {0, 4, 8, 10, 12});
    kit(2, {4, 12});
    kit(3, {0, 2, 4, 6, 8, 10, 12});
    kit(4, {14});
    kit(5, {3, 7, 11, 15});
    auto note = [&](int t, int step, int n, float length) {
        MakeSynthCell(s.SynthCells[step][t], t, n, m.synthVolume(t));
        storeWord(s.SynthCells[step][t].length, length);
    };
    for (int step : {0, 3, 6, 8, 11, 14})
        note(2, step, step < 8 ? 36 : 41, 1.5f);
    note(0, 0, 60, 4.0f);
    note(0, 8, 65, 4.0f);
    note(4, 0, 67, 8.0f);
    note(5, 12, 72, 2.0f);
    note(5, 14, 74, 2.0f);
    waveSlots.OpenWaveFile(writeDemoSample(), 0);
    for (int step : {2, 10})
        storeWord<WaveCell>(s.WaveTriggers[step][0], -1);
    m.setKitVolume(3, 85);
    engine.transport.setTempo(128);
    engine.vars.Modified.store(0);
    window.editor().setWriteMode(true);
    window.VsbMidiChan->setValue(2);
    window.VsbStep->setValue(3);
    window.RefreshPattern();
}

// What the start-up checks ask of this machine.
class ProgramStartup final : public StartupEnvironment {
public:
    ProgramStartup(SingleInstance& instance, SystemMidiDevices& devices, AudioOutput& output,
                   SampleClock& clock)
        : instance(instance), devices(devices), output(output), clock(clock) {}

    bool otherInstanceRunning() override { return instance.otherInstanceRunning(); }
    MidiDevices& midiDevices() override { return devices; }
    int waveOutputCount() override { return output.deviceCount(); }
    bool createSoundDevice() override { return output.start(clock); }
    std::string soundDeviceTrouble() override { return output.failure(); }
    void releaseSoundDevice() override { output.stop(); }
    bool claimTimer(int& resolution) override {
        resolution = clock.resolution();
        return true;
    }
    void releaseTimer() override {}

private:
    SingleInstance& instance;
    SystemMidiDevices& devices;
    AudioOutput& output;
    SampleClock& clock;
};

// Reports on stderr the monotonic time of the window's first paint and ends the program (the
// start-up benchmark compares it with the moment it started the program).
class FirstPaintProbe final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !done) {
            done = true;
            timespec t{};
            clock_gettime(CLOCK_MONOTONIC, &t);
            std::fprintf(stderr, "steploom: first paint at %lld ns\n",
                         static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec);
            QTimer::singleShot(0, [] { QApplication::exit(0); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool done = false;
};

SoundStatus statusOf(const SampleClock& clock, const AudioOutput& output) {
    SoundStatus s;
    s.kind = output.kind();
    s.latencyFrames = output.latencyFrames();
    s.sampleRate = clock.sampleRate();
    s.framesPlayed = clock.position();
    s.underruns = clock.underrunCount();
    s.lateEvents = clock.lateEventCount();
    s.droppedEvents = clock.droppedEventCount();
    s.longestWaitMs = static_cast<double>(output.longestWait()) / 1e6;
    return s;
}

} // namespace

int runGui(int argc, char** argv) {
    // Whole-number scaling, so that a 120-dpi desktop gets the program's own large layout.
    DisplayScale::PrepareApplication();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tonnika - StepLoom"));
    QApplication::setOrganizationName(QStringLiteral("Tonnika"));
    if (QStyleFactory::keys().contains(QStringLiteral("Fusion")))
        QApplication::setStyle(QStringLiteral("Fusion"));
    QPalette pal = QApplication::palette();
    pal.setColor(QPalette::Window, QColor(212, 208, 200));
    pal.setColor(QPalette::Button, QColor(212, 208, 200));
    QApplication::setPalette(pal);

    const QStringList args = QApplication::arguments();
    const StartupOptions options = ParseCommandLine(args.mid(1));
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "steploom: %s\n", qPrintable(options.error));
        return 2;
    }
    bool demo = false, autoplay = false;
    QString screenshot;
    for (const QString& a : options.otherOptions) {
        if (a == QLatin1String("--demo"))
            demo = true;
        else if (a == QLatin1String("--autoplay"))
            autoplay = true;
        else if (a.startsWith(QLatin1String("--screenshot=")))
            screenshot = a.mid(13);
    }
    // The background picture and the other installed data files, into the user's data folder.
    SeedAppFolder(InstalledDataFolder(), AppFolder());

    std::unique_ptr<AudioOutput> output =
        makeAudioOutput(options.audioText.toStdString(), options.bufferFrames);
    if (!output) {
        std::fprintf(stderr, "steploom: unknown --audio choice '%s'\n",
                     qPrintable(options.audioText));
        return 2;
    }
    SingleInstance instance;
    // A later start with a file: the running window opens it.
    const QString handed = !options.projectPath.isEmpty() ? options.projectPath : options.songPath;
    if (!handed.isEmpty() && instance.otherInstanceRunning() && instance.handOver(handed)) {
        std::fprintf(stderr, "steploom: %s handed to the running window\n", qPrintable(handed));
        return 0;
    }
    Mixer audio;
    // Read while the window appears; nothing plays before it is ready. The delay makes a slow
    // disk for the start-up tests.
    if (const int delay = qEnvironmentVariableIntValue("STEPLOOM_SOUNDFONT_DELAY_MS"); delay > 0)
        audio.delayBackgroundLoad(delay);
    const std::string requestedFont = options.soundFont.toStdString();
    const std::string font = FindSoundFont(requestedFont);
    if (!font.empty()) audio.loadSoundFontInBackground(font);
    SampleClock clock(audio);
    SystemMidiDevices devices(audio, &clock);
    SetSoundStatusSource([&clock, &output] { return statusOf(clock, *output); });
    int code = 0;
    {
        Engine engine(clock, audio);
        QtPrompts prompts;
        ProgramStartup startup(instance, devices, *output, clock);
        if (RunStartupChecks(engine, startup, prompts).result != StartupResult::Ok) {
            // A check after the sound device may have failed: the output must stop rendering
            // into the engine before it goes.
            output->stop();
            return 0;
        }
        WaveSlots waveSlots(engine, prompts);
        FrmStepLoom window(engine, waveSlots, devices, prompts);
        prompts.setOwner(&window);
        window.selectMidiDevice(0);
        ProjectIdentity identity;
        ProjectFile projectFile(engine, waveSlots, identity);
        projectFile.setListener(&window);
        AppLifeCycle life(engine, waveSlots, prompts, projectFile, identity);
        life.windowLoaded(window);
        FileCommands fileCommands(window, engine, prompts, projectFile, identity, life);
        // The track builder the song export and the piano window's recording share.
        ModMIDI midiTake;
        SongPlayer songPlayer(engine, midiTake);
        // Song recordings: a tap on what the sound output plays.
        MixRecorder mixRecorder(clock);
        MixRecordingDevice recordingDevice(mixRecorder);
        SongModeSwitch songMode(window, engine, songPlayer, prompts, fileCommands,
                                &recordingDevice);
        // The piano window, made by the main window's piano toggle; what it needs of the main
        // window comes through its hooks.
        SystemSpeakerVolume speakers;
        // A piano song opened in the main window, on the command line or handed over by a later
        // start: the piano window reads it when it shows next.
        PianoSongRoute songRoute(fileCommands);
        window.makePianoWindow = [&]() -> QWidget* {
            auto* piano = new formPlay(engine, life.settings(), speakers, midiTake, prompts,
                                       AppFolder(), &window);
            songRoute.attach(piano);
            // The background music and the microphone capture, mixed by the engine.
            piano->setMediaPanel(new MediaPanel(&audio, prompts, font,
                                                std::make_unique<RtAudioInputStream>(),
                                                [piano] { return piano->hsDxVolume->value(); }));
            piano->panelColors = [&window] {
                return std::make_pair(window.PanelColor1, window.PanelColor2);
            };
            piano->setDisableLock = [&window](bool on) { window.chkLock->setChecked(on); };
            piano->stopMainPlayback = [&window] {
                if (window.CmdStop->isEnabled()) window.CmdStop->setValue(true);
            };
            piano->openMidiDevices = [&window] { window.mnuMidiDevices->popup(QCursor::pos()); };
            piano->openVolumeControl = [&window] { window.openMixer(); };
            piano->openInstrumentPicker = [&window, piano](bool alternate) {
                auto* picker = new formInstruments(piano);
                picker->Alternate = alternate;
                picker->fill(window.mnuSortedList->isChecked());
                QObject::connect(picker, &formInstruments::programChosen, piano,
                                 [piano](bool alt, int program) {
                                     if (alt)
                                         piano->keyboard().setAltInstrument(program);
                                     else
                                         piano->keyboard().setInstrument(program);
                                 });
                picker->setWindowModality(Qt::WindowModal);
                picker->show();
            };
            piano->showAbout = [piano] {
                formSplash about(piano);
                about.Initialize();
                about.exec();
            };
            // Song mode: a recording starts the song from its start and its end stops it; Save
            // exports the song.
            piano->songModeShowing = [&songMode] { return songMode.songModeShowing(); };
            piano->tempo = [&engine] { return engine.transport.tempo(); };
            piano->playSong = [&songMode] {
                if (FrmSong* song = songMode.songWindow()) song->PlaySong(false, 0);
            };
            piano->stopSong = [&songMode, &songPlayer] {
                // The song window's Stop ends the recording itself; it is pressed only while
                // the song plays.
                FrmSong* song = songMode.songWindow();
                if (song && songPlayer.playing()) song->CmdSongStop->click();
            };
            piano->exportSongMidi = [&songMode] {
                if (FrmSong* song = songMode.songWindow()) song->saveMidiButton();
            };
            return piano;
        };
        // Write mode hands the keyboard to the piano window; off with "Disable" set, the piano
        // plays the keys typed into the main window.
        QObject::connect(window.ChkWrite, &QCheckBox::clicked, &window, [&window](bool on) {
            auto* piano = qobject_cast<formPlay*>(window.pianoWindow.data());
            if (!piano || !piano->isVisible()) return;
            if (on)
                piano->setActiveWindowForKeys(piano);
            else if (window.chkLock->isChecked())
                piano->setActiveWindowForKeys(&window);
        });
        // MIDI input and MIDI clock out (the "Midi Input" submenu and "Send MIDI Clock").
        // Incoming notes go to the piano window while it shows, else to the main window's
        // synth cursor; the mailbox timer takes them from the input threads' queue.
        MidiInput midiInput(&clock);
        MidiInputRouter midiRouter;
        SynthCursorMidiInput cursorInput(engine, window.editor());
        std::unique_ptr<PianoMidiInput> pianoInput;
        QPointer<formPlay> pianoOfInput;
        MidiClockOut midiClock(clock, engine.vars, engine.MidiOut);
        std::vector<QMetaObject::Connection> midiConnections;
        // The window outlives these: its hooks must not reach them once they are gone.
        struct MidiHooksEnd {
            FrmStepLoom& w;
            std::vector<QMetaObject::Connection>& connections;
            ~MidiHooksEnd() {
                for (const auto& c : connections)
                    QObject::disconnect(c);
                w.transportHook = nullptr;
                w.chooseMidiInput = nullptr;
                w.midiInputPorts = nullptr;
                w.sendMidiClock = nullptr;
            }
        } midiHooksEnd{window, midiConnections};
        {
            SettingsStore& store = life.settings();
            window.midiInputPorts = [&midiInput] {
                QStringList names;
                for (const std::string& p : midiInput.ports())
                    names.append(QString::fromStdString(p));
                return names;
            };
            window.chooseMidiInput = [&midiInput, &midiRouter, &store](const QString& port) {
                midiRouter.releaseAll(0);
                const bool opened = midiInput.open(port.toStdString());
                store.SaveSetting(QStringLiteral("MidiInput"), opened ? port : QString());
                return opened;
            };
            const QString savedInput = store.GetSetting(QStringLiteral("MidiInput"), QString());
            // A port missing now (its program or the JACK server not running) stays chosen in
            // the settings for the next start.
            window.selectMidiInput(midiInput.open(savedInput.toStdString()) ? savedInput
                                                                            : QString());
            window.sendMidiClock = [&midiClock, &store](bool on) {
                midiClock.setEnabled(on);
                store.SaveSetting(QStringLiteral("SendMidiClock"), on ? "1" : "0");
            };
            window.mnuSendClock->setChecked(
                store.GetSetting(QStringLiteral("SendMidiClock"), QStringLiteral("0")) == "1");
            window.transportHook = [&midiClock] { midiClock.follow(); };
            // The clock goes to external ports only, never to the built-in synth.
            for (int i = 0; i < window.mnuDevs.size(); ++i) {
                midiConnections.push_back(
                    QObject::connect(window.mnuDevs[i], &QAction::toggled, &window,
                                     [&midiClock, &devices, i](bool on) {
                                         if (on) midiClock.setExternal(devices.isExternal(i - 1));
                                     }));
                if (window.mnuDevs[i]->isChecked())
                    midiClock.setExternal(devices.isExternal(i - 1));
            }
            const auto drain = [&] {
                auto* piano = qobject_cast<formPlay*>(window.pianoWindow.data());
                if (piano != pianoOfInput.data() || !pianoOfInput) {
                    // The window that owned the old piano target may be gone: forget its
                    // notes without touching it.
                    if (midiRouter.target() == pianoInput.get()) midiRouter.dropTarget();
                    pianoInput.reset();
                    pianoOfInput = piano;
                    if (piano) pianoInput = std::make_unique<PianoMidiInput>(piano->keyboard());
                }
                MidiNoteTarget* target = &cursorInput;
                if (piano && piano->isVisible() && pianoInput) target = pianoInput.get();
                midiRouter.setTarget(target);
                midiRouter.drain(midiInput.queue());
            };
            midiConnections.push_back(
                QObject::connect(&window.tmrMailbox, &QTimer::timeout, &window, drain));
        }
        if (demo) loadDemo(engine, waveSlots, window);
        // The playhead shows the step at the speaker: frames played minus the output latency.
        window.heardTime = [&clock, &output] {
            return nanosOfFrames(
                std::max<std::int64_t>(0, clock.position() - output->latencyFrames()),
                clock.sampleRate());
        };
        instance.listen([&](const QString& file) {
            if (songMode.songModeShowing()) songMode.leave();
            fileCommands.OpenPath(file);
            window.showNormal();
            window.raise();
            window.activateWindow();
        });

        // The health of the sound device, about 60 times a second (the window drains the
        // sequencers' mailbox on its own timer).
        QTimer deviceWatch;
        deviceWatch.setInterval(16);
        AudioOutputWatch watch(output, clock, options.bufferFrames);
        // Once the SoundFont's load has ended: what went wrong with it, if anything, on stderr,
        // and in the window when the built-in synth stays silent.
        bool soundFontTold = false;
        QObject::connect(&deviceWatch, &QTimer::timeout, &window, [&] {
            // Told from a call of its own: the message's modal loop must not hold this timer,
            // which goes on trying the device meanwhile.
            const AudioOutputWatch::Change change = watch.check();
            if (change != AudioOutputWatch::Change::None) {
                const bool lost = change == AudioOutputWatch::Change::Lost;
                QTimer::singleShot(0, &window, [&prompts, lost] {
                    prompts.message(lost ? AudioOutputWatch::DeviceLostText
                                         : AudioOutputWatch::DeviceBackText,
                                    ProductName,
                                    lost ? PromptIcon::Warning : PromptIcon::Information);
                });
            }
            if (!soundFontTold && window.isVisible() && !audio.soundFontLoading()) {
                soundFontTold = true;
                const bool loaded = !font.empty() && audio.waitForSoundFont();
                const std::string notice = SoundFontNotice(requestedFont, font, loaded);
                if (!notice.empty()) std::fprintf(stderr, "steploom: %s\n", notice.c_str());
                if (!loaded) prompts.message(notice, ProductName, PromptIcon::Warning);
            }
        });
        deviceWatch.start();

        // Logout or Ctrl+C: stop playing, keep unsaved work for the next start, finish the
        // output files and end with status 0.
        bool ended = false;
        TerminationSignals signalsToEnd([&](int) {
            ended = true;
            engine.transport.stop();
            life.keepUnsavedWork();
            QApplication::exit(0); // also ends a dialog's loop, such as the splash's
        });

        if (!options.noSplash && screenshot.isEmpty()) {
            formSplash splash;
            splash.exec();
        }
        window.show();
        // For the start-up benchmark: the moment the window is first painted, then the end.
        FirstPaintProbe probe;
        if (qEnvironmentVariableIsSet("STEPLOOM_REPORT_FIRST_PAINT"))
            window.installEventFilter(&probe);
        QTimer::singleShot(
            0, &window, [&life, &window, &options, &songMode, &songPlayer, &songRoute, autoplay] {
                life.firstActivation(window, options);
                // A piano song on the command line: the piano window opens with it.
                if (!options.songPath.isEmpty()) songRoute.request(options.songPath);
                // A project named on the command line that holds a song opens in song mode.
                if (!options.projectPath.isEmpty() && songPlayer.songLength() > 0) songMode.enter();
                life.openPianoAtStart(window, QGuiApplication::queryKeyboardModifiers());
                if (autoplay) window.CmdPlay->click();
            });
        if (!screenshot.isEmpty()) {
            QTimer::singleShot(800, &window, [&window, screenshot] {
                window.grab().save(screenshot, "PNG");
                // Not quit(): that closes the windows, and in song mode a close only ends
                // song mode.
                QApplication::exit(0);
            });
        }
        if (!ended) code = QApplication::exec();
        deviceWatch.stop();
        // The window closed (its close asked to save): the sequencer and the MIDI device are
        // released before the settings are saved.
        engine.transport.shutdown();
        engine.MidiOut.detach();
        life.windowClosed(window);
        // Nothing renders into the engine, and no timer event fires into it, once it is gone.
        output->stop();
    }
    if (options.verbose) {
        const SoundStatus s = statusOf(clock, *output);
        std::fprintf(stderr,
                     "steploom: sound through %s (latency %d frames): %lld frames played, %llu "
                     "underruns, %llu late events, %llu dropped events; %d frames a second; "
                     "longest wait for the device %.1f ms\n",
                     s.kind.c_str(), s.latencyFrames, static_cast<long long>(s.framesPlayed),
                     static_cast<unsigned long long>(s.underruns),
                     static_cast<unsigned long long>(s.lateEvents),
                     static_cast<unsigned long long>(s.droppedEvents), s.sampleRate,
                     s.longestWaitMs);
    }
    SetSoundStatusSource(nullptr);
    return code;
}

} // namespace steploom
