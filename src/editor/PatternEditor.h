// The editing rules of the main window that are not about drawing: grid cell toggling, the
// track commands (Clear, Solo, Alternate, Random, Switch Left/Right), the synth cursor with its
// note length, piano-roll note entry, Delete Note, and the values the pop-up lists and label
// drags choose. The window forwards user actions here and redraws from the store afterwards.
// UI thread only.
#pragma once

#include "engine/Engine.h"

#include <array>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace steploom {

enum class TrackSection { Kit = 0, Synth = 1, Wave = 2 };
enum class TrackCommand { Clear, Solo, Alternate, Random, SwitchLeft, SwitchRight, OpenMenu };

class PatternEditor {
public:
    static constexpr int NoteLengthMin = 1, NoteLengthMax = 1595; // VsbNoteLen, steps x 100

    explicit PatternEditor(Engine& engine);

    // Grid cells of the displayed pattern (row PatternStartRow + step). Returns whether the
    // cell is set afterwards; out-of-grid addresses change nothing and return false.
    bool toggleKitCell(int step, int track);
    bool toggleWaveCell(int step, int track);

    // Track commands on the displayed pattern. `hasSample` matters for wave tracks only:
    // without a stored sample Alternate and Random only clear.
    void runTrackCommand(TrackSection section, int track, TrackCommand command,
                         bool hasSample = true);
    void rotateTrack(TrackSection section, int track, bool right);
    void solo(TrackSection section, int track);
    int soloArmed(TrackSection section, int track) const;

    // What a right-button release on a mute box does for shift state s (1 Shift, 2 Ctrl,
    // 4 Alt, summed): the menu, a command, or nothing.
    static std::optional<TrackCommand> MuteRightAction(TrackSection section, int shiftState);

    // The synth edit cursor (VsbMidiChan, VsbStep). Refuses values outside 0..7 / 0..15.
    int cursorTrack() const { return curTrack; }
    int cursorStep() const { return curStep; }
    int cursorCell() const { return curTrack * StepsPerPattern + curStep; }
    bool setCursorTrack(int track); // also sends the track's program change
    bool setCursorStep(int step);
    void resetCursor(); // New: track 0, step 0, length 1.00

    // Note length (VsbNoteLen, 1..1595 = steps x 100): writes the cursor cell's length.
    int noteLength() const { return noteLen; }
    bool setNoteLength(int value);
    float CurrentNoteLength = 1.0f;
    float currentNoteLength() const { return CurrentNoteLength; }
    void setCurrentNoteLength(float steps) { CurrentNoteLength = steps; }

    // Write mode (ChkWrite).
    bool writeMode() const;
    void setWriteMode(bool on);

    // A piano-roll press at pixel (x, y): sounds the note and, in write mode, writes it at the
    // cursor. Returns the note, or -1 when nothing sounds.
    int pressPianoRoll(int x, int y);
    // Plays `note` on the cursor track and writes it in write mode.
    void playNote(int note);
    // Sends the note-on word now and remembers the pair as the preview note (keyboard notes).
    void previewNote(std::uint32_t noteOn, std::uint32_t noteOff);
    // Button or key released: the preview note off.
    void releaseNote();
    std::uint32_t previewNoteOn() const { return PreviewNoteOn; }
    std::uint32_t previewNoteOff() const { return PreviewNoteOff; }

    // Delete Note: false (nothing done) when the cursor cell is empty.
    bool deleteNote();

    // Whether the displayed pattern has any kit, synth or wave cell set.
    bool patternEmpty() const;

    // Random source of Random; New Pattern reseeds it from the clock.
    void reseed(std::uint32_t seed);

    // Pop-up list contents and preselection.
    static std::vector<std::string> TempoItems();  // "Tempo 040" .. "Tempo 240"
    static int TempoListIndex(int tempo);          // (tempo div 20) - 2
    static std::vector<std::string> VolumeItems(); // "100" .. "010"
    static int VolumeListIndex(int volume);        // first item not above; else 1
    static int VolumeOfItem(int index);
    static std::vector<std::string> NoteLengthItems(); // "Length 0.50" .. "Length 15.95"
    static int NoteLengthListIndex(int value);         // first item >= value; else 1
    static int NoteLengthOfItem(int index);            // x 100
    static std::string NoteLengthLabel(int value);     // "Length 01.00"
    static std::string ChannelLabel(int track);        // "Channel 01"
    static std::string StepLabel(int step);            // "Step 01"

    // Values set by dragging over a label, x in twips from the label's left edge.
    enum class DragTarget {
        Pattern,
        PlayRange,
        Tempo,
        KitInstrument,
        SynthProgram,
        NoteLength,
        Frequency
    };
    static int DragValue(DragTarget target, double xTwips);

private:
    SynthCell* cursorSynthCell();
    void copyCursorLength();

    Engine& e;
    int curTrack = 0;
    int curStep = 0;
    int noteLen = 100;
    std::uint32_t PreviewNoteOn = 0;
    std::uint32_t PreviewNoteOff = 0;
    std::array<std::array<int, Tracks>, 3> armed{};
    std::mt19937 rng{std::random_device{}()};
};

} // namespace steploom
