/*
 * Holds back releases as the header describes: takeRelease keeps a copy and starts the one-shot
 * timer, pressIsRepeat matches the next press against it, and flush, on timeout or on any other
 * event, delivers what is still held.
 */
#include "controls/KeyRepeatGuard.h"

#include <utility>

namespace steploom {

KeyRepeatGuard::KeyRepeatGuard(std::function<void(const QKeyEvent&)> deliverRelease)
    : deliver(std::move(deliverRelease)) {
    timer.setSingleShot(true);
    timer.setInterval(HoldMs);
    QObject::connect(&timer, &QTimer::timeout, [this] { flush(); });
}

bool KeyRepeatGuard::pressIsRepeat(const QKeyEvent& press) {
    if (held && held->key() == press.key() && held->timestamp() == press.timestamp()) {
        timer.stop();
        held.reset();
        return true;
    }
    flush();
    return press.isAutoRepeat();
}

bool KeyRepeatGuard::takeRelease(const QKeyEvent& release) {
    flush();
    if (release.isAutoRepeat()) return true;
    if (release.timestamp() == 0) return false;
    held.reset(release.clone());
    timer.start();
    return true;
}

void KeyRepeatGuard::flush() {
    timer.stop();
    if (!held) return;
    // Moving the event out clears held before deliver runs, so a handler that calls back into the
    // guard sees nothing held.
    const std::unique_ptr<QKeyEvent> release = std::move(held);
    deliver(*release);
}

} // namespace steploom
