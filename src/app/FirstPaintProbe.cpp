/*
 * Prints the monotonic time of the first paint event it sees to stderr, in nanoseconds, then ends
 * the program with status 0.
 */
#include "app/FirstPaintProbe.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace steploom {

bool FirstPaintProbe::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && !done) {
        done = true;
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        std::fprintf(stderr, "steploom: first paint at %lld ns\n",
                     static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec);
        // Exit is queued, not called, so the current paint still finishes first.
        QTimer::singleShot(0, [] { QApplication::exit(0); });
    }
    return QObject::eventFilter(watched, event);
}

} // namespace steploom
