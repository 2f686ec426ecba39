#include "song/AudioExport.h"

#include "audio/FrameTime.h"
#include "audio/MixLimiter.h"
#include "audio/OfflineRenderer.h"
#include "engine/cTimer.h"
#include "song/ExportPart.h"
#include "song/ExportStems.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace steploom {

// A rendered chunk of one part; no frames: the part has ended.
struct AudioExport::Chunk {
    std::vector<float> samples;
    std::int64_t frames = 0;
    std::vector<std::vector<float>> stems; // the mix's synth stems, one per stem
};

// The chunks a part has rendered and the writer has not taken yet, at most Capacity (a part
// that runs ahead waits, so memory stays bounded).
class AudioExport::ChunkQueue {
public:
    static constexpr std::size_t Capacity = 32;

    // False when the export was cancelled meanwhile.
    bool push(Chunk chunk, const std::atomic<bool>& stop) {
        std::unique_lock lock(mutex);
        roomLeft.wait(lock, [&] { return chunks.size() < Capacity || stop.load(); });
        if (stop.load()) return false;
        chunks.push_back(std::move(chunk));
        ready.notify_one();
        return true;
    }
    Chunk pop() {
        std::unique_lock lock(mutex);
        ready.wait(lock, [&] { return !chunks.empty(); });
        Chunk c = std::move(chunks.front());
        chunks.pop_front();
        roomLeft.notify_one();
        return c;
    }
    // Wakes a part waiting for room (cancel).
    void wake() {
        std::lock_guard lock(mutex);
        roomLeft.notify_all();
    }
    // The end marker, whatever the room (a part that stops).
    void end() {
        std::lock_guard lock(mutex);
        chunks.push_back({});
        ready.notify_one();
    }

private:
    std::mutex mutex;
    std::condition_variable ready, roomLeft;
    std::deque<Chunk> chunks;
};

AudioExport::AudioExport(AudioExportOptions options) : options(std::move(options)) {}

AudioExport::~AudioExport() = default;

bool AudioExport::prepare(ProjectLoader& loader, std::string& error) {
    parts.clear();
    queues.clear();
    // The mix: one engine that plays every track, its synth rendering its voices on all cores
    // (unless the stems keep the cores busy).
    PartTracks all;
    all.waves.set();
    auto mix = std::make_unique<ExportPart>(options.sampleRate, all);
    if (!mix->load(loader, error)) return false;
    if (mix->ticks(options.song, options.passes) == 0) {
        error = NoSong;
        return false;
    }
    std::vector<ExportStem> stems;
    if (options.stems)
        stems = ExportStems(mix->projectEngine(), mix->sampleNames(),
                            mix->playedPatterns(options.song, options.pattern));
    parts.push_back(std::move(mix));
    // Kit and synth stems are channels of the mix's synth; a wave stem is a part that sounds
    // its wave track and no note. The channels no stem claims (odd cells of a damaged file) go
    // to the first stem, so the stems still sum to the mix.
    stemSources.clear();
    std::bitset<16> claimed;
    for (const ExportStem& stem : stems) {
        StemSource source;
        if (stem.waves.any()) {
            PartTracks waves;
            waves.notes = false;
            waves.waves = stem.waves;
            parts.push_back(std::make_unique<ExportPart>(options.sampleRate, waves));
            if (!parts.back()->load(loader, error)) return false;
            source.part = parts.size() - 1;
        } else {
            source.channels = stem.channels;
        }
        claimed |= source.channels;
        stemSources.push_back(source);
    }
    if (!stemSources.empty()) stemSources.front().channels |= ~claimed;
    fileNames = {options.output};
    stemTitles.clear();
    if (options.stems) {
        QStringList names;
        for (const ExportStem& stem : stems)
            names << options.stemsPrefix + SafeFileName(stem.name);
        const QString extension = QString::fromLatin1(AudioFileWriter::extension(options.format));
        const QDir folder(options.stemsFolder);
        for (const QString& name : UniqueNames(names)) {
            stemTitles << name;
            fileNames << folder.filePath(name + extension);
        }
    }
    return true;
}

