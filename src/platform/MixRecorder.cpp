/*
 * The mix recording is a lock-free ring between the clock thread, which fills it in tapped(), and
 * a writer thread, which empties it in drainRing(). UI-thread calls manage the file and the tap.
 * open() resets the ring and makes the temporary file, start() and stop() attach and detach the
 * tap, and flush() waits on tickets until the writer has drained. finishFile() ends the writer and
 * completes the WAV, then save() renames the file, or copies it across file systems.
 */
#include "platform/MixRecorder.h"

#include "platform/ThreadRole.h"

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

// Rounds up so that ring positions can wrap with a mask; e.g. 300000 gives 524288, and 1 gives 1.
std::int64_t powerOfTwoAtLeast(std::int64_t n) {
    std::int64_t p = 1;
    while (p < n)
        p *= 2;
    return p;
}

// Writes all of `size` bytes to `fd`; false on any error (a full disk included).
bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        // A write interrupted by a signal before any byte went out is retried; 0 or an error
        // counts as failure.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Copies `from` to a new file beside `to` and renames it to `to` once it is complete and on
// disk; on failure nothing is left beside `to`.
bool copyIntoPlace(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    // mkstemp puts the partial file in the same folder as `to`, so the final rename stays on one
    // file system and replaces `to` in one step.
    std::string partial = to + ".XXXXXX";
    const int out = ::mkstemp(partial.data());
    if (out < 0) {
        ::close(in);
        return false;
    }
    std::vector<char> buffer(1 << 16);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        if (!writeAll(out, buffer.data(), static_cast<std::size_t>(n))) {
            ok = false;
            break;
        }
    }
    ::close(in);
    // fsync and close always run even after an earlier failure, so no descriptor leaks, and the
    // rename happens only when the data is on disk.
    ok = ::fsync(out) == 0 && ok;
    ok = ::close(out) == 0 && ok;
    ok = ok && std::rename(partial.c_str(), to.c_str()) == 0;
    if (!ok)
        std::remove(partial.c_str());
    return ok;
}

} // namespace

MixRecorder::MixRecorder(SampleClock& clock, std::string tempFolder, std::int64_t ringFrames)
    : clock(clock), folder(std::move(tempFolder)),
      capacity(powerOfTwoAtLeast(std::max<std::int64_t>(ringFrames, 1))) {}

MixRecorder::~MixRecorder() { close(); }

