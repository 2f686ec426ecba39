#include "audio/Mixer.h"

#include "system/BoundedMpscQueue.h"
#include "system/MidiWord.h"
#include "audio/FluidSynthInstance.h"
#include "audio/FrameTime.h"
#include "audio/MixLimiter.h"
#include "audio/SampleVoice.h"
#include "system/ThreadRole.h"
#include "audio/TimedEventHeap.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <iterator>
#include <mutex>
#include <thread>

namespace steploom {

namespace {

constexpr auto Relaxed = std::memory_order_relaxed;

// Stands in a slot's pending pointer for "release the buffer".
SampleData releasedMarker;

// Stands in a music channel's pending pointer for "stop the channel".
struct NoMusic final : MusicVoice {
    void prepare(int) override {}
    void mix(float*, int, int) override {}
    bool finished() const override { return true; }
} stoppedMarker;

} // namespace

struct Mixer::Impl {
    MixLimiter limiter; // audio thread: the end of the mix
    std::atomic<bool> limited{true};
    // Producers -> audio thread.
    BoundedMpscQueue<TimedEvent> incoming{EventCapacity};
    std::atomic<std::uint64_t> dropped{0};

    // Audio thread: events waiting for their frame.
    TimedEventHeap<EventCapacity> synthEvents;
    TimedEventHeap<EventCapacity> voiceEvents;
    TimedEventHeap<EventCapacity> waitingWords; // spare heap for dropDueNoteOns
    std::uint64_t nextOrder = 0;

    // The synth: built on the UI thread, handed over through pendingSynth, handed back through
    // retiredSynths.
    std::atomic<FluidSynthInstance*> pendingSynth{nullptr};
    FluidSynthInstance* synth = nullptr;
    BoundedMpscQueue<FluidSynthInstance*> retiredSynths{16};
    std::atomic<bool> synthLoaded{false};
    // A SoundFont is being read on the loader thread: until it is ready, note-ons for the synth
    // are dropped (a key pressed then must not sound later) and other words wait for it.
    std::atomic<bool> synthLoading{false};
    std::thread loader;
    // The loader and setSampleRate (never the audio thread): the rate the next synth is built
    // at and the SoundFont it reads, so a rate set while a load runs rebuilds at that rate.
    std::mutex loadMutex;
    std::string fontPath;
    int loadDelayMs = 0;
    // The synth's output rendered ahead: up to SpanBlocks blocks that no event falls between.
    std::array<float, SpanFrames> blockLeft{};
    std::array<float, SpanFrames> blockRight{};
    int blockFill = 0; // frames in the current span
    int blockPos = 0;  // frames of the current span already used
    bool spanSplit = false; // the current span came from a synth with channel outputs
    SynthChannelTap* channelTap = nullptr;

    // The wave slots. The UI thread owns pendingSample until the audio thread takes it; the
    // audio thread owns the voices' samples until it hands them back through retiredSamples.
    // At most one pending pointer per slot plus one load between two collections can be
    // retired, so the return queue never fills while the UI thread collects on every load.
    std::array<std::atomic<SampleData*>, Slots> pendingSample{};
    std::array<SampleVoice, Slots> voices{};
    BoundedMpscQueue<const SampleData*> retiredSamples{64};
    std::array<std::atomic<bool>, Slots> loaded{};
    std::array<std::atomic<int>, Slots> volume{};
    std::array<std::atomic<int>, Slots> frequency{};
    std::array<int, Slots> gainVolume{};
    std::array<float, Slots> gain{};
    std::array<double, Slots> step{};

    // Music voices, handed over like the samples; at most one pending pointer per channel and
    // one retired voice per handover, collected on every setMusic().
    std::array<std::atomic<MusicVoice*>, MusicChannels> pendingMusic{};
    std::array<MusicVoice*, MusicChannels> music{};
    std::array<std::atomic<bool>, MusicChannels> musicActive{};
    BoundedMpscQueue<MusicVoice*> retiredMusic{64};
    std::atomic<int> musicVolume{0};

    std::atomic<int> rate{SampleRate};
    int renderRate = SampleRate; // the audio thread's copy, read at the start of each buffer

    // Frames rendered so far: the sample clock's position.
    std::atomic<std::int64_t> rendered{0};

    Impl() {
        for (int s = 0; s < Slots; ++s) {
            gain[s] = 1.0f;
            step[s] = 1.0;
        }
    }

