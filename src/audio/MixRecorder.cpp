/*
 * Records the output mix into a temporary WAV file through a single-producer, single-consumer
 * ring. The clock thread's tapped() converts each buffer to 16-bit samples and appends it. The
 * writer thread drains the ring into the WavWriter every period, or when a flush is asked. open()
 * must come before start(). stop() detaches the tap, then flushes. finish() ends the writer so the
 * rest of the ring is written before the header is completed. Ring positions only grow and are
 * masked into the power-of-two buffer.
 */
#include "audio/MixRecorder.h"

#include "audio/FrameTime.h"
#include "system/ReplaceFile.h"
#include "system/ThreadRole.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace steploom {

namespace {

std::int64_t powerOfTwoAtLeast(std::int64_t n) {
    // Rounding up lets a position find its slot by masking. 200000 becomes 262144, and 1 stays 1.
    std::int64_t p = 1;
    while (p < n)
        p *= 2;
    return p;
}

} // namespace

MixRecorder::MixRecorder(SampleClock& clock, std::string tempFolder, std::int64_t ringFrames,
                         std::int64_t maxDataBytes, std::int64_t riffMaxDataBytes)
    : clock(clock), folder(std::move(tempFolder)),
      capacity(powerOfTwoAtLeast(std::max<std::int64_t>(ringFrames, 1))),
      wav(WavWriter::SampleRate, maxDataBytes, riffMaxDataBytes) {}

MixRecorder::~MixRecorder() { close(); }

bool MixRecorder::open() {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    close();
    // The ring is allocated on the first open() only and reused, since its capacity never changes.
    if (!ring)
        ring = std::make_unique<std::int16_t[]>(static_cast<std::size_t>(2 * capacity));
    // Resetting the positions is sound here because close() above has detached the tap and ended
    // the writer.
    writePos.store(0, std::memory_order_relaxed);
    readPos.store(0, std::memory_order_relaxed);
    lost.store(0, std::memory_order_relaxed);
    full.store(false, std::memory_order_relaxed);
    finished = false;
    finishedOk = false;

    const std::string dir =
        folder.empty() ? QFile::encodeName(QDir::tempPath()).toStdString() : folder;
    if (dir.empty()) // Qt answers "" for a TMPDIR that does not exist
        return false;
    std::string name = dir + "/steploom-recording-XXXXXX.wav";
    // mkostemps fills in the XXXXXX and keeps the 4-character ".wav" suffix.
    const int fd = ::mkostemps(name.data(), 4, O_CLOEXEC); // mode 0600
    if (fd < 0)
        return false;
    std::FILE* stream = ::fdopen(fd, "wb");
    if (stream == nullptr) {
        ::close(fd);
        // The file already exists, so it is removed along with closing the descriptor.
        std::remove(name.c_str());
        return false;
    }
    wav.setSampleRate(clock.sampleRate());
    if (!wav.adopt(stream)) { // closes the stream
        std::remove(name.c_str());
        return false;
    }
    tempFile = name;
    fileOpen = true;
    quit = false;
    writer = std::thread(&MixRecorder::writerLoop, this);
    return true;
}

bool MixRecorder::start(const std::atomic<Nanos>* firstStep) {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    if (!fileOpen || finished) return false;
    if (recording()) return true;
    firstStepStamp = firstStep;
    // Stamps set before this frame are a previous playback's; tapped() skips them.
    startFrame = clock.position();
    begun = firstStep == nullptr;
    tailing.store(false, std::memory_order_relaxed);
    tailEnded.store(false, std::memory_order_relaxed);
    // The start fields are written before the tap is attached, so the clock thread sees them from
    // its first call.
    if (!clock.attachTap(this)) return false;
    attached.store(true, std::memory_order_release);
    return true;
}

void MixRecorder::stop() {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    if (!recording()) return;
    // The tap is detached before flushing, so the flush covers everything that will ever be
    // captured.
    clock.detachTap();
    attached.store(false, std::memory_order_release);
    flush();
}

void MixRecorder::stopAfterTail() {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    if (!recording()) return;
    // At 44100 Hz this is 44100 × 2000 / 1000 = 88200 frames.
    const auto maxFrames = static_cast<std::int64_t>(clock.sampleRate()) * MaxTailMs / 1000;
    tailFramesLeft.store(maxFrames, std::memory_order_relaxed);
    tailing.store(true, std::memory_order_release);
}

bool MixRecorder::finish() {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    if (!fileOpen) return false;
    stop();
    // Lost frames fail the recording even when every write succeeded.
    return finishFile() && framesLost() == 0;
}

bool MixRecorder::save(const std::string& path) {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    if (!finish() || !MoveFileIntoPlace(tempFile, path)) return false;
    // Clearing the name keeps close() from removing the saved file.
    tempFile.clear();
    fileOpen = false;
    return true;
}

void MixRecorder::close() {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    if (recording()) {
        clock.detachTap();
        attached.store(false, std::memory_order_release);
    }
    endWriter();
    if (!finished)
        wav.discard(); // the file is removed below: no header to complete
    finished = true;
    if (!tempFile.empty())
        std::remove(tempFile.c_str());
    tempFile.clear();
    fileOpen = false;
}

