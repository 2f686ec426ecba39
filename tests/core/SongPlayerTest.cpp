/*
 * Plays songs through SongPlayer on a virtual clock and checks the rows that reach a recording
 * MIDI device, the listener's calls and the sound-buffer operations. The SongPlayback fixture
 * fills track 0 of patterns 1 to 8 with notes numbered by row, so the logged note numbers and
 * times give the rows that sounded and when. advance() moves the clock one millisecond at a time
 * and drains the engine's mailbox after each step. Once startPoll() has been called, it also runs
 * the player's poll at its interval, as the song window does. SongListener records each entry
 * reached with the pass count of that moment and counts stop requests.
 */
#include "song/SongPlayer.h"
#include "engine/Engine.h"
#include "midi/RecordingMidiOut.h"
#include "audio/SoundBuffers.h"
#include "audio/VirtualTimerService.h"
#include "song/ModMIDI.h"

#include <gtest/gtest.h>

#include <vector>

using namespace steploom;

namespace {

struct SongListener : EngineListener {
    struct Reached {
        int entry;
        int pass;
        bool operator==(const Reached&) const = default;
    };
    // Set by the fixture before playback, so songEntryReached can read the pass count.
    EngineVars* vars = nullptr;
    std::vector<Reached> reached;
    int stopRequests = 0;
    void songEntryReached(int entry) override {
        reached.push_back({entry, vars->SongPassCount.load()});
    }
    void songStopRequested() override { ++stopRequests; }
};

struct SongPlayback : ::testing::Test {
    VirtualTimerService timers;
    RecordingSoundBuffers buffers;
    Engine engine{timers, buffers};
    // Shared with the RecordingMidiOut attached in the constructor, so the log stays readable
    // while the engine owns the device.
    std::shared_ptr<RecordingMidiOut::Log> log = std::make_shared<RecordingMidiOut::Log>();
    ModMIDI midi;
    SongPlayer player{engine, midi};
    SongListener listener;

    // Runs the clock millisecond by millisecond, carrying out the sequencer's requests as the
    // window's mailbox timer does.
    void advance(int ms) {
        for (int i = 0; i < ms; ++i) {
            timers.advance(1);
            // The clock moves first, then the mailbox is drained, so requests posted by the step
            // timer are carried out in that same millisecond.
            engine.drainMailbox();
            if (polling && timers.now() >= nextPoll) {
                player.poll();
                // nextPoll moves by whole intervals from its first time, so the poll keeps its
                // phase whatever the loop does.
                nextPoll += SongPlayer::PollIntervalMs * NanosPerMs;
            }
        }
    }
    // The song window's 100 ms poll timer, from now on (on the UI side, as in the window).
    void startPoll() {
        polling = true;
        // The first poll comes one interval after this call, whenever a song starts.
        nextPoll = timers.now() + SongPlayer::PollIntervalMs * NanosPerMs;
    }
    bool polling = false;
    Nanos nextPoll = 0;

    SongPlayback() {
        engine.MidiOut.attach(std::make_unique<RecordingMidiOut>(log));
        listener.vars = &engine.vars;
        engine.setListener(&listener);
        // Every row of patterns 1..8 holds a synth note on track 0 whose number is the row, so
        // the notes played tell the rows played.
        for (int row = 0; row < 128; ++row)
            MakeSynthCell(engine.store.SynthCells[row][0], 0, row, 100);
    }
    // Writes only the leading entries; later entries keep their old values, which matters when a
    // test calls this again with a shorter list.
    void song(std::initializer_list<int> patterns) {
        int i = 0;
        for (int p : patterns)
            engine.store.SongArrangement[i++] = static_cast<std::uint8_t>(p);
    }
    // Rows played so far (note-ons of track 0), with their times in ms.
    std::vector<std::pair<int, long>> played() {
        // A MIDI short message packs the status byte in the low byte and the note number in the
        // next; status 0x90 is a note-on on the first channel. Reset entries are skipped, and
        // times are turned from nanoseconds into whole milliseconds.
        std::vector<std::pair<int, long>> out;
        for (const auto& e : log->snapshot())
            if (!e.reset && (e.word & 0xFF) == 0x90)
                out.emplace_back((e.word >> 8) & 0xFF, static_cast<long>(e.when / NanosPerMs));
        return out;
    }
    std::vector<int> rowsPlayed() {
        std::vector<int> rows;
        for (const auto& [row, ms] : played())
            rows.push_back(row);
        return rows;
    }
};

// Pattern p plays rows (p − 1) × 16 to (p − 1) × 16 + 15, so rowsOf({2, 5}) gives 16..31 and then
// 64..79.
std::vector<int> rowsOf(std::initializer_list<int> patterns) {
    std::vector<int> rows;
    for (int p : patterns)
        for (int s = 0; s < 16; ++s)
            rows.push_back((p - 1) * 16 + s);
    return rows;
}

} // namespace

