// Song mode as a user drives it: F5 and the menu switch modes, the song window's buttons and
// keys edit the list, Play, the single entry and Stop run the song on the virtual clock, the
// main toolbar and keys act on the song window, Record drives the recording device (faked
// here) and the finished recording is moved to the name chosen on leaving song mode, and Save
// MIDI writes the file. Dialogs are scripted.
#include "FindControl.h"
#include "app/AppLifeCycle.h"
#include "app/SongModeSwitch.h"
#include "audio/SoundBuffers.h"
#include "audio/VirtualTimerService.h"
#include "controls/GGCommand.h"
#include "controls/Spinner.h"
#include "controls/ToolButton.h"
#include "controls/ValueLabel.h"
#include "editor/ui/FileCommands.h"
#include "editor/ui/FrmStepLoom.h"
#include "engine/Engine.h"
#include "files/FileDialogKind.h"
#include "files/PathHelpers.h"
#include "files/ProjectFile.h"
#include "files/ProjectIdentity.h"
#include "files/WaveSlots.h"
#include "midi/RecordingMidiOut.h"
#include "song/ModMIDI.h"
#include "song/SongPlayer.h"
#include "system/Prompts.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace steploom;

namespace {

// A recording device whose steps succeed or fail as told, writing a small file on save; its
// tail after the song's stop lasts until the test ends it.
struct FakeRecorder : SongRecordingDevice {
    bool openOk = true, startOk = true, finishOk = true, saveOk = true, tailOver = true;
    const std::atomic<Nanos>* firstStep = nullptr;
    std::vector<std::string> calls;
    bool open() override {
        calls.push_back("open");
        return openOk;
    }
    bool start(const std::atomic<Nanos>* stamp) override {
        calls.push_back("start");
        firstStep = stamp;
        return startOk;
    }
    void stop() override { calls.push_back("stop"); }
    void stopAfterTail() override { calls.push_back("tail"); }
    bool tailDone() const override { return tailOver; }
    bool finish() override {
        calls.push_back("finish");
        return finishOk;
    }
    bool save(const std::string& path) override {
        calls.push_back("save");
        if (!saveOk) return false;
        QFile f(QString::fromStdString(path));
        return f.open(QIODevice::WriteOnly) && f.write("RIFF") == 4;
    }
    void close() override { calls.push_back("close"); }
};

struct Run {
    VirtualTimerService timers;
    RecordingSoundBuffers buffers;
    Engine engine{timers, buffers};
    ScriptedPrompts prompts;
    WaveSlots waveSlots{engine, prompts};
    FakeMidiDevices devices;
    FakeRecorder recorder;
    ModMIDI midi;
    SongPlayer player{engine, midi};
    std::unique_ptr<FrmStepLoom> window;
    ProjectIdentity identity;
    std::unique_ptr<ProjectFile> file;
    std::unique_ptr<AppLifeCycle> life;
    std::unique_ptr<FileCommands> commands;
    std::unique_ptr<SongModeSwitch> songMode;