    void post(const TimedEvent& e) {
        if (!incoming.push(e))
            dropped.fetch_add(1, Relaxed);
    }

    void adoptPending() {
        if (FluidSynthInstance* next = pendingSynth.exchange(nullptr, std::memory_order_acq_rel)) {
            // A full return queue cannot happen (the UI collects before every load); if it
            // did, the old synth would be leaked rather than freed here.
            if (synth != nullptr)
                retiredSynths.push(synth);
            synth = next;
        }
        for (int s = 0; s < Slots; ++s) {
            SampleData* next = pendingSample[s].exchange(nullptr, std::memory_order_acq_rel);
            if (next == nullptr)
                continue;
            const SampleData* old = voices[s].swap(next == &releasedMarker ? nullptr : next);
            if (old != nullptr)
                retiredSamples.push(old);
        }
        for (int c = 0; c < MusicChannels; ++c) {
            MusicVoice* next = pendingMusic[c].exchange(nullptr, std::memory_order_acq_rel);
            if (next == nullptr)
                continue;
            if (music[c] != nullptr)
                retiredMusic.push(music[c]);
            music[c] = next == &stoppedMarker ? nullptr : next;
            musicActive[c].store(music[c] != nullptr, std::memory_order_release);
        }
    }

    void mixMusic(float* out, int frames) {
        const int volume = musicVolume.load(Relaxed);
        for (int c = 0; c < MusicChannels; ++c) {
            MusicVoice* v = music[c];
            if (v == nullptr || v->finished())
                continue;
            v->mix(out, frames, volume);
            if (v->finished())
                musicActive[c].store(false, std::memory_order_release);
        }
    }

    void drain() {
        TimedEvent e;
        while (!synthEvents.full() && !voiceEvents.full() && incoming.pop(e)) {
            e.order = nextOrder++;
            if (e.forSynth())
                synthEvents.push(e);
            else
                voiceEvents.push(e);
        }
    }

    void updateVoiceSettings() {
        for (int s = 0; s < Slots; ++s) {
            const int v = volume[s].load(Relaxed);
            if (v != gainVolume[s]) {
                gainVolume[s] = v;
                gain[s] = GainOfHundredthsDb(v);
            }
            step[s] = static_cast<double>(frequency[s].load(Relaxed)) / renderRate;
        }
    }

    // Audio thread: takes a synth the loader has finished; true when the synth can sound (or
    // when no SoundFont is being read, so there is nothing to wait for).
    bool takeReadySynth() {
        if (synth != nullptr)
            return true;
        // The loader publishes the synth before it clears synthLoading, so a load seen
        // finished has its synth ready to take here.
        const bool loading = synthLoading.load(std::memory_order_acquire);
        if (FluidSynthInstance* next = pendingSynth.exchange(nullptr, std::memory_order_acq_rel))
            synth = next;
        return synth != nullptr || !loading;
    }

    // Renders the synth blocks from output frame blockStart on, at least one and at most as
    // many as `framesWanted` needs (and SpanBlocks), each after applying every synth event whose
    // frame is nearer to its start than to the next block's: a span of blocks with no event
    // between them is rendered in one call, which FluidSynth renders exactly as block by block
    // (it applies words only at block starts) but with less overhead per block, and far less
    // when its voices render on several cores.
    void renderSynthSpan(std::int64_t blockStart, int framesWanted) {
        const auto dueBefore = [&](int block) {
            return !synthEvents.empty() &&
                   frameAt(synthEvents.top().when, renderRate) <
                       blockStart + block * BlockFrames + BlockFrames / 2;
        };
        blockPos = 0;
        spanSplit = false;
        if (!takeReadySynth()) {
            // A note struck before the SoundFont is ready is dropped rather than sounded late;
            // programs, controllers and resets wait for the synth in their order.
            dropDueNoteOns(blockStart + BlockFrames / 2);
            blockFill = BlockFrames;
            std::fill_n(blockLeft.begin(), BlockFrames, 0.0f);
            std::fill_n(blockRight.begin(), BlockFrames, 0.0f);
            return;
        }
        while (dueBefore(0)) {
            const TimedEvent& e = synthEvents.top();
            if (synth != nullptr) {
                if (e.kind == TimedEvent::Kind::SynthReset)
                    synth->reset();
                else
                    synth->apply(e.value);
            }
            synthEvents.pop();
        }
        const int wanted =
            std::clamp((framesWanted + BlockFrames - 1) / BlockFrames, 1, SpanBlocks);
        int blocks = 1;
        while (blocks < wanted && !dueBefore(blocks))
            ++blocks;
        blockFill = blocks * BlockFrames;
        if (synth != nullptr) {
            synth->renderInto(blockLeft.data(), blockRight.data(), blockFill);
            spanSplit = synth->hasChannelOutputs();
        } else {
            std::fill_n(blockLeft.begin(), blockFill, 0.0f);
            std::fill_n(blockRight.begin(), blockFill, 0.0f);
        }
    }

