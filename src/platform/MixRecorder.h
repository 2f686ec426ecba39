// The song window's recording: a tap on the sample clock's output mix, written as a WAV file
// (PCM 16-bit stereo 44100 Hz) that holds exactly what was heard, sample for sample, and the
// same samples `steploom render` writes for the same mix (both convert with PcmSample16).
//
// The operations follow the window's buttons: open() prepares a new recording in a private
// temporary file, start() records every buffer rendered from then on, stop() pauses (start()
// again appends), save() finishes the file and puts it under the user's name, close() discards
// what was not saved. Failures are reported, the window words them.
//
// Threads. open/start/stop/save/close run on the UI thread. The clock thread (the output's
// audio thread, or the caller of an offline render) only converts each buffer into a
// preallocated single-producer/single-consumer ring and moves atomics; it never allocates,
// locks, logs, waits or does I/O. A buffer that does not fit in the ring is dropped whole and
// counted in framesLost(); such a recording no longer holds what was heard and save() refuses
// it. The writer thread, started by open() and ended by close(), drains the ring into the file
// every WriterPeriodMs and whenever stop() asks.
#pragma once

#include "platform/SampleClock.h"
#include "platform/WavWriter.h"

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

    // `tempFolder` holds the temporary file (empty: the user's temporary folder,
    // QDir::tempPath()); `ringFrames` is rounded up to a power of two.
    explicit MixRecorder(SampleClock& clock, std::string tempFolder = {},
                         std::int64_t ringFrames = DefaultRingFrames);
    ~MixRecorder();
    MixRecorder(const MixRecorder&) = delete;
    MixRecorder& operator=(const MixRecorder&) = delete;

    // Open new: discards any recording, creates a private temporary file (mode 0600) and starts
    // the writer thread. False when the file cannot be made or written.
    bool open();
    // Record: from the next buffer on, the mix goes into the recording. False when nothing is
    // open, or the clock already feeds another tap. True when already recording.
    bool start();
    // Stop: the clock no longer touches the recorder once this returns; waits until the writer
    // has written everything captured. Nothing when not recording.
    void stop();
    // Save: stops recording, completes the WAV header and puts the file at `path`, replacing
    // what is there (a rename on the same file system, else a copy beside `path` renamed into
    // place, so the name only ever shows a complete file). False, leaving `path` as it was, when
    // nothing is open, a write failed (a full disk), frames were lost, or the file cannot be
    // put there. After a failure to place the file it may be saved elsewhere; after a success
    // the recording is closed.
    bool save(const std::string& path);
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