bool MixRecorder::finishFile() {
    if (!finished) {
        endWriter(); // writes what is left in the ring
        // The result is kept, so a later finish() or save() reports the same outcome without
        // finishing twice.
        finishedOk = wav.finish();
        finished = true;
    }
    return finishedOk;
}

void MixRecorder::tapped(const float* mix, int frames) {
    assert(SampleClock::insideProcess());
    if (!begun) {
        // Waiting for the song's first step: its frame, once the player has stamped it.
        const Nanos stamp = firstStepStamp->load(std::memory_order_acquire);
        if (stamp < 0) return;
        const std::int64_t rate = clock.sampleRate();
        // Nanoseconds become frames, rounded to nearest. Whole seconds and the remainder are split
        // so stamp × rate cannot overflow. A stamp of 1.5 s at 44100 Hz gives 44100 + 22050 =
        // 66150.
        const std::int64_t first =
            stamp / NanosPerSecond * rate +
            (stamp % NanosPerSecond * rate + NanosPerSecond / 2) / NanosPerSecond;
        if (first < startFrame) return; // a stamp of an earlier playback
        const std::int64_t skip = first - clock.position();
        // A step at or past this buffer's end waits for a later buffer. A negative skip starts
        // recording with the whole buffer.
        if (skip >= frames) return;
        begun = true;
        if (skip > 0) {
            mix += 2 * skip;
            frames -= static_cast<int>(skip);
        }
    }
    if (tailing.load(std::memory_order_acquire)) {
        if (tailEnded.load(std::memory_order_relaxed)) return;
        const std::int64_t left = tailFramesLeft.load(std::memory_order_relaxed);
        bool silent = true;
        // Silence is judged after 16-bit conversion: a buffer that would write only zero samples
        // ends the tail.
        for (int i = 0; i < 2 * frames && silent; ++i)
            silent = PcmSample16(mix[i]) == 0;
        if (silent || left <= 0) {
            tailEnded.store(true, std::memory_order_release);
            return;
        }
        // The last buffer of the tail is cut to the frames still allowed.
        frames = static_cast<int>(std::min<std::int64_t>(frames, left));
        tailFramesLeft.store(left - frames, std::memory_order_relaxed);
    }
    capture(mix, frames);
}

void MixRecorder::capture(const float* mix, int frames) {
    const std::int64_t w = writePos.load(std::memory_order_relaxed);
    const std::int64_t r = readPos.load(std::memory_order_acquire);
    // w - r frames are still unread. A buffer that does not fit is dropped whole, so the file
    // never holds part of a buffer.
    if (frames > capacity - (w - r)) {
        lost.fetch_add(frames, std::memory_order_relaxed);
        return;
    }
    const std::int64_t mask = capacity - 1;
    for (int i = 0; i < frames; ++i) {
        std::int16_t* at = ring.get() + 2 * ((w + i) & mask);
        at[0] = PcmSample16(mix[2 * i]);
        at[1] = PcmSample16(mix[2 * i + 1]);
    }
    // The release makes the samples visible before the position that covers them; drainRing()
    // acquires writePos.
    writePos.store(w + frames, std::memory_order_release);
}

void MixRecorder::drainRing() {
    const std::int64_t w = writePos.load(std::memory_order_acquire);
    std::int64_t r = readPos.load(std::memory_order_relaxed);
    while (r < w) {
        const std::int64_t at = r & (capacity - 1);
        // n stops at the ring's end so each write is contiguous; a span that wraps takes two
        // rounds.
        const std::int64_t n = std::min(w - r, capacity - at);
        // A failed write stays failed in the writer (save() reports it); the ring is emptied
        // all the same, so the clock thread never waits on a broken disk.
        if (!wav.writePcm(ring.get() + 2 * at, n) && wav.full())
            full.store(true, std::memory_order_release);
        r += n;
        // readPos is published after each write, so the producer gets the space back as soon as
        // possible.
        readPos.store(r, std::memory_order_release);
    }
}

void MixRecorder::writerLoop() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        wake.wait_for(lock, std::chrono::milliseconds(WriterPeriodMs),
                      [this] { return quit || flushAsked != flushDone; });
        // The ticket is read before draining, so flushDone acknowledges only requests made before
        // this drain began.
        const std::uint64_t asked = flushAsked;
        drainRing();
        flushDone = asked;
        flushed.notify_all();
        // quit is tested after the drain, so the writer's last pass still writes whatever the ring
        // holds.
        if (quit)
            return;
    }
}

void MixRecorder::flush() {
    if (!writer.joinable())
        return;
    std::unique_lock<std::mutex> lock(mutex);
    // Each flush waits for its own ticket, which a drain started after the request will
    // acknowledge.
    const std::uint64_t ticket = ++flushAsked;
    wake.notify_one();
    flushed.wait(lock, [this, ticket] { return flushDone >= ticket; });
}

void MixRecorder::endWriter() {
    if (!writer.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // quit is set under the mutex so the writer's wait predicate cannot miss it.
        quit = true;
    }
    wake.notify_one();
    writer.join();
}

} // namespace steploom
