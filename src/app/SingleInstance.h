// Keeps the program to one running instance per user: a lock file in the user's runtime folder
// ($XDG_RUNTIME_DIR/steploom.lock). The lock holds the owner's process id, so a lock left by
// an instance that crashed is taken over at once. A second instance only learns that the
// program is already running and leaves the first untouched. UI thread, at start; the lock is
// released when the object is destroyed.
#pragma once

#include <QString>

#include <memory>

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

private:
    QString path;
    std::unique_ptr<QLockFile> lock;
    bool owned = false;
    bool failed = false;
};

} // namespace steploom