// The last step sounds its full length: the stop is asked for when it ends, not when it
// starts. The first step's deadline is published for a recording to begin on.
TEST_F(SongPlayback, TheStopComesWhenTheLastStepHasSoundedAndTheFirstStepIsStamped) {
    song({2});
    engine.vars.LoopSong.store(0);
    // Starting 7 ms in shows that the stamp is the first step's time on the clock, not a time
    // since PlaySong.
    advance(7);
    EXPECT_LT(player.firstStepStamp().load(), 0);
    ASSERT_TRUE(player.PlaySong(false, 0));
    // The stamp stays negative until the first step has sounded.
    EXPECT_LT(player.firstStepStamp().load(), 0);
    advance(125);
    EXPECT_EQ(player.firstStepStamp().load(), (7 + 125) * NanosPerMs);
    // Steps are 125 ms apart and the first sounds 125 ms after PlaySong. After 125 × 16 ms the
    // sixteenth step, row 31 of pattern 2, has just started.
    advance(125 * 15); // the last step has started
    EXPECT_EQ(played().back().first, 16 + 15);
    EXPECT_EQ(listener.stopRequests, 0) << "asked to stop as the last step starts";
    advance(124);
    EXPECT_EQ(listener.stopRequests, 0);
    // The last step ends 125 × 17 ms after PlaySong; the stop is requested exactly then, and only
    // once.
    advance(1);
    EXPECT_EQ(listener.stopRequests, 1);
    advance(1000);
    EXPECT_EQ(listener.stopRequests, 1);
    // The listener only asks for the stop; the test carries it out, as the window would.
    player.Stop();
    // A new playback stamps its own first step.
    ASSERT_TRUE(player.PlaySong(false, 0));
    EXPECT_LT(player.firstStepStamp().load(), 0);
    advance(125);
    // The second stamp counts from the clock's start: 7 + 125 + 125 × 16 + 1000 ms up to the
    // second PlaySong, plus the 125 ms to its first step.
    EXPECT_EQ(player.firstStepStamp().load(), (7 + 125 + 125 * 16 + 1000 + 125) * NanosPerMs);
    player.Stop();
}

TEST_F(SongPlayback, SongWithoutLoopPlaysEachEntryOnceThenAsksToStop) {
    song({2, 5});
    engine.vars.LoopSong.store(0);
    ASSERT_TRUE(player.PlaySong(false, 0));
    EXPECT_TRUE(player.playing());
    EXPECT_FALSE(player.PlaySong(false, 0)); // already playing
    // The pass count is 1 during the first pass.
    EXPECT_EQ(engine.vars.SongPassCount.load(), 1);
    advance(125 * 40);
    EXPECT_EQ(rowsPlayed(), rowsOf({2, 5}));
    const auto p = played();
    EXPECT_EQ(p.front().second, 125); // first row one period after the start
    EXPECT_EQ(p.back().second, 125 * 32);
    // Each entry is reported once, as it starts: entries 0 and 1, both in pass 1.
    EXPECT_EQ(listener.reached, (std::vector<SongListener::Reached>{{0, 1}, {1, 1}}));
    EXPECT_EQ(listener.stopRequests, 1);

    // The window carries out the request.
    buffers.loaded[3] = true;
    // With buffer 3 loaded, Stop logs a stop and a rewind, sends a MIDI reset last and clears the
    // step timer id; after that the clock produces no more messages.
    player.Stop();
    EXPECT_FALSE(player.playing());
    EXPECT_EQ(engine.vars.StepTimerId.load(), 0u);
    EXPECT_TRUE(log->snapshot().back().reset);
    ASSERT_EQ(buffers.log.size(), 2u);
    EXPECT_EQ(buffers.log[0].op, RecordingSoundBuffers::Op::Stop);
    EXPECT_EQ(buffers.log[1].op, RecordingSoundBuffers::Op::Rewind);
    const auto sent = log->snapshot().size();
    advance(10000);
    EXPECT_EQ(log->snapshot().size(), sent);
}