bool MixRecorder::open() {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    close();
    // The ring is allocated once and reused by later recordings; capacity never changes.
    if (!ring)
        ring = std::make_unique<std::int16_t[]>(static_cast<std::size_t>(2 * capacity));
    // It is safe to reset the positions here because close() has detached the tap and ended the
    // writer.
    writePos.store(0, std::memory_order_relaxed);
    readPos.store(0, std::memory_order_relaxed);
    lost.store(0, std::memory_order_relaxed);
    finished = false;
    finishedOk = false;

    const std::string dir =
        folder.empty() ? QFile::encodeName(QDir::tempPath()).toStdString() : folder;
    if (dir.empty()) // Qt answers "" for a TMPDIR that does not exist
        return false;
    std::string name = dir + "/steploom-recording-XXXXXX.wav";
    // A suffix length of 4 keeps ".wav" at the end while the six X are replaced.
    const int fd = ::mkostemps(name.data(), 4, O_CLOEXEC); // mode 0600
    if (fd < 0)
        return false;
    std::FILE* stream = ::fdopen(fd, "wb");
    if (stream == nullptr) {
        ::close(fd);
        std::remove(name.c_str());
        return false;
    }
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

bool MixRecorder::start() {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    if (!fileOpen || finished)
        return false;
    if (recording())
        return true;
    // attachTap fails when the clock already feeds another tap.
    if (!clock.attachTap(this))
        return false;
    attached.store(true, std::memory_order_release);
    return true;
}

void MixRecorder::stop() {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    if (!recording())
        return;
    // The tap is detached before the flush, so no frame arrives after the flush has drained the
    // ring.
    clock.detachTap();
    attached.store(false, std::memory_order_release);
    flush();
}

bool MixRecorder::save(const std::string& path) {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    if (!fileOpen)
        return false;
    stop();
    // finishFile ends the writer and completes the header only once; a later save after a failed
    // rename retries just the placing.
    if (!finishFile() || framesLost() != 0)
        return false;
    if (std::rename(tempFile.c_str(), path.c_str()) != 0) {
        // EXDEV means the temporary folder is on another file system, so the file is copied into
        // place and the temporary file is removed.
        if (errno != EXDEV || !copyIntoPlace(tempFile, path))
            return false;
        std::remove(tempFile.c_str());
    }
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
        wav.finish();
    finished = true;
    if (!tempFile.empty())
        std::remove(tempFile.c_str());
    tempFile.clear();
    fileOpen = false;
}

bool MixRecorder::finishFile() {
    if (!finished) {
        endWriter(); // writes what is left in the ring
        finishedOk = wav.finish();
        finished = true;
    }
    return finishedOk;
}

void MixRecorder::tapped(const float* mix, int frames) {
    assert(SampleClock::insideProcess());
    const std::int64_t w = writePos.load(std::memory_order_relaxed);
    const std::int64_t r = readPos.load(std::memory_order_acquire);
    // Free space is capacity minus (w - r); e.g. capacity 8, w 10 and r 4 leave 2 free, so a
    // 3-frame buffer is dropped whole and counted.
    if (frames > capacity - (w - r)) {
        lost.fetch_add(frames, std::memory_order_relaxed);
        return;
    }
    // Positions only grow; the mask wraps them into the ring because capacity is a power of two.
    const std::int64_t mask = capacity - 1;
    for (int i = 0; i < frames; ++i) {
        std::int16_t* at = ring.get() + 2 * ((w + i) & mask);
        at[0] = PcmSample16(mix[2 * i]);
        at[1] = PcmSample16(mix[2 * i + 1]);
    }
    // The release store publishes the samples before the writer reads w with acquire.
    writePos.store(w + frames, std::memory_order_release);
}

void MixRecorder::drainRing() {
    const std::int64_t w = writePos.load(std::memory_order_acquire);
    std::int64_t r = readPos.load(std::memory_order_relaxed);
    while (r < w) {
        const std::int64_t at = r & (capacity - 1);
        // Each pass copies up to the end of the array, then wraps; e.g. capacity 8, r 6, w 11
        // writes 2 frames at 6, then 3 at 0.
        const std::int64_t n = std::min(w - r, capacity - at);
        // A failed write stays failed in the writer (save() reports it); the ring is emptied
        // all the same, so the clock thread never waits on a broken disk.
        wav.writePcm(ring.get() + 2 * at, n);
        r += n;
        readPos.store(r, std::memory_order_release);
    }
}

void MixRecorder::writerLoop() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        wake.wait_for(lock, std::chrono::milliseconds(WriterPeriodMs),
                      [this] { return quit || flushAsked != flushDone; });
        // The mutex is held while draining, so every flush ticket taken before this point is
        // covered by the drain.
        const std::uint64_t asked = flushAsked;
        drainRing();
        flushDone = asked;
        flushed.notify_all();
        // On quit the ring is drained once more before leaving, so endWriter leaves no frames
        // behind.
        if (quit)
            return;
    }
}

void MixRecorder::flush() {
    if (!writer.joinable())
        return;
    std::unique_lock<std::mutex> lock(mutex);
    // Each flush takes a new ticket and waits until a drain that began after it has finished.
    const std::uint64_t ticket = ++flushAsked;
    wake.notify_one();
    flushed.wait(lock, [this, ticket] { return flushDone >= ticket; });
}

void MixRecorder::endWriter() {
    if (!writer.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // quit is set under the mutex so that the writer's wait cannot miss it between its check
        // and its sleep.
        quit = true;
    }
    wake.notify_one();
    writer.join();
}

} // namespace steploom