    // Hands the tap the synth's channels for the next n frames of the current span.
    void tapChannels(int n) {
        static_assert(SpanFrames <= FluidSynthInstance::ChannelFrames);
        if (!spanSplit) {
            channelTap->synthChannels(nullptr, n);
            return;
        }
        std::array<const float*, 2 * FluidSynthInstance::Channels> channels{};
        for (int c = 0; c < FluidSynthInstance::Channels; ++c) {
            channels[2 * c] = synth->channelLeft(c) + blockPos;
            channels[2 * c + 1] = synth->channelRight(c) + blockPos;
        }
        channelTap->synthChannels(channels.data(), n);
    }

    // Removes the due note-ons from the synth queue, keeping every other word in its order.
    // Audio thread, while no synth can sound; uses the spare heap, so nothing is allocated.
    void dropDueNoteOns(std::int64_t limit) {
        while (!synthEvents.empty() && frameAt(synthEvents.top().when, renderRate) < limit) {
            const TimedEvent e = synthEvents.top();
            synthEvents.pop();
            const bool noteOn =
                e.kind == TimedEvent::Kind::SynthWord && MidiWord::isNoteOn(e.value);
            if (!noteOn)
                waitingWords.push(e);
        }
        while (!waitingWords.empty()) {
            synthEvents.push(waitingWords.top());
            waitingWords.pop();
        }
    }

    void applyVoiceEvent(const TimedEvent& e) {
        SampleVoice& v = voices[e.value];
        switch (e.kind) {
        case TimedEvent::Kind::VoiceStop:
            v.stop();
            break;
        case TimedEvent::Kind::VoiceRewind:
            v.rewind();
            break;
        case TimedEvent::Kind::VoicePlay:
            v.play();
            break;
        default:
            break;
        }
    }

    // Adds the voices to `frames` output frames starting at output frame `start`, applying
    // each voice command on its frame.
    void mixVoices(float* out, int frames, std::int64_t start) {
        int at = 0;
        while (at < frames) {
            int until = frames;
            while (!voiceEvents.empty()) {
                const std::int64_t f = frameAt(voiceEvents.top().when, renderRate) - start;
                if (f > at) {
                    if (f < until)
                        until = static_cast<int>(f);
                    break;
                }
                applyVoiceEvent(voiceEvents.top());
                voiceEvents.pop();
            }
            for (int s = 0; s < Slots; ++s)
                voices[s].mix(out + 2 * at, until - at, gain[s], step[s]);
            at = until;
        }
    }

    void collectReleased() {
        const SampleData* sample;
        while (retiredSamples.pop(sample))
            delete sample;
        FluidSynthInstance* old;
        while (retiredSynths.pop(old))
            delete old;
        MusicVoice* voice;
        while (retiredMusic.pop(voice))
            delete voice;
    }

