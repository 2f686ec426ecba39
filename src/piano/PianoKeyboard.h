// The piano window's model: the sound controls, the 49 keys with their lights, the keyboard and
// mouse playing, the auto-chords and the MIDI words they send. The window binds its widgets to
// it: key events go to keyPressed/keyReleased (Windows virtual-key codes through VirtualKeyMap,
// shift state 1 Shift + 2 Ctrl + 4 Alt), mouse presses and drags on key buttons to
// mousePressed/mouseDraggedOver/mouseReleased, control changes to the set* methods; lights,
// the played notes and command requests come back through PianoListener. A setter refuses a
// value outside its control's range and returns false.
//
// Notes go out through the engine's MIDI output at once (a note from the MIDI input at its
// placed time, see placeNotesAt). A chord with a delay does not wait: its later notes are timer
// events on the engine's clock at their delays, whose callbacks (audio thread) only send words
// prepared on the UI thread, from a fixed pool, without allocating or locking;
// drainChordNotes() (UI thread, from the window's mailbox timer) then lights their keys.
//
// UI thread only, except the chord-note callback.
#pragma once

#include "piano/KeyState.h"
#include "piano/PianoKeys.h"
#include "piano/NoteText.h"
#include "piano/PianoListener.h"
#include "piano/PianoRecording.h"
#include "piano/PianoSounds.h"
#include "audio/TimerService.h"

#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <cstdint>

namespace steploom {

class Engine;

// The control values the model reads when it plays a note, with their defaults.
struct PianoControls {
    int instrument = DefaultInstrument;
    int altInstrument = DefaultAltInstrument;
    bool drums = false;
    int octaveOption = DefaultOctaveOption;
    int tone = 0;
    int volume = DefaultVolume;
    bool reverb = true;
    bool midiBox = false;
    int chord = 0;
    int chordDelay = 0; // ms
    bool showKeys = false;
    int dxVolume = 0;
    bool advanced = false;
    int songSlot = 0;
    int robotSlot = 0;
};

class PianoKeyboard {
public:
    static constexpr int DefaultChannel = 11;
    static constexpr int DrumChannel = 9;
    static constexpr int SongSlots = 8;
    static constexpr int MaxPendingChordNotes = 128;
    static constexpr int PlayedNotesKept = 200;

    explicit PianoKeyboard(Engine& engine);
    ~PianoKeyboard();
    PianoKeyboard(const PianoKeyboard&) = delete;
    PianoKeyboard& operator=(const PianoKeyboard&) = delete;

    void setListener(PianoListener* l) { listener = l ? l : &defaultListener; }
    // The note recording told about recorded keys and sent notes; none by default.
    void setRecordingHooks(PianoRecording* r) { recorder = r; }
    PianoRecording* recordingHooks() const { return recorder; }

    // --- Controls -------------------------------------------------------------------------
    const PianoControls& controls() const { return c; }
    bool setInstrument(int program);
    bool setAltInstrument(int program);
    bool setDrums(bool on); // DrumMode follows
    bool setOctaveOption(int option);
    bool setTone(int tone);
    bool setVolume(int volume);
    bool setReverb(bool on);
    // The "MIDI" box: checking it lets the shared MIDI output go and asks for the MIDI
    // settings; clearing it takes the output back.
    bool setMidiBox(bool on);
    bool setChord(int item);
    bool setChordDelay(int ms);
    bool setShowKeys(bool on);
    bool setDxVolume(int value);
    bool setAdvanced(bool on);
    bool setSongSlot(int slot);
    bool setRobotSlot(int slot);

    // The auto-chord list: the built-in chords, then the custom ones.
    void setCustomChords(const QStringList& lines);
    const QStringList& chordTexts() const { return chordItems; }
    int chordCount() const { return static_cast<int>(chordItems.size()); }
    double ChordDelay() const { return c.chordDelay / 1000.0; }
    bool DrumMode() const { return c.drums; }
    bool ChordsOff() const { return chordsOff; }

    // mode 1 takes the shared MIDI output, 0 lets it go, any other mode toggles.
    bool UseMidiOut(int mode);
    bool midiTaken() const { return midiIsTaken; }

