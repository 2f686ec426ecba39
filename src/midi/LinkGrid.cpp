#include "midi/LinkGrid.h"

#include "audio/FrameTime.h"
#include "audio/SampleClock.h"
#include "system/ThreadRole.h"

#include <ableton/Link.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace steploom {

std::int64_t LinkSixteenths::firstAtOrAfter(Nanos link) const {
    const double beat = beatAtRef + static_cast<double>(link - linkRef) * bpm / 60e9;
    auto n = static_cast<std::int64_t>(std::ceil(beat * 4.0));
    // The rounding of the moments decides at the edges.
    while (timeOf(n - 1) >= link)
        --n;
    while (timeOf(n) < link)
        ++n;
    return n;
}

Nanos LinkSixteenths::timeOf(std::int64_t index) const {
    const double beats = static_cast<double>(index) / 4.0 - beatAtRef;
    return linkRef + static_cast<Nanos>(std::llround(beats * 60e9 / bpm));
}

struct LinkGrid::Session {
    explicit Session(double bpm) : link(bpm) {}
    ableton::Link link;
};

LinkGrid::LinkGrid(const SampleClock& c, double bpm, bool peersNeeded)
    : clock(c), session(std::make_unique<Session>(bpm)), needPeers(peersNeeded) {
    tempoNow.store(bpm, std::memory_order_relaxed);
    // Link's own thread tells the peer count; an atomic carries it to the clock and the UI.
    session->link.setNumPeersCallback(
        [this](std::size_t n) { peerCount.store(static_cast<int>(n), std::memory_order_relaxed); });
}

LinkGrid::~LinkGrid() {
    session->link.enable(false);
    session->link.setNumPeersCallback([](std::size_t) {});
}

bool LinkGrid::start() {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    session->link.enableStartStopSync(true);
    session->link.enable(true);
    return true;
}

void LinkGrid::stop() {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    session->link.enable(false);
    peerCount.store(0, std::memory_order_relaxed);
}

void LinkGrid::setTempo(double bpm) {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    auto& link = session->link;
    auto state = link.captureAppSessionState();
    state.setTempo(bpm, link.clock().micros());
    link.commitAppSessionState(state);
}

void LinkGrid::setQuantum(int beats) {
    quantum.store(std::clamp(beats, 1, 16), std::memory_order_relaxed);
}

void LinkGrid::requestPlay(bool play) {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    auto& link = session->link;
    auto state = link.captureAppSessionState();
    if (state.isPlaying() == play) return;
    const auto now = link.clock().micros();
    if (play)
        // With peers, beat 0 is placed on the next moment of the same phase: the next bar of
        // the shared timeline.
        state.setIsPlayingAndRequestBeatAtTime(true, now, 0.0,
                                               quantum.load(std::memory_order_relaxed));
    else
        state.setIsPlaying(false, now);
    link.commitAppSessionState(state);
}

OutsideTransport LinkGrid::transport() const {
    return rolling.load(std::memory_order_relaxed) ? OutsideTransport::Rolling
                                                   : OutsideTransport::Stopped;
}

int LinkGrid::stepsDue(Nanos from, Nanos to, OutsideStep* out, int max) {
    auto& link = session->link;
    // Both host clocks, back to back: Link's (monotonic raw) and the sound output's.
    const Nanos raw = static_cast<Nanos>(link.clock().micros().count()) * 1000;
    const Nanos mono = monotonicNow();
    const int rate = clock.sampleRate();
    const std::int64_t frame = wholeFramesIn(from, rate);
    const Nanos wall = clock.wallTimeOfFrame(frame) + (from - nanosOfFrames(frame, rate));
    const LinkTimeMap measured = LinkTimeMap::at(from, wall, raw - mono);
    const LinkTimeMap map{from, from + offset.update(measured.linkRef - from)};

    const auto state = link.captureAudioSessionState();
    const double q = quantum.load(std::memory_order_relaxed);
    const double bpm = state.tempo();
    tempoNow.store(bpm, std::memory_order_relaxed);
    const Nanos linkFrom = map.toLink(from);
    const Nanos linkTo = map.toLink(to);
    // Rolling once the session's start falls before this stretch's end, so the first step
    // reported after the start is the step the peers start on.
    rolling.store(state.isPlaying() &&
                      static_cast<Nanos>(state.timeForIsPlaying().count()) * 1000 < linkTo,
                  std::memory_order_relaxed);
    if (needPeers && peerCount.load(std::memory_order_relaxed) == 0) {
        haveLast = false;
        return 0;
    }
    const std::chrono::microseconds ref(linkFrom / 1000);
    const LinkSixteenths grid{state.beatAtTime(ref, q), static_cast<Nanos>(ref.count()) * 1000,
                              bpm};
    std::int64_t n = grid.firstAtOrAfter(linkFrom);
    // The mapping moves a little from buffer to buffer: a step reported in the last stretch
    // is not reported again, one that slipped past it is reported now. A larger difference is
    // a jump of the timeline (a relocation).
    if (haveLast && std::abs(lastIndex + 1 - n) <= 1) n = lastIndex + 1;
    int count = 0;
    for (; count < max; ++n) {
        Nanos t = map.toSample(grid.timeOf(n));
        if (t >= to) break;
        out[count++] = {std::max(t, from), n, bpm};
        lastIndex = n;
        haveLast = true;
    }
    return count;
}

} // namespace steploom
