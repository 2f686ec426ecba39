// Tells a held key's auto-repeat from real presses and releases. X reports each repeat of a
// held key as a release followed by a press with the same time stamp, and Qt flags only the
// pairs whose press it has already received. The guard holds every key release that carries a
// time stamp back for HoldMs: a press of the same key with the same stamp makes the pair a
// repeat (the release is dropped, the press is a repeat); any other key event, or the time
// running out, lets the held release through first, so the order of events is kept. Releases
// without a time stamp (synthetic events) and flagged repeats pass at once. UI thread only.
#pragma once

#include <QKeyEvent>
#include <QTimer>

#include <functional>
#include <memory>

namespace steploom {

class KeyRepeatGuard {
public:
    // Longer than the gap between the two events of a pair (they are sent together), far
    // shorter than a repeat interval; a real release is late by at most this much.
    static constexpr int HoldMs = 15;

    // `deliverRelease` handles a release the guard let through.
    explicit KeyRepeatGuard(std::function<void(const QKeyEvent&)> deliverRelease);
    KeyRepeatGuard(const KeyRepeatGuard&) = delete;
    KeyRepeatGuard& operator=(const KeyRepeatGuard&) = delete;

    // A key press: true when it repeats a held key (flagged by Qt, or the press of a pair).
    bool pressIsRepeat(const QKeyEvent& press);
    // A key release: true when the guard took it (held back, or a flagged repeat to ignore);
    // false when the caller handles it now.
    bool takeRelease(const QKeyEvent& release);
    // Lets a held release through now (focus lost, window closing).
    void flush();

private:
    std::function<void(const QKeyEvent&)> deliver;
    std::unique_ptr<QKeyEvent> held;
    QTimer timer;
};

} // namespace steploom
