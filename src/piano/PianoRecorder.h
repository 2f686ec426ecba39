// The piano window's note recording and replays: what the user plays is recorded at once as a
// song text (typed keys, instruments and pauses) and as a MIDI take in the shared track
// builder; the song text goes into one of eight song slots (song1.sng .. song8.sng in the
// program's data folder) and replays note by note on its own or one group per Ctrl press. The
// robot player replays a second song text (robot1.sng .. robot8.sng) in a loop on channel 12
// under the user's playing, and can record into its slot. The tempo bar scales the waits of
// both replays.
//
// The switches (Rec, Play, the robot's Play and Record) are methods here that carry out the
// switch's change handling; the window shows what they report through `changed`. The clocks
// advance by tick(), which the window calls every 10 ms (tests call it directly), so the
// recording is deterministic. What the recording needs of the song window comes through the
// song-mode hooks. UI thread only.
#pragma once

#include "piano/PianoRecording.h"
#include "piano/ReplayState.h"
#include "piano/SongText.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>

namespace steploom {

class ModMIDI;
class PianoKeyboard;
class Prompts;

class PianoRecorder final : public PianoRecording {
public:
    static constexpr int ClockTick = 10; // clock units (ms) per tick
    static constexpr int TempoBarMax = 1000;
    static constexpr int NormalTempoBar = 900;
    static constexpr int SlotCount = 8;
    static constexpr int RobotMinVelocity = 75;
    static constexpr const char* NothingRecordedText = "Nothing recorded yet.";
    // Keys whose presses come within this many milliseconds of a group's first key join that
    // group (they were pressed together). A keyboard reports keys in scans of up to 8 ms, and
    // the song text counts pauses in 10 ms ticks, so keys closer than one tick are one chord.
    static constexpr quint64 GroupWindowMs = 10;
    // Key entries one replay step plays at most: every key of the keyboard at once. A longer
    // run of entries without a time mark goes on at the next tick, so a file without marks
    // cannot hold the window up.
    static constexpr int MaxEntriesPerStep = 49;

    PianoRecorder(PianoKeyboard& piano, ModMIDI& midi, Prompts& prompts, const QString& appFolder);
    ~PianoRecorder() override;
    PianoRecorder(const PianoRecorder&) = delete;
    PianoRecorder& operator=(const PianoRecorder&) = delete;

    // --- Hooks --------------------------------------------------------------------------------
    // A switch, a slot list text or the tempo changed.
    std::function<void()> changed;
    // The main window is in song mode (its File menu disabled).
    std::function<bool()> songModeShowing;
    // The main window's tempo, 40..240.
    std::function<int()> songTempo;
    // Song mode: play the song from its start; stop it (the song window's Stop); the song
    // window's Save MIDI.
    std::function<void()> playSong, stopSong, exportSongMidi;
    // The piano window takes the focus back.
    std::function<void()> focusPiano;

    // The window's start: each slot list at its first item, then at the stored one (each
    // change loads its slot), the MIDI take empty.
    void start();
    // A song file handed to the window (SongFilename): it becomes the song slot's text and
    // replays.
    void openSongFile(const QString& path);
    // The close: a modified song slot and a modified robot slot are written to their files.
    void saveSlotsAtClose();

    // --- Switches -------------------------------------------------------------------------------
    bool recording() const { return rec; }           // btnRec
    bool replaying() const { return play; }          // btnPlay
    bool robotPlaying() const { return robotPlay; }  // chkPlayBeats
    bool robotRecording() const { return robotRec; } // chkRecBeats
    bool saveEnabled() const { return canSave; }     // btnSave
    void setRec(bool on);
    void setPlay(bool on);
    void setRobotPlay(bool on);
    void setRobotRec(bool on);

    // --- Commands -------------------------------------------------------------------------------
    // Space: the song recording stops if it runs, else the robot player switches.
    void spaceKey();
    // Ctrl: one step of the song replay, its wait counted as passed.
    void ctrlKey();
    // Delete: the last recorded note goes (only while a recording runs).
    void deleteLastNote();
    // "Clear": the recording buffer and the take emptied, then StopAll (the slot keeps its text).
    void Clear();
    // Esc's part here: both replays and both recordings off, both players rewound.
    void StopAll();
    // "Save" (Shift+Alt+Enter): the song as .sng or .mid through the save dialog, or in song
    // mode the song window's MIDI export. Nothing while the button is disabled.
    void saveSong();
    // "Open": a .sng chosen in the open dialog becomes the song slot's text and replays.
    void openSong();

    // --- Clock and players --------------------------------------------------------------------
    // One 10 ms tick: the song replay's step, the robot's step, then the clocks advance.
    void tick();
    void StepPlayer(int kind);
    void ResetPlayer(int kind);
    const ReplayState& player(int kind) const { return kind == RobotKind ? robot : song; }
    ReplayState& player(int kind) { return kind == RobotKind ? robot : song; }
    double SongClock() const { return songClock; }
    double MidiClock() const { return midiClock; }
    int ClockStep() const;
    double TickDivisor() const { return tickDivisor; }
    // The recording buffer.
    const SongText& songText() const { return text; }

    // --- Slots --------------------------------------------------------------------------------
    QString SlotFileName(int kind, int index) const { return SongSlotFile(folder, kind, index); }
    SongText LoadSlot(int kind);
    SongText ReadSongFile(int kind, const QString& path);
    void SaveSlot(int kind);
    // A slot list choice (cmbSong, cmbRobot click); false outside 0..7.
    bool selectSongSlot(int index);
    bool selectRobotSlot(int index);
    int songSlot() const;
    int robotSlot() const;
    // The texts of the song list ("Song 1" .. "Song 8", renamed after the files they hold).
    const QStringList& songItems() const { return items; }
    static QStringList robotItems();

    // --- Tempo --------------------------------------------------------------------------------
    // The tempo bar 0..1000; false outside. The label shows 1000 - value; TempoFactor is the
    // label's number / 100.
    bool setTempoBar(int value);
    int tempoBar() const { return bar; }
    QString tempoLabel() const { return QString::number(TempoBarMax - bar); }
    double TempoFactor() const { return (TempoBarMax - bar) / 100.0; }
    void normalTempo() { setTempoBar(NormalTempoBar); }

    // --- PianoRecording -----------------------------------------------------------------------
    bool recordingRuns() const override { return rec || robotRec; }
    int recordingInstrument(bool altHeld, bool byMouse) const override;
    void keyRecorded(int typedCharacter, int instrument, quint64 pressMs) override;
    void mouseKeyRecorded(int character, int instrument) override;
    void notePlayed(int note, int velocity, int program, bool noKeyDown) override;

private:
    SongText TimeMark();
    void zeroClocks() { songClock = midiClock = 0.0; }
    void cutTake();
    void syncPiano();
    void notify() {
        if (changed) changed();
    }
    bool inSongMode() const { return songModeShowing && songModeShowing(); }
    void giveFocusBack() {
        if (focusPiano) focusPiano();
    }

    PianoKeyboard& piano;
    ModMIDI& midi;
    Prompts& prompts;
    const QString folder;
    SongText text;
    ReplayState song, robot;
    QStringList items;
    double songClock = 0.0, midiClock = 0.0;
    double tickDivisor = 5.0;
    quint64 groupStartMs = 0; // the press time of the last group's first key, 0 for none
    int bar = NormalTempoBar;
    bool rec = false, play = false, robotPlay = false, robotRec = false;
    bool canSave = false;
};

} // namespace steploom