TEST_F(SongPlayback, LoopingSongReturnsToTheLoopStartCountingPasses) {
    song({2, 5});
    // LoopSong -1 switches looping on. After the last entry, playback returns to entry 1 and
    // raises the pass count, so 64 steps give patterns 2, 5, 5, 5.
    engine.vars.LoopSong.store(-1);
    engine.vars.SongLoopStart.store(1);
    ASSERT_TRUE(player.PlaySong(false, 0));
    advance(125 * 64);
    EXPECT_EQ(rowsPlayed(), rowsOf({2, 5, 5, 5}));
    EXPECT_EQ(listener.reached,
              (std::vector<SongListener::Reached>{{0, 1}, {1, 1}, {1, 2}, {1, 3}}));
    // A looping song never asks to stop.
    EXPECT_EQ(listener.stopRequests, 0);
    player.Stop();
}

TEST_F(SongPlayback, FullSongLoopsBackAfterTheLastEntry) {
    // Fills every one of the SongEntries entries with patterns 1, 2, 3 in turn, so no 0 ends the
    // song early.
    for (int i = 0; i < SongEntries; ++i)
        engine.store.SongArrangement[i] = static_cast<std::uint8_t>(1 + i % 3);
    engine.vars.SongLoopStart.store(7);
    engine.setPatternLastStep(7); // 2/4: 8 steps an entry
    ASSERT_TRUE(player.PlaySong(false, 0));
    // 502 entries of 8 steps each: entries 0 to 499 in pass 1, then the loop start 7 and entry 8
    // in pass 2.
    advance(125 * 8 * 502);
    ASSERT_EQ(listener.reached.size(), 502u);
    EXPECT_EQ(listener.reached[499], (SongListener::Reached{499, 1}));
    EXPECT_EQ(listener.reached[500], (SongListener::Reached{7, 2}));
    EXPECT_EQ(listener.reached[501], (SongListener::Reached{8, 2}));
    player.Stop();
}

TEST_F(SongPlayback, EntryWithoutAValidPatternEndsTheSong) {
    // A damaged song list: 0 and values beyond 100 end the song; a loop start on such an
    // entry loops from the start.
    for (int bad : {0, 101, 255}) {
        log->clear();
        listener.reached.clear();
        // The bad value sits at entry 1, where the loop start also points. Playback therefore
        // plays pattern 2, meets the bad entry and starts again at entry 0, so 32 steps give
        // pattern 2 twice.
        song({2, bad, 3});
        engine.vars.LoopSong.store(-1);
        engine.vars.SongLoopStart.store(1);
        ASSERT_TRUE(player.PlaySong(false, 0));
        advance(125 * 32);
        player.Stop();
        EXPECT_EQ(rowsPlayed(), rowsOf({2, 2})) << bad;
        // Starting at the bad entry itself is refused.
        EXPECT_FALSE(player.PlaySong(false, 1)) << bad;
    }
    song({200});
    // Entry 0 is now invalid, so PlaySong refuses before any step timer is set.
    EXPECT_FALSE(player.PlaySong(false, 0));
    EXPECT_FALSE(player.playing());
    EXPECT_EQ(engine.vars.StepTimerId.load(), 0u);
}

