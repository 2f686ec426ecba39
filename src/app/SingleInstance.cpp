#include "app/SingleInstance.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

namespace steploom {

SingleInstance::SingleInstance(const QString& folder) {
    QString dir = folder.isEmpty()
                      ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                      : folder;
    if (dir.isEmpty()) dir = QDir::tempPath();
    path = QDir(dir).filePath(QStringLiteral("steploom.lock"));
    lock = std::make_unique<QLockFile>(path);
    // A lock is never stale while its owner lives; only a dead owner's lock is taken over.
    lock->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::acquire() {
    if (owned) return true;
    failed = false;
    if (lock->tryLock(0)) {
        owned = true;
        return true;
    }
    if (lock->error() == QLockFile::LockFailedError) return false;
    // Permission or unknown error: no other instance is known to run.
    failed = true;
    return true;
}

} // namespace steploom
