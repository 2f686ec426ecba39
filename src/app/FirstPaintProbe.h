// For the start-up benchmark: reports on stderr the monotonic time of the watched window's
// first paint and ends the program (the benchmark compares it with the moment it started the
// program). UI thread.
#pragma once

#include <QObject>

namespace steploom {

class FirstPaintProbe final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool done = false;
};

} // namespace steploom
