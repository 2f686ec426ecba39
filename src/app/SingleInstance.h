// Keeps the program to one running instance per user: a lock file in the user's runtime folder
// ($XDG_RUNTIME_DIR/steploom.lock). The lock holds the owner's process id, so a lock left by
// an instance that crashed is taken over at once. The instance holding the lock listens on a
// local socket beside it (steploom.socket, for this user only: the runtime folder is private
// and the socket is made owner-only); a later start with a file hands the file's path over and
// ends, and the running window opens it. UI thread; the lock and the socket go when the object
// is destroyed.
#pragma once

#include <QString>

#include <functional>
#include <memory>

class QLocalServer;
class QLockFile;

namespace steploom {

class SingleInstance {
public:
    // `folder` empty: the runtime folder.
    explicit SingleInstance(const QString& folder = QString());
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the lock; false when another instance holds it (or the folder is unusable, in
    // which case the program runs rather than refusing to start: see lockError()).
    bool acquire();
    bool otherInstanceRunning() { return !acquire(); }
    bool held() const { return owned; }
    QString lockPath() const { return path; }
    // The lock could not be made for a reason other than another instance (folder missing,
    // not writable).
    bool lockError() const { return failed; }

    // The instance holding the lock: `onFile` receives every path a later start hands over
    // (absolute, as that start resolved it). False when the socket cannot be made.
    bool listen(std::function<void(const QString&)> onFile);
    // A later start: hands `file` (made absolute here) to the running instance. False when no
    // instance took it within a couple of seconds.
    bool handOver(const QString& file) const;
    QString socketPath() const;

    // Longest path accepted over the socket, in bytes.
    static constexpr int MaxMessage = 16384;

private:
    QString path;
    std::unique_ptr<QLocalServer> server;
    std::unique_ptr<QLockFile> lock;
    bool owned = false;
    bool failed = false;
};

} // namespace steploom
