// The song window's recording: a tap on the sample clock's output mix, written as a WAV file
// (PCM 16-bit stereo at the clock's rate) that holds exactly what was heard, sample for sample,
// and the same samples `steploom render` writes for the same mix (both convert with
// PcmSample16).
//
// The operations follow the window's buttons: open() prepares a new recording in a private
// temporary file, start() records every buffer rendered from then on (or from the frame of a
// song's first step), stop() pauses (start() again appends), stopAfterTail() lets the sound
// die away first, finish() completes the file, save() puts it under the user's name, close()
// discards what was not saved. Failures are reported, the window words them.
//
// A recording longer than a plain WAV file holds (about 6 h 45 min at 44100 Hz) is completed as
// RF64 by finish() (see WavWriter), which then moves the sound once on the UI thread. A
// recording that reaches WavWriter::MaxDataBytes (lowered only in tests) ends there and says
// so (limitReached()); it is never passed off as the whole recording.
//
// Threads. open/start/stop/save/close run on the UI thread. The clock thread (the output's
// audio thread, or the caller of an offline render) only converts each buffer into a
// preallocated single-producer/single-consumer ring and moves atomics; it never allocates,
// locks, logs, waits or does I/O. A buffer that does not fit in the ring is dropped whole and
// counted in framesLost(); such a recording no longer holds what was heard and save() refuses
// it. The writer thread, started by open() and ended by close(), drains the ring into the file
// every WriterPeriodMs and whenever stop() asks.
#pragma once

#include "audio/SampleClock.h"
#include "audio/WavWriter.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace steploom {

class MixRecorder final : private MixTap {
public:
    // About 5.9 s of sound: the writer may fall that far behind before frames are lost.
    static constexpr std::int64_t DefaultRingFrames = 1 << 18;
    static constexpr int WriterPeriodMs = 25;

    // Longest the sound is recorded after stopAfterTail() while it has not fallen silent (the
    // tail `steploom render` adds after the last note).
    static constexpr int MaxTailMs = 2000;

    // `tempFolder` holds the temporary file (empty: the user's temporary folder,
    // QDir::tempPath()); `ringFrames` is rounded up to a power of two; `maxDataBytes` is the
    // most sound a file takes and `riffMaxDataBytes` the most before it becomes RF64 (both
    // lower only in tests).
    explicit MixRecorder(SampleClock& clock, std::string tempFolder = {},
                         std::int64_t ringFrames = DefaultRingFrames,
                         std::int64_t maxDataBytes = WavWriter::MaxDataBytes,
                         std::int64_t riffMaxDataBytes = WavWriter::RiffMaxDataBytes);
    ~MixRecorder();
    MixRecorder(const MixRecorder&) = delete;
    MixRecorder& operator=(const MixRecorder&) = delete;

    // Open new: discards any recording, creates a private temporary file (mode 0600) and starts
    // the writer thread. False when the file cannot be made or written.
    bool open();
    // Record: from the next buffer on, the mix goes into the recording. With `firstStep`, a
    // stamp a song player sets on the clock thread when its first step is due (negative until
    // then), the recording begins on that step's frame instead: the silence before the song's
    // first step is left out, as `steploom render` leaves it out. A stamp older than this call
    // is a previous playback's and is ignored. False when nothing is open, or the clock
    // already feeds another tap. True when already recording.
    bool start(const std::atomic<Nanos>* firstStep = nullptr);
    // Stop: the clock no longer touches the recorder once this returns; waits until the writer
    // has written everything captured. Nothing when not recording.
    void stop();
    // The playback has stopped: the recording goes on until the mix falls silent (a buffer
    // of silence), at most MaxTailMs, and then takes nothing more; tailDone() tells when. Call
    // stop() then (it also cuts the tail short). Nothing when not recording.
    void stopAfterTail();
    bool tailDone() const { return !recording() || tailEnded.load(std::memory_order_acquire); }
    // Completes the WAV header and closes the file (stops recording first). False when nothing
    // is open, a write failed (a full disk) or frames were lost.
    bool finish();
    // Save: finish(), then puts the file at `path`, replacing what is there (a rename on the
    // same file system, else a copy beside `path` renamed into place, so the name only ever
    // shows a complete file, with the mode a new file gets). False, leaving `path` as it was,
    // when finish() fails or the file cannot be put there. After a failure to place the file it
    // may be saved elsewhere; after a success the recording is closed.
    bool save(const std::string& path);
    // The recording reached WavWriter::MaxDataBytes and ends there (any thread).
    bool limitReached() const { return full.load(std::memory_order_acquire); }
    // Discards an unsaved recording (removes the temporary file) and ends the writer thread.
    // Idempotent.
    void close();

    bool isOpen() const { return fileOpen; }
    bool recording() const { return attached.load(std::memory_order_acquire); }
    // Frames copied into the recording / dropped because the ring was full (any thread).
    std::int64_t framesCaptured() const { return writePos.load(std::memory_order_acquire); }
    std::int64_t framesLost() const { return lost.load(std::memory_order_acquire); }
    // The temporary file of the open recording (empty when none).
    const std::string& tempPath() const { return tempFile; }

private:
    void tapped(const float* interleavedStereo, int frames) override;
    // Clock thread: converts frames into the ring (or counts them lost).
    void capture(const float* interleavedStereo, int frames);
    void writerLoop();
    // Writer thread (or UI thread once the writer has ended), with `mutex` held.
    void drainRing();
    // Waits until the writer has written every frame captured so far.
    void flush();
    void endWriter();
    bool finishFile();

    SampleClock& clock;
    const std::string folder;
    const std::int64_t capacity; // frames, a power of two
    std::unique_ptr<std::int16_t[]> ring; // interleaved stereo

    // Producer (clock thread) and consumer (writer thread) positions, in frames.
    std::atomic<std::int64_t> writePos{0};
    std::atomic<std::int64_t> readPos{0};
    std::atomic<std::int64_t> lost{0};
    std::atomic<bool> attached{false};
    std::atomic<bool> full{false};
    // Where the recording begins: a song's first-step stamp (null: at once), and stamps before
    // `startFrame` are stale. Written by start() before the tap is attached; `begun` is the
    // clock thread's once attached.
    const std::atomic<Nanos>* firstStepStamp = nullptr;
    std::int64_t startFrame = 0;
    bool begun = true;
    // The tail after the playback's stop: frames still allowed, and whether it has ended.
    std::atomic<bool> tailing{false};
    std::atomic<std::int64_t> tailFramesLeft{0};
    std::atomic<bool> tailEnded{false};

    // UI thread.
    std::string tempFile;
    bool fileOpen = false;
    bool finished = false; // the header is complete and the file closed
    bool finishedOk = false;

    // Shared by the UI and writer threads.
    std::mutex mutex;
    std::condition_variable wake;    // the writer: quit or a flush is asked
    std::condition_variable flushed; // the UI: a flush is done
    std::uint64_t flushAsked = 0;
    std::uint64_t flushDone = 0;
    bool quit = false;
    WavWriter wav;
    std::thread writer;
};

} // namespace steploom