    ~Impl() {
        collectReleased();
        delete synth;
        delete pendingSynth.load();
        for (int s = 0; s < Slots; ++s) {
            delete voices[s].swap(nullptr);
            SampleData* p = pendingSample[s].load();
            if (p != &releasedMarker)
                delete p;
        }
        for (int c = 0; c < MusicChannels; ++c) {
            delete music[c];
            MusicVoice* p = pendingMusic[c].load();
            if (p != &stoppedMarker)
                delete p;
        }
    }
};

Mixer::Mixer() : impl(std::make_unique<Impl>()) {}

Mixer::~Mixer() {
    if (impl->loader.joinable()) impl->loader.join();
}

void Mixer::loadSoundFontInBackground(const std::string& path) {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    waitForSoundFont();
    collectReleased();
    {
        std::lock_guard lock(impl->loadMutex);
        impl->fontPath = path;
    }
    startLoader(path);
}

void Mixer::startLoader(const std::string& path,
                              std::unique_ptr<FluidSynthInstance> previous) {
    impl->synthLoading.store(true, std::memory_order_release);
    impl->loader = std::thread([impl = impl.get(), path, delay = impl->loadDelayMs,
                                previous = std::shared_ptr<FluidSynthInstance>(
                                    std::move(previous))]() mutable {
        if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        // The output may set its rate while the SoundFont is read: the synth is then built
        // again at that rate. The stale one lives until then, so FluidSynth's sample cache
        // hands the new one the samples already read (a fifth of the first load's time).
        std::shared_ptr<FluidSynthInstance> stale = std::move(previous);
        for (;;) {
            const int rate = impl->rate.load(std::memory_order_acquire);
            std::unique_ptr<FluidSynthInstance> next = FluidSynthInstance::create(path, rate);
            stale.reset();
            std::lock_guard lock(impl->loadMutex);
            if (next && rate != impl->rate.load(std::memory_order_acquire)) {
                stale = std::move(next);
                continue;
            }
            if (next) {
                delete impl->pendingSynth.exchange(next.release(), std::memory_order_acq_rel);
                impl->synthLoaded.store(true, std::memory_order_release);
            }
            break;
        }
        impl->synthLoading.store(false, std::memory_order_release);
    });
}

void Mixer::delayBackgroundLoad(int milliseconds) {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    impl->loadDelayMs = std::max(0, milliseconds);
}

bool Mixer::waitForSoundFont() {
    if (impl->loader.joinable()) impl->loader.join();
    return impl->synthLoaded.load(std::memory_order_acquire);
}

bool Mixer::loadSoundFont(const std::string& path) {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    waitForSoundFont();
    collectReleased();
    std::unique_ptr<FluidSynthInstance> next = FluidSynthInstance::create(path, sampleRate());
    if (!next)
        return false;
    {
        std::lock_guard lock(impl->loadMutex);
        impl->fontPath = path;
    }
    // An instance the audio thread never took is still ours to free.
    delete impl->pendingSynth.exchange(next.release(), std::memory_order_acq_rel);
    impl->synthLoaded.store(true, std::memory_order_release);
    return true;
}

int Mixer::sampleRate() const { return impl->rate.load(std::memory_order_acquire); }

bool Mixer::setSampleRate(int rate) {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    if (std::find(std::begin(SupportedRates), std::end(SupportedRates), rate) ==
            std::end(SupportedRates) ||
        renderedFrames() != 0)
        return rate == sampleRate();
    std::unique_ptr<FluidSynthInstance> stale;
    {
        std::lock_guard lock(impl->loadMutex);
        if (rate == impl->rate.load(std::memory_order_acquire))
            return true;
        impl->rate.store(rate, std::memory_order_release);
        // A load still running sees the new rate when it ends and builds again. A synth built
        // at the old rate (nothing has been rendered, so the audio thread has not taken it) is
        // built again at this one.
        if (!impl->synthLoading.load(std::memory_order_acquire)) {
            if (FluidSynthInstance* old = impl->pendingSynth.exchange(nullptr)) {
                stale.reset(old);
                impl->synthLoaded.store(false, std::memory_order_release);
            }
        }
    }
    if (stale) {
        if (impl->loader.joinable()) impl->loader.join();
        startLoader(impl->fontPath, std::move(stale));
    }
    return true;
}

bool Mixer::soundFontLoading() const {
    return impl->synthLoading.load(std::memory_order_acquire);
}

bool Mixer::hasSynth() const {
    return impl->synthLoaded.load(std::memory_order_acquire) ||
           impl->synthLoading.load(std::memory_order_acquire);
}

void Mixer::sendSynth(std::uint32_t word, Nanos when) {
    impl->post({when, 0, word, TimedEvent::Kind::SynthWord});
}

void Mixer::resetSynth(Nanos when) { impl->post({when, 0, 0, TimedEvent::Kind::SynthReset}); }

bool Mixer::load(int slot, const PcmSound& sound) {
    if (slot < 0 || slot >= Slots)
        return false;
    collectReleased();
    std::unique_ptr<SampleData> data = SampleData::decode(sound);
    if (!data)
        return false;
    // A new buffer plays at full volume and at the sound's own rate.
    impl->volume[slot].store(0, Relaxed);
    impl->frequency[slot].store(sound.sampleRate, Relaxed);
    SampleData* old = impl->pendingSample[slot].exchange(data.release(), std::memory_order_acq_rel);
    if (old != &releasedMarker)
        delete old;
    impl->loaded[slot].store(true, std::memory_order_release);
    return true;
}

void Mixer::release(int slot) {
    if (slot < 0 || slot >= Slots)
        return;
    collectReleased();
    impl->loaded[slot].store(false, std::memory_order_release);
    SampleData* old =
        impl->pendingSample[slot].exchange(&releasedMarker, std::memory_order_acq_rel);
    if (old != &releasedMarker)
        delete old;
}

bool Mixer::hasBuffer(int slot) const {
    return slot >= 0 && slot < Slots && impl->loaded[slot].load(std::memory_order_acquire);
}

void Mixer::stop(int slot, Nanos when) {
    if (hasBuffer(slot))
        impl->post({when, 0, static_cast<std::uint32_t>(slot), TimedEvent::Kind::VoiceStop});
}

void Mixer::rewind(int slot, Nanos when) {
    if (hasBuffer(slot))
        impl->post({when, 0, static_cast<std::uint32_t>(slot), TimedEvent::Kind::VoiceRewind});
}

void Mixer::play(int slot, Nanos when) {
    if (hasBuffer(slot))
        impl->post({when, 0, static_cast<std::uint32_t>(slot), TimedEvent::Kind::VoicePlay});
}

void Mixer::setVolume(int slot, int hundredthsDb) {
    if (hasBuffer(slot))
        impl->volume[slot].store(std::clamp(hundredthsDb, -10000, 0), Relaxed);
}

void Mixer::setFrequency(int slot, int hz) {
    if (hasBuffer(slot) && hz >= MinFrequency && hz <= MaxFrequency)
        impl->frequency[slot].store(hz, Relaxed);
}

void Mixer::render(float* interleavedStereo, int frames) {
    Impl& m = *impl;
    FluidSynthInstance::AudioThreadScope audioThread;
    m.renderRate = m.rate.load(Relaxed);
    m.adoptPending();
    m.drain();
    m.updateVoiceSettings();
    std::int64_t pos = m.rendered.load(Relaxed);
    int done = 0;
    while (done < frames) {
        if (m.blockPos == m.blockFill)
            m.renderSynthSpan(pos, frames - done);
        const int n = std::min(frames - done, m.blockFill - m.blockPos);
        float* out = interleavedStereo + 2 * done;
        for (int i = 0; i < n; ++i) {
            out[2 * i] = m.blockLeft[m.blockPos + i];
            out[2 * i + 1] = m.blockRight[m.blockPos + i];
        }
        if (m.channelTap != nullptr) m.tapChannels(n);
        m.mixVoices(out, n, pos);
        m.blockPos += n;
        done += n;
        pos += n;
    }
    m.mixMusic(interleavedStereo, frames);
    // Within full scale the mix passes unchanged; beyond it the gain is lowered, not clipped.
    if (m.limited.load(Relaxed)) m.limiter.process(interleavedStereo, frames);
    m.rendered.store(pos, std::memory_order_release);
}

void Mixer::setSynthChannelTap(SynthChannelTap* tap) { impl->channelTap = tap; }

void Mixer::setLimited(bool on) {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    impl->limited.store(on, Relaxed);
}

void Mixer::setMusic(int channel, std::unique_ptr<MusicVoice> voice) {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    if (channel < 0 || channel >= MusicChannels)
        return;
    collectReleased();
    if (voice) voice->prepare(sampleRate());
    MusicVoice* next = voice ? voice.release() : &stoppedMarker;
    MusicVoice* old = impl->pendingMusic[channel].exchange(next, std::memory_order_acq_rel);
    if (old != &stoppedMarker)
        delete old;
}

bool Mixer::musicPlaying(int channel) const {
    if (channel < 0 || channel >= MusicChannels)
        return false;
    // A voice not yet taken over counts as playing; the audio thread decides after that.
    if (const MusicVoice* p = impl->pendingMusic[channel].load(std::memory_order_acquire))
        return p != &stoppedMarker;
    return impl->musicActive[channel].load(std::memory_order_acquire);
}

void Mixer::setMusicVolume(int hundredthsDb) {
    impl->musicVolume.store(hundredthsDb, Relaxed);
}

int Mixer::musicVolume() const { return impl->musicVolume.load(Relaxed); }

bool Mixer::synthReady() { return impl->takeReadySynth(); }

std::int64_t Mixer::renderedFrames() const {
    return impl->rendered.load(std::memory_order_acquire);
}

std::uint64_t Mixer::droppedEvents() const { return impl->dropped.load(Relaxed); }

void Mixer::collectReleased() {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    impl->collectReleased();
}

} // namespace steploom