    explicit Run(std::initializer_list<int> song = {}) {
        int i = 0;
        for (int p : song)
            engine.store.SongArrangement[i++] = static_cast<std::uint8_t>(p);
        engine.vars.LoopSong.store(0);
        window = std::make_unique<FrmStepLoom>(engine, waveSlots, devices, prompts);
        window->selectMidiDevice(0);
        file = std::make_unique<ProjectFile>(engine, waveSlots, identity);
        file->setListener(window.get());
        life = std::make_unique<AppLifeCycle>(engine, waveSlots, prompts, *file, identity);
        life->windowLoaded(*window);
        commands = std::make_unique<FileCommands>(*window, engine, prompts, *file, identity, *life);
        songMode = std::make_unique<SongModeSwitch>(*window, engine, player, prompts, &recorder);
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    ~Run() {
        songMode.reset();
        commands.reset();
        life.reset();
        window.reset();
    }

    FrmSong* song() const { return songMode->songWindow(); }
    // A control of the song window, found by its name as a person finds it on screen.
    template <class T> T* control(const char* name) const {
        T* found = song()->findChild<T*>(QLatin1String(name));
        if (!found) qFatal("no control %s in the song window", name);
        return found;
    }
    QStringList items() const {
        QStringList out;
        for (int i = 0; i < control<QListWidget>("LstSong")->count(); ++i)
            out << control<QListWidget>("LstSong")->item(i)->text();
        return out;
    }
    std::vector<int> arrangement(int n) const {
        return std::vector<int>(engine.store.SongArrangement, engine.store.SongArrangement + n);
    }
    QString desc(int pattern) const {
        return QString::fromLatin1(engine.store.description(pattern - 1).c_str());
    }
    // Runs the sequencer clock, carrying out the song player's requests as the window's
    // mailbox timer does.
    void play(int ms) {
        for (int i = 0; i < ms; ++i) {
            timers.advance(1);
            engine.drainMailbox();
        }
    }
    void choose(int pattern) { control<Spinner>("VsbSongPtrn")->setValue(pattern); }
    bool fileMenuEnabled() const {
        for (QAction* a : window->menuBar()->actions())
            if (a->text() == QLatin1String("&File")) return a->isEnabled();
        return false;
    }
};

} // namespace

class FrmSongTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // The file dialogs' fall-back folder (the Music folder's "StepLoom") is made below
        // HOME when a dialog starts there: a private one.
        static QTemporaryDir home;
        qputenv("HOME", home.path().toUtf8());
    }

    void f5EntersAndLeavesSongMode() {
        Run r;
        QTest::keyClick(r.window.get(), Qt::Key_F5);
        QVERIFY(r.song());
        QVERIFY(r.song()->isVisible());
        QVERIFY(!r.fileMenuEnabled());
        QCOMPARE(control<QAction>(r.window, "mnuSongMode")->text(), QStringLiteral("Main &Mode"));
        QVERIFY(!control<QPushButton>(r.window, "CmdPlay")->isEnabled());
        QVERIFY(r.control<QPushButton>("CmdSongRun")->isEnabled() &&
                !r.control<QPushButton>("CmdSongStop")->isEnabled());
        // Typing letters in song mode does nothing; Alt+F4 on the main window leaves it.
        QTest::keyClick(r.window.get(), Qt::Key_Q);
        QVERIFY(!control<QPushButton>(r.window, "chkTonnika")->isChecked());
        r.window->setFocus();
        QTest::keyClick(r.window.get(), Qt::Key_F4, Qt::AltModifier);
        QVERIFY(!r.song());
        QVERIFY(r.fileMenuEnabled());
        QCOMPARE(control<QAction>(r.window, "mnuSongMode")->text(), QStringLiteral("Song &Mode"));
        QVERIFY(control<QPushButton>(r.window, "CmdPlay")->isEnabled() &&
                !control<GGCommand>(r.window, "CmdStop")->isEnabled());
        // The menu enters it again; closing the main window closes only the song window.
        // The Song Mode toolbar button enters and leaves it too.
        emit item<ToolButton>(r.window, "btnTool", 8)
            ->toolReleased(8, Qt::LeftButton, Qt::NoModifier);
        QVERIFY(r.song());
        emit item<ToolButton>(r.window, "btnTool", 8)
            ->toolReleased(8, Qt::LeftButton, Qt::NoModifier);
        QVERIFY(!r.song());
        control<QAction>(r.window, "mnuSongMode")->trigger();
        QVERIFY(r.song());
        r.window->close();
        QVERIFY(!r.song());
        QVERIFY(r.window->isVisible());
    }

    void buttonsEditTheListAndTheProjectsSong() {
        Run r;
        control<QAction>(r.window, "mnuSongMode")->trigger();
        r.choose(2);
        QCOMPARE(r.control<ValueLabel>("LblSongPtrn")->text(), QStringLiteral("002"));
        r.control<QPushButton>("CmdAdd")->click();
        QCOMPARE(r.items(), QStringList{QStringLiteral("Part 001 = ") + r.desc(2)});
        QVERIFY(r.engine.vars.Modified.load() != 0);
        // Insert Before on a one-entry song: the new pattern is part 1, the old one part 2.
        r.choose(7);
        r.control<QPushButton>("CmdInsertBefore")->click();
        QCOMPARE(r.arrangement(3), (std::vector<int>{7, 2, 0}));
        QCOMPARE(r.items().at(1), QStringLiteral("Part 002 = ") + r.desc(2));
        // Add+ adds and moves the chooser on.
        r.control<QPushButton>("CmdAddNext")->click();
        QCOMPARE(r.control<ValueLabel>("LblSongPtrn")->text(), QStringLiteral("008"));
        QCOMPARE(r.arrangement(4), (std::vector<int>{7, 2, 7, 0}));
        // Insert After on the last entry appends; with no selection it inserts at the top.
        r.control<QPushButton>("CmdInsertAfter")->click();
        QCOMPARE(r.arrangement(5), (std::vector<int>{7, 2, 7, 8, 0}));
        r.control<QListWidget>("LstSong")->clearSelection();
        r.choose(9);
        r.control<QPushButton>("CmdInsertAfter")->click();
        QCOMPARE(r.arrangement(6), (std::vector<int>{9, 7, 2, 7, 8, 0}));
        // Replace the selected entry (the inserted top one), then delete part 2 of what is left.
        r.choose(3);
        r.control<QPushButton>("CmdReplace")->click();
        QCOMPARE(r.arrangement(1), (std::vector<int>{3}));
        r.control<QListWidget>("LstSong")->setCurrentRow(1);
        r.control<QPushButton>("CmdDelete")->click();
        QCOMPARE(r.arrangement(5), (std::vector<int>{3, 2, 7, 8, 0}));
        QCOMPARE(r.items().at(1), QStringLiteral("Part 002 = ") + r.desc(2));
        QCOMPARE(r.items().size(), 4);
        // Nothing selected: Replace and Delete change nothing.
        r.control<QListWidget>("LstSong")->clearSelection();
        r.control<QPushButton>("CmdDelete")->click();
        r.control<QPushButton>("CmdReplace")->click();
        QCOMPARE(r.arrangement(5), (std::vector<int>{3, 2, 7, 8, 0}));
        // Clear All empties the song and returns the chooser to pattern 1.
        r.control<QPushButton>("CmdClearAll")->click();
        QCOMPARE(r.items().size(), 0);
        QCOMPARE(r.arrangement(2), (std::vector<int>{0, 0}));
        QCOMPARE(r.control<ValueLabel>("LblSongPtrn")->text(), QStringLiteral("001"));
    }

    void fullListAndGapAndLoopMark() {
        // A gap between entries: both shown with their own numbers, the next edit closes it.
        {
            Run r({4, 0, 6});
            r.engine.vars.SongLoopStart.store(2);
            control<QAction>(r.window, "mnuSongMode")->trigger();
            r.song()->Stop(); // the song starts at once when the window opens
            QCOMPARE(r.items(), (QStringList{QStringLiteral("Part 001 = ") + r.desc(4),
                                             QStringLiteral("Part 003 > ") + r.desc(6)}));
            r.control<QPushButton>("CmdAdd")->click();
            QCOMPARE(r.arrangement(4), (std::vector<int>{4, 6, 1, 0}));
        }
        // 499 entries: one more Add works, the next one shows the message and changes nothing.
        Run r;
        for (int i = 0; i < 499; ++i)
            r.engine.store.SongArrangement[i] = 5;
        control<QAction>(r.window, "mnuSongMode")->trigger();
        FrmSong& s = *r.song();
        s.Stop();
        r.control<QPushButton>("CmdAdd")->click();
        QCOMPARE(r.control<QListWidget>("LstSong")->count(), 500);
        QVERIFY(r.prompts.shown.empty());
        r.control<QPushButton>("CmdAdd")->click();
        QCOMPARE(r.control<QListWidget>("LstSong")->count(), 500);
        QCOMPARE(r.prompts.shown.size(), std::size_t(1));
        QCOMPARE(r.prompts.shown[0].text, std::string(SongListEditor::FullText));
        QVERIFY(r.prompts.shown[0].icon == PromptIcon::Warning);
        // The loop mark: set by the single-entry play, cleared by any shifting command.
        r.control<QListWidget>("LstSong")->setCurrentRow(3);
        r.control<QPushButton>("CmdPlayEntry")->click();
        QVERIFY(r.control<QListWidget>("LstSong")->item(3)->text().startsWith(
            QStringLiteral("Part 004 > ")));
        QCOMPARE(int(r.engine.vars.SongLoopStart.load()), 3);
        s.Stop();
        r.control<QListWidget>("LstSong")->setCurrentRow(0);
        r.control<QPushButton>("CmdDelete")->click();
        QCOMPARE(int(r.engine.vars.SongLoopStart.load()), 0);
        for (const QString& t : r.items())
            QVERIFY(!t.contains(QStringLiteral(" > ")));
    }

    void listKeys() {
        Run r({2, 3, 4});
        control<QAction>(r.window, "mnuSongMode")->trigger();
        FrmSong& s = *r.song();
        s.Stop();
        r.control<QListWidget>("LstSong")->setFocus();
        r.control<QListWidget>("LstSong")->setCurrentRow(0);
        // Modified arrows move the chooser and leave the selection alone.
        QTest::keyClick(r.control<QListWidget>("LstSong"), Qt::Key_Up, Qt::ShiftModifier);
        QTest::keyClick(r.control<QListWidget>("LstSong"), Qt::Key_PageUp, Qt::ControlModifier);
        QCOMPARE(r.control<ValueLabel>("LblSongPtrn")->text(), QStringLiteral("003"));
        QTest::keyClick(r.control<QListWidget>("LstSong"), Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(r.control<ValueLabel>("LblSongPtrn")->text(), QStringLiteral("002"));
        QCOMPARE(r.control<QListWidget>("LstSong")->currentRow(), 0);
        // Insert adds, Ctrl+Insert inserts after, Delete deletes, Shift+Delete clears all.
        QTest::keyClick(r.control<QListWidget>("LstSong"), Qt::Key_Insert);
        QCOMPARE(r.arrangement(5), (std::vector<int>{2, 3, 4, 2, 0}));
        r.control<QListWidget>("LstSong")->setCurrentRow(0);
        QTest::keyClick(r.control<QListWidget>("LstSong"), Qt::Key_Insert, Qt::ControlModifier);
        QCOMPARE(r.arrangement(6), (std::vector<int>{2, 2, 3, 4, 2, 0}));
        QTest::keyClick(r.control<QListWidget>("LstSong"), Qt::Key_Delete);
        QCOMPARE(r.arrangement(5), (std::vector<int>{2, 3, 4, 2, 0}));
        QTest::keyClick(r.control<QListWidget>("LstSong"), Qt::Key_Delete, Qt::ShiftModifier);
        QCOMPARE(r.arrangement(1), (std::vector<int>{0}));
        // Away from the list, page keys, Home and End move the chooser.
        r.control<QPushButton>("CmdAdd")->setFocus();
        QTest::keyClick(r.control<QPushButton>("CmdAdd"), Qt::Key_End);
        QCOMPARE(r.control<ValueLabel>("LblSongPtrn")->text(), QStringLiteral("100"));
        QTest::keyClick(r.control<QPushButton>("CmdAdd"), Qt::Key_PageUp);
        QCOMPARE(r.control<ValueLabel>("LblSongPtrn")->text(), QStringLiteral("100"));
        QTest::keyClick(r.control<QPushButton>("CmdAdd"), Qt::Key_PageDown);
        QCOMPARE(r.control<ValueLabel>("LblSongPtrn")->text(), QStringLiteral("099"));
        QTest::keyClick(r.control<QPushButton>("CmdAdd"), Qt::Key_Home);
        QCOMPARE(r.control<ValueLabel>("LblSongPtrn")->text(), QStringLiteral("001"));
        // Esc in the song window leaves song mode.
        QTest::keyClick(r.control<QPushButton>("CmdAdd"), Qt::Key_Escape);
        QVERIFY(!r.song());
    }

    void playbackRunsAndStopsAtTheEnd() {
        Run r({2, 5});
        control<QAction>(r.window, "mnuSongMode")->trigger();
        // The song started at once: editing is disabled, Stop enabled.
        QVERIFY(r.player.playing());
        QVERIFY(!r.control<QListWidget>("LstSong")->isEnabled() &&
                !r.control<QPushButton>("CmdAdd")->isEnabled() &&
                r.control<QPushButton>("CmdSongStop")->isEnabled());
        const int stepMs = 125; // the first step sounds one step after Play
        r.play(stepMs * 17 + 5);
        QCOMPARE(r.control<QListWidget>("LstSong")->currentRow(),
                 1); // the playing entry is highlighted
        r.play(stepMs * 16);
        // The song does not loop: it stopped and editing is back.
        QVERIFY(!r.player.playing());
        QVERIFY(r.control<QListWidget>("LstSong")->isEnabled() &&
                r.control<QPushButton>("CmdSongRun")->isEnabled() &&
                !r.control<QPushButton>("CmdSongStop")->isEnabled());
        // The main window's Enter plays, Esc stops (the main window has the focus).
        r.window->setFocus();
        QTest::keyClick(r.window.get(), Qt::Key_Return);
        QVERIFY(r.player.playing());
        QTest::keyClick(r.window.get(), Qt::Key_Escape);
        QVERIFY(!r.player.playing());
        // The toolbar's Play and Stop act on the song window, Cut deletes and Paste inserts,
        // but not while the song plays.
        emit item<ToolButton>(r.window, "btnTool", 6)
            ->toolReleased(6, Qt::LeftButton, Qt::NoModifier);
        QVERIFY(r.player.playing());
        r.control<QListWidget>("LstSong")->setCurrentRow(0);
        emit item<ToolButton>(r.window, "btnTool", 3)
            ->toolReleased(3, Qt::LeftButton, Qt::NoModifier);
        emit item<ToolButton>(r.window, "btnTool", 5)
            ->toolReleased(5, Qt::LeftButton, Qt::NoModifier);
        QCOMPARE(r.arrangement(3), (std::vector<int>{2, 5, 0}));
        QVERIFY(r.player.playing());
        emit item<ToolButton>(r.window, "btnTool", 7)
            ->toolReleased(7, Qt::LeftButton, Qt::NoModifier);
        QVERIFY(!r.player.playing());
        r.control<QListWidget>("LstSong")->setCurrentRow(0);
        emit item<ToolButton>(r.window, "btnTool", 3)
            ->toolReleased(3, Qt::LeftButton, Qt::NoModifier);
        QCOMPARE(r.arrangement(2), (std::vector<int>{5, 0}));
        r.control<QListWidget>("LstSong")->setCurrentRow(0);
        r.choose(9);
        emit item<ToolButton>(r.window, "btnTool", 5)
            ->toolReleased(5, Qt::LeftButton, Qt::NoModifier);
        QCOMPARE(r.arrangement(3), (std::vector<int>{9, 5, 0}));
    }

    void singleEntryStopsThroughThePoll() {
        Run r({2, 5, 7});
        control<QAction>(r.window, "mnuSongMode")->trigger();
        FrmSong& s = *r.song();
        s.Stop();
        r.control<QListWidget>("LstSong")->setCurrentRow(1);
        const QPoint at = r.control<QListWidget>("LstSong")
                              ->visualItemRect(r.control<QListWidget>("LstSong")->item(1))
                              .center();
        // What a person's double click sends: press, release, double click, release.
        QTest::mouseClick(r.control<QListWidget>("LstSong")->viewport(), Qt::LeftButton, {}, at);
        QMouseEvent dbl(QEvent::MouseButtonDblClick, at,
                        r.control<QListWidget>("LstSong")->viewport()->mapToGlobal(at),
                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(r.control<QListWidget>("LstSong")->viewport(), &dbl);
        QTest::mouseRelease(r.control<QListWidget>("LstSong")->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(r.player.playing());
        QCOMPARE(int(r.engine.vars.SongLoopStart.load()), 1);
        r.play(125 * 17 + 5);
        // The pass is over; the 100 ms poll stops playback.
        QTRY_VERIFY_WITH_TIMEOUT(!r.player.playing(), 1000);
        QVERIFY(r.control<QPushButton>("CmdSongRun")->isEnabled());
        QVERIFY(!control<QPushButton>(r.window, "chkTonnika")
                     ->isChecked()); // the double click started an entry

        // A fast double click: its release is still waiting when the entry starts playing.
        s.Stop();
        QTest::qWait(FrmSong::PianoDoubleReleaseMs + 100);
        QTest::mouseClick(r.control<QListWidget>("LstSong")->viewport(), Qt::LeftButton, {}, at);
        QCoreApplication::postEvent(
            r.control<QListWidget>("LstSong")->viewport(),
            new QMouseEvent(QEvent::MouseButtonRelease, at,
                            r.control<QListWidget>("LstSong")->viewport()->mapToGlobal(at),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        QApplication::sendEvent(r.control<QListWidget>("LstSong")->viewport(), &dbl);
        QCoreApplication::processEvents();
        QVERIFY(r.player.playing());
        QVERIFY(!control<QPushButton>(r.window, "chkTonnika")->isChecked()); // no piano window
    }

    void recordingFailuresAndTheSavedRecording() {
        QTemporaryDir dir;
        {
            Run r({2});
            r.recorder.openOk = false;
            control<QAction>(r.window, "mnuSongMode")->trigger();
            r.song()->Stop();
            r.control<QPushButton>("CmdRecord")->click();
            QCOMPARE(r.prompts.shown.back().text, std::string(FrmSong::InitFailedText));
            QVERIFY(!r.player.playing());
            r.recorder.openOk = true;
            r.recorder.startOk = false;
            r.recorder.calls.clear();
            r.control<QPushButton>("CmdRecord")->click();
            QCOMPARE(r.prompts.shown.back().text, std::string(FrmSong::StartFailedText));
            QCOMPARE(r.recorder.calls.back(), std::string("close"));
            QVERIFY(!r.player.playing());
        }
        {
            // A recording that cannot be finished: the message, the window stays with Play
            // disabled.
            Run r({2});
            r.recorder.finishOk = false;
            control<QAction>(r.window, "mnuSongMode")->trigger();
            r.song()->Stop();
            r.control<QPushButton>("CmdRecord")->click();
            QVERIFY(r.player.playing());
            r.song()->Stop();
            QCOMPARE(r.prompts.shown.back().text, std::string(FrmSong::SaveFailedText));
            QVERIFY(r.song() && !r.control<QPushButton>("CmdSongRun")->isEnabled());
            r.songMode->leave();
            QVERIFY(r.prompts.dialogs.empty()); // nothing pending
        }
        {
            // The name dialog cancelled: the recording is discarded, no file is left.
            Run r({2});
            control<QAction>(r.window, "mnuSongMode")->trigger();
            r.song()->Stop();
            r.control<QPushButton>("CmdRecord")->click();
            r.song()->Stop();
            QVERIFY(!r.song());
            QCOMPARE(r.prompts.dialogs, std::vector<FileDialogKind>{FileDialogKind::SaveRecording});
            QCOMPARE(r.recorder.calls, (std::vector<std::string>{"close", "open", "start", "tail",
                                                                 "stop", "finish", "close"}));
            QVERIFY(
                !QFile::exists(QDir::tempPath() + QStringLiteral("/steploom-recording-%1.wav")
                                                      .arg(QCoreApplication::applicationPid())));
        }
        // Recorded to the end of the song: the song stops after its last step, the recording
        // takes the tail until the device says the sound has died away; then the window closes
        // and the name is asked for.
        Run r({2});
        r.recorder.tailOver = false;
        const QString target = dir.filePath(QStringLiteral("song.wav"));
        r.prompts.fileAnswers.push_back({target.toStdString(), "song.wav", true});
        control<QAction>(r.window, "mnuSongMode")->trigger();
        r.song()->Stop();
        r.control<QPushButton>("CmdRecord")->click();
        QVERIFY(r.player.playing());
        QVERIFY(r.recorder.firstStep == &r.player.firstStepStamp());
        r.play(125 * 17 - 5); // the last step has started, not ended
        QVERIFY(r.player.playing());
        r.play(10);
        QVERIFY(!r.player.playing());
        QVERIFY(r.song() && !r.control<QPushButton>("CmdSongStop")->isEnabled() &&
                !r.control<QListWidget>("LstSong")->isEnabled());
        QCOMPARE(r.recorder.calls.back(), std::string("tail"));
        QTest::qWait(3 * FrmSong::RecordingPollMs);
        QVERIFY(r.song());
        r.recorder.tailOver = true;
        QTRY_VERIFY(!r.song());
        QCOMPARE(r.prompts.dialogs, std::vector<FileDialogKind>{FileDialogKind::SaveRecording});
        QVERIFY(QFile::exists(target));
        QCOMPARE(r.recorder.calls.back(), std::string("close"));
        QVERIFY(r.fileMenuEnabled());
    }

    // At every beat length the entries show whole (no "Pattern 0..."), and the list stays
    // beside the buttons.
    void entriesShowWholeAtEveryBeatLength() {
        for (int lastStep : {15, 11, 7}) {
            Run r({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 100});
            r.engine.vars.PatternLastStep.store(static_cast<std::int16_t>(lastStep));
            control<QAction>(r.window, "mnuSongMode")->trigger();
            FrmSong& s = *r.song();
            s.Stop();
            const QFontMetrics fm = r.control<QListWidget>("LstSong")->fontMetrics();
            for (int i = 0; i < r.control<QListWidget>("LstSong")->count(); ++i) {
                QListWidgetItem* item = r.control<QListWidget>("LstSong")->item(i);
                const int need = fm.horizontalAdvance(item->text()) + 8;
                QVERIFY2(r.control<QListWidget>("LstSong")->visualItemRect(item).width() >= need,
                         qPrintable(
                             QStringLiteral("%1 at last step %2").arg(item->text()).arg(lastStep)));
            }
            QVERIFY(r.control<QListWidget>("LstSong")->geometry().right() <
                    r.control<QPushButton>("CmdSongRun")->mapTo(&s, QPoint(0, 0)).x());
            QVERIFY(r.control<QPushButton>("CmdClose")->geometry().right() <= s.width());
        }
    }

    void saveMidiWritesTheSong() {
        QTemporaryDir dir;
        {
            // An empty song: nothing to save, no dialog, no file.
            Run r;
            control<QAction>(r.window, "mnuSongMode")->trigger();
            r.control<QPushButton>("CmdSaveMidi")->click();
            QVERIFY(r.prompts.dialogs.empty());
            QCOMPARE(r.prompts.shown.back().text, std::string(FrmSong::NothingToSaveText));
            r.song()->SaveMIDI(dir.filePath(QStringLiteral("empty.mid")));
            QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("empty.mid"))));
        }
        Run r({2});
        MakeKitCell(r.engine.store.KitCells[16][0], 36, 100);
        control<QAction>(r.window, "mnuSongMode")->trigger();
        r.song()->Stop();
        const QString path = dir.filePath(QStringLiteral("song.mid"));
        r.prompts.fileAnswers.push_back({path.toStdString(), "song.mid", true});
        r.control<QPushButton>("CmdSaveMidi")->click();
        QCOMPARE(r.prompts.dialogs.back(), FileDialogKind::ExportMidi);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(bytes.startsWith("MThd"));
        QCOMPARE(int(bytes[9]), 0); // format 0: the song as the program plays it
        // The second file type: the standard form for other programs (format 1 with tempo).
        r.prompts.fileAnswers.push_back({path.toStdString(), "song.mid", true, 1});
        r.control<QPushButton>("CmdSaveMidi")->click();
        QFile g(path);
        QVERIFY(g.open(QIODevice::ReadOnly));
        QCOMPARE(int(g.readAll()[9]), 1);
        // Cancelled: nothing is written.
        QFile::remove(path);
        r.control<QPushButton>("CmdSaveMidi")->click();
        QVERIFY(!QFile::exists(path));
    }
};

QTEST_MAIN(FrmSongTest)
#include "FrmSongTest.moc"