    // --- Playing ----------------------------------------------------------------------------
    // Plays (volume >= 1) or releases the notes of a note text. instrument < 0 takes the
    // instrument box (the alternate one while Alt is held).
    void Play(const QString& notes, int enableMidi, int instrument, int volume, int channel);
    void PressKey(int character, int mode, int enableMidi, int instrument, bool highlight,
                  int volume, bool chordFlag, int& channel);
    void ReleaseKey(int position, bool byMouse);
    void ReleaseLitKeys();
    void ReleaseAllKeys();
    void SendNote(int status, int channel, int note, int velocity, int program);
    // Esc's silence: the chord notes still to come dropped, every note on the output stopped,
    // the played-notes box cleared.
    void resetOutput();
    // Plays position 1..49 as a click on its key.
    void ProcessMouseKey(int position);

    // Notes sent from now on are placed at `when` on the engine's clock instead of at once (a
    // note from the MIDI input keeps its arrival time); placeNotesNow() ends that.
    void placeNotesAt(Nanos when) { notesAt = when; }
    void placeNotesNow() { notesAt = -1; }
    // The engine clock's present time.
    Nanos clockNow() const;

    // --- Keyboard ---------------------------------------------------------------------------
    // A key went down / up. Auto-repeated events change nothing. `stampMs` is the press
    // event's time stamp in milliseconds (0 when unknown); the recording groups keys by it.
    void keyPressed(int vk, int shiftState, bool autoRepeat = false, quint64 stampMs = 0);
    void keyReleased(int vk, int shiftState, bool autoRepeat = false);
    // The window lost the keyboard: every key still down is released.
    void releaseHeldKeys();
    const KeyState& keys() const { return keyState; }

    // --- Mouse ------------------------------------------------------------------------------
    // Button 0..27 white, 28..47 black.
    void mousePressed(int button);
    void mouseDraggedOver(int button);
    void mouseReleased();
    int MouseKey() const { return mouseKey; }

    // --- Chord notes on the clock -------------------------------------------------------------
    // Lights the keys of the delayed chord notes that have sounded; UI thread, from a timer.
    void drainChordNotes();
    // Drops the chord notes not yet sounded.
    void cancelChordNotes();
    int pendingChordNotes() const;

    // --- State read by the window and the recording parts -----------------------------------
    bool isLit(int position) const;
    int currentProgram() const { return program; }
    int DrumIndex() const { return drumIndex; }
    bool altHeld() const { return altDown; }
    int shiftHeld() const { return shiftDown; }
    bool chordNoteFlag() const { return lastChordNoteFlag; }
    const QString& playedNotes() const { return notesText; }
    void clearPlayedNotes();
    // While a recording or the song replay runs, the end of the key handling leaves the lit
    // keys and ChordsOff alone as the recording and replay rules say.
    void setRecording(bool on) { recording = on; }
    void setReplaying(bool on) { replaying = on; }

private:
    enum SlotState : int { Free, Preparing, Armed, Fired };
    struct PendingChordNote {
        std::atomic<int> state{Free};
        std::array<std::uint32_t, 4> words{};
        int wordCount = 0;
        int lightPosition = 0;
        TimerId id = 0;
    };

    void sendWord(std::uint32_t word);
    void setLit(int position, bool lit);
    bool& litFlag(int position);
    void playChord(int character, int mode, int enableMidi, int instrument, bool highlight,
                   int volume);
    void command(int vk, int shiftState);
    void runCommand(PianoCommandKey key, int vk);
    void afterKeyChange();
    void clearMidiBoxIfHeld();
    void changed(PianoControl control) { listener->controlChanged(control); }
    static void ChordNoteDue(void* context, TimerId id, std::uint64_t user);

    Engine& engine;
    PianoListener defaultListener;
    PianoListener* listener = &defaultListener;
    PianoRecording* recorder = nullptr;
    PianoControls c;
    QStringList chordItems;
    KeyState keyState;
    NoteTextParser parser;
    std::array<bool, PianoPositions + 1> lit{};
    std::array<bool, PianoPositions + 1> plannedLit{};
    PendingChordNote* planning = nullptr; // the chord note being prepared, or none
    std::array<PendingChordNote, MaxPendingChordNotes> pending;
    QString notesText;
    Nanos notesAt = -1; // -1: at once
    quint64 pressStampMs = 0;
    int mouseKey = NoMouseKey;
    int drumIndex = 0;
    int program = 0;
    int shiftDown = 0;
    bool altDown = false;
    bool chordsOff = false;
    bool lastChordNoteFlag = false;
    bool midiIsTaken = false;
    bool recording = false;
    bool replaying = false;
};

} // namespace steploom