TEST_F(SongPlayback, SingleEntryPlaysOnceAndThePollStopsItWithin100Ms) {
    song({2, 5, 3});
    engine.vars.LoopSong.store(-1);
    startPoll();
    advance(30); // the poll's phase is unrelated to the song's start
    // PlaySong(true, 1) plays entry 1 alone, pattern 5, although LoopSong is on. The poll sees it
    // end and stops playback itself, without a stop request to the listener.
    ASSERT_TRUE(player.PlaySong(true, 1));
    EXPECT_TRUE(player.pollActive());
    advance(5000);
    EXPECT_EQ(rowsPlayed(), rowsOf({5}));
    EXPECT_FALSE(player.playing());
    EXPECT_FALSE(player.pollActive());
    EXPECT_EQ(listener.stopRequests, 0);
    const auto entries = log->snapshot();
    const auto reset =
        std::find_if(entries.begin(), entries.end(), [](auto& e) { return e.reset; });
    ASSERT_NE(reset, entries.end());
    const long lastRowAt = played().back().second;
    // The reset follows the last row by no more than 100 ms, even though the poll's phase was set
    // 30 ms before the song started.
    EXPECT_GT(reset->when / NanosPerMs, lastRowAt);
    EXPECT_LE(reset->when / NanosPerMs, lastRowAt + 100);
}

TEST_F(SongPlayback, StopDuringASingleEntryDoesNotStopTheNextPlayback) {
    song({2, 5});
    engine.vars.LoopSong.store(-1);
    startPoll();
    ASSERT_TRUE(player.PlaySong(true, 0));
    advance(500);
    // Stopping a single-entry playback clears that mode, so the full playback that follows is
    // still running 2000 ms later while the poll is active.
    player.Stop();
    ASSERT_TRUE(player.PlaySong(false, 0));
    advance(2000);
    EXPECT_TRUE(player.playing());
    player.Stop();
}

TEST_F(SongPlayback, MuteFlagsAreIgnoredAndNotesAreReleasedOnTime) {
    song({1});
    engine.transport.setTempo(240); // 62.5 ms steps: the timer runs at 62 ms
    for (int t = 0; t < Tracks; ++t)
        for (MuteKind kind : {MuteKind::Kit, MuteKind::Synth, MuteKind::Wave})
            engine.mixer.setMute(kind, t, true);
    // Row 0 also gets kit note 38 at velocity 90 on track 4, a synth length of 2 steps, and a wave
    // trigger on track 2, whose buffer is marked loaded.
    MakeKitCell(engine.store.KitCells[0][4], 38, 90);
    engine.store.SynthCells[0][0].length = 2.0f;
    engine.store.WaveTriggers[0][2] = -1;
    buffers.loaded[2] = true;
    buffers.log.clear();
    log->clear();
    ASSERT_TRUE(player.PlaySong(false, 0));
    // 63 ms covers the first step at 62 ms.
    advance(62 + 1);
    const auto sent = log->snapshot();
    std::vector<std::uint32_t> words;
    for (const auto& e : sent)
        words.push_back(e.word);
    // At the first step come a program change for track 0, the synth note-on for row 0 at velocity
    // 100, and then the kit note-on with its note-off straight after.
    EXPECT_EQ(words, (std::vector<std::uint32_t>{
                         ProgramChangeWord(0, 0), std::uint32_t(SynthNoteOnWord(0, 0, 100)),
                         std::uint32_t(KitNoteOnWord(38, 90)), std::uint32_t(KitNoteOffWord(38))}));
    EXPECT_EQ(sent[0].when, 62 * NanosPerMs);
    // The third buffer operation is the wave's Play.
    ASSERT_EQ(buffers.log.size(), 3u);
    EXPECT_EQ(buffers.log[2].op, RecordingSoundBuffers::Op::Play);
    // Length 2.0 x 62.5 ms = 125 ms after the note-on.
    advance(125);
    bool released = false;
    for (const auto& e : log->snapshot())
        if (e.word == std::uint32_t(SynthNoteOffWord(0, 0))) {
            EXPECT_EQ(e.when, (62 + 125) * NanosPerMs);
            released = true;
        }
    EXPECT_TRUE(released);
    player.Stop();
}
