// The song player: plays the song arrangement (every entry's pattern once, in order, looping
// back to SongLoopStart when "Loop Song" is on) or a single entry once, and exports the song as
// a Standard MIDI File. This is the engine side of the song window: the window binds its
// buttons to playing()/pollActive(), calls poll() from its 100 ms timer, and carries out the
// listener's songEntryReached/songStopRequested requests.
//
// A song without "Loop Song" asks for its stop (the mailbox's SongStop) one step after its last
// step has started, so the last step sounds its full length before the window stops it.
//
// UI thread, except SongStepTick, which runs on the audio thread (a SampleClock callback): it
// reads cells, the song list and the engine variables through atomics, sends the stored MIDI
// words, restarts sample buffers, schedules note releases and posts requests to the engine's
// mailbox without waiting. It allocates nothing and takes no lock.
//
// Under an outside beat grid (Engine::grid following) the steps come from the grid
// (outsideStep): a song started by PlaySong begins at the grid's next pattern boundary, each step
// plays the grid's position mod the pattern's steps, and a relocation starts the matching entry
// (the grid's bar counted from its origin, the song's loop taken into account) at the matching
// step.
//
// An entry of the song list outside 1..100 (only a damaged project holds one) ends the song
// like an empty entry, so the player never addresses a row outside the pattern store.
#pragma once

#include "audio/TimerService.h"
#include "engine/GridFollower.h"
#include "song/ModMIDI.h"

#include <atomic>
#include <string>

namespace steploom {

class Engine;

class SongPlayer final : public OutsideStepTarget {
public:
    static constexpr int PollIntervalMs = 100;
    static constexpr int TicksPerStep = 30;

    SongPlayer(Engine& engine, ModMIDI& midi);
    ~SongPlayer();
    SongPlayer(const SongPlayer&) = delete;
    SongPlayer& operator=(const SongPlayer&) = delete;

    // Playing: set by PlaySong, cleared by Stop. The window disables its editing controls and
    // enables "Stop" while it is true.
    bool playing() const { return isPlaying; }
    // The single-entry poll (TmrStop) runs while this is true; call poll() every 100 ms.
    bool pollActive() const { return pollOn; }

    // Number of song entries: the run of entries holding a pattern 1..100 from entry 0.
    int songLength() const;
    // Pattern number (1..100) of entry `entry`, or 0 when the entry is empty, out of range or
    // holds no valid pattern.
    int entryPattern(int entry) const;
    // Entry a looping song continues at: SongLoopStart, or 0 when that entry holds no pattern.
    int loopEntry() const;

    // Starts playback of the song from entry `start`, or of that entry once when `single`
    // (which also starts the poll that stops playback after the pass). Nothing when already
    // playing or when the entry holds no pattern; returns whether playback started. Resets the
    // MIDI track builder, so a piano recording starts along with the song.
    bool PlaySong(bool single, int start);
    // UI thread: whether the next PlaySong is the outside transport's start. Under an outside
    // grid the song then joins the grid where it stands: its next step plays the entry and
    // step of the grid's position, where a Play of the user's waits for the next pattern
    // boundary and starts at the entry asked for.
    void setJoinOutsideStart(bool join) { joinOutside = join; }
    // Stops playback: kills the step timer, silences the MIDI output, stops and rewinds the
    // eight sample buffers, ends a single-entry request and its poll. Nothing when not playing.
    void Stop();
    // TmrStop tick: once a single-entry pass has ended, stops the poll and playback.
    void poll();

    // Writes the song as a Standard MIDI File: format 0, division = tempo, 30 ticks a step, no
    // tempo event; synth notes still sounding at the end are released there, after the last
    // pass's closing note-off. Nothing when `path` is empty. A piano recording in the track builder is kept
    // aside, the song is written as many times as the last playback played it, the recording
    // goes into the file as a second track, and the builder is put back as it was. Returns
    // false only when the file could not be written.
    bool SaveMIDI(const std::string& path);
    // Whether the MIDI track builder holds a piano recording (SaveMIDI writes it along).
    bool hasPianoTake() const { return !midi.MidiTake.empty(); }
    // The bytes SaveMIDI writes, built the same way (no file).
    MidiTrackBytes midiFileBytes();

    // The periodic step callback.
    static void SongStepTick(void* context, TimerId id, std::uint64_t user);
    // OutsideStepTarget (clock thread).
    bool outsideStep(const OutsideStep& step, bool relocated, bool outsideStart) override;

    // The deadline of the first step of the last PlaySong (negative until that step is due),
    // set on the clock thread: a recording of the mix begins on its frame.
    const std::atomic<Nanos>& firstStepStamp() const { return firstStep; }

private:
    void tick(TimerId id);
    // Plays the step at SongRow and moves the cursor on (the step code of both clocks).
    void playStep(Nanos when);
    // Clock thread: the song at the grid's bar `bar` (from the grid's origin).
    void locate(std::int64_t bar);
    void enterEntry(int entry);
    // Builds the song track in `midi` (reset first) and prepares its header.
    void buildSongTrack(int passes);
    // Passes to write: those of the last playback when a piano recording is kept, else one.
    int passesToWrite(bool recordingKept) const;

    Engine& e;
    ModMIDI& midi;
    bool isPlaying = false;
    bool pollOn = false;
    std::atomic<Nanos> firstStep{-1};
    // Clock thread (reset by PlaySong before the step timer runs): the song's last step has
    // been played and the next tick, when that step has sounded its full length, asks for the
    // stop.
    std::atomic<bool> stopAtNextTick{false};
    // PlaySong under an outside grid: the first step waits for the grid's next pattern boundary.
    std::atomic<bool> waitBoundary{false};
    bool joinOutside = false; // UI thread, see setJoinOutsideStart
    // PlaySong at an outside start: the next grid step locates the song.
    std::atomic<bool> locateNext{false};
};

} // namespace steploom