void AudioExport::renderPart(std::size_t index) {
    ExportPart& part = *parts[index];
    ChunkQueue& queue = *queues[index];
    // The mix's synth takes the cores unless wave stems render beside it.
    const int cores =
        index != 0 || parts.size() > 1 ? 1
        : options.threads > 0
            ? options.threads
            : std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, MaxCores);
    const bool synthStems = index == 0 && !stemSources.empty();
    if (synthStems) {
        std::vector<std::bitset<16>> channels;
        for (const StemSource& s : stemSources)
            channels.push_back(s.channels);
        part.setSynthStems(std::move(channels));
    }
    if (!part.loadSoundFont(options.soundFont, cores)) fontFailed.store(true);
    std::int64_t leadIn = 0;
    const std::int64_t musicEnd = part.start(options.song, options.pattern, options.passes, leadIn);
    std::vector<float> scratch(2 * ChunkFrames);
    for (std::int64_t left = leadIn; left > 0; left -= ChunkFrames)
        part.render(scratch.data(), std::min(left, ChunkFrames));
    const auto chunk = [&](std::int64_t frames) {
        Chunk c;
        c.samples.resize(static_cast<std::size_t>(2 * frames));
        c.frames = frames;
        if (synthStems)
            part.render(c.samples.data(), c.stems, frames);
        else
            part.render(c.samples.data(), frames);
        return !stop.load() && queue.push(std::move(c), stop);
    };
    const auto until = [&](std::int64_t end) {
        while (part.position() < end)
            if (!chunk(std::min(ChunkFrames, end - part.position()))) return false;
        return true;
    };
    const std::int64_t rate = part.sampleRate();
    bool going = until(musicEnd);
    // The sequencer rests after its last step; the notes still held are released, then their
    // sound dies away. Every part takes the same decisions: they run the same sequencer.
    part.stopSequencer();
    const Nanos waitUntil = part.now() + MaxReleaseWait;
    while (going && part.hasPending() && part.now() < waitUntil)
        going = chunk(ChunkFrames);
    if (going) until(part.position() + framesIn(ReleaseTail, rate));
    queue.end();
}

bool AudioExport::run(std::string& error) {
    if (parts.empty()) {
        error = "nothing to export";
        return false;
    }
    std::vector<std::unique_ptr<AudioFileWriter>> writers;
    for (const QString& name : fileNames) {
        writers.push_back(std::make_unique<AudioFileWriter>(options.format, options.sampleRate));
        if (!writers.back()->open(QFile::encodeName(name).toStdString())) {
            error = "unable to save the file " + name.toStdString();
            return false; // the writers remove what they began
        }
    }
    {
        // The expected length, for the progress: the music and the tail (the release of the
        // last notes adds a little).
        ExportPart& p = *parts.front();
        const std::int64_t rate = options.sampleRate;
        const Nanos period =
            static_cast<Nanos>(RoundMs(p.projectEngine().vars.StepMilliseconds.load())) *
            NanosPerMs;
        expectedFrames = std::max<std::int64_t>(
            1, framesIn(p.ticks(options.song, options.passes) * period + ReleaseTail, rate));
    }
    queues.clear();
    for (std::size_t i = 0; i < parts.size(); ++i)
        queues.push_back(std::make_unique<ChunkQueue>());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < parts.size(); ++i)
        threads.emplace_back([this, i] { renderPart(i); });

    MixLimiter limiter;
    std::vector<float> mix;
    std::int64_t written = 0;
    bool ok = true, ended = false;
    while (!ended) {
        std::vector<Chunk> chunks;
        for (auto& q : queues)
            chunks.push_back(q->pop());
        const std::int64_t frames = chunks.front().frames;
        ended = frames == 0;
        for (const Chunk& c : chunks)
            if (c.frames != frames) ok = false; // cannot happen: the parts run alike
        if (ended || !ok || stop.load()) break;
        mix = chunks.front().samples;
        // In the pieces the engine would limit its mix in (the offline renderer's buffers), so
        // the mix is exactly the engine's.
        for (std::int64_t at = 0; at < frames; at += OfflineRenderer::DefaultBufferFrames)
            limiter.process(mix.data() + 2 * at,
                            static_cast<int>(std::min<std::int64_t>(
                                OfflineRenderer::DefaultBufferFrames, frames - at)));
        ok = writers.front()->write(mix.data(), frames) && ok;
        for (std::size_t s = 0; s < stemSources.size(); ++s) {
            std::vector<float>& stem = chunks.front().stems[s];
            if (const std::size_t p = stemSources[s].part; p != 0)
                for (std::size_t k = 0; k < stem.size(); ++k)
                    stem[k] += chunks[p].samples[k];
            ok = writers[s + 1]->write(stem.data(), frames) && ok;
        }
        written += frames;
        done.store(std::min(0.999, static_cast<double>(written) / expectedFrames));
        if (!ok) break;
    }
    // A cancel may reach the parts at different chunks: whatever came out after it, nothing is
    // kept.
    const bool cancelledHere = stop.load();
    if (!ended || cancelledHere) {
        // Stops the parts: they end at their next chunk.
        stop.store(true);
        for (auto& q : queues)
            q->wake();
    }
    for (std::thread& t : threads)
        t.join();
    fontLoaded = !options.soundFont.empty() && !fontFailed.load();
    if (cancelledHere) {
        error = "the export was cancelled";
        return false; // the writers remove what they began
    }
    if (!ok || !ended) {
        error = "unable to save the file " + options.output.toStdString();
        return false;
    }
    for (std::size_t s = 0; s < writers.size(); ++s) {
        if (!writers[s]->finish()) {
            for (auto& w : writers)
                w->discard();
            // Files already put in place stay: they are complete.
            error = "unable to save the file " + fileNames[static_cast<int>(s)].toStdString();
            return false;
        }
    }
    done.store(1.0);
    return true;
}

} // namespace steploom
