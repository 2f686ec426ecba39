/*
 * Implements the one-instance lock and the path hand-over socket. acquire takes the lock file
 * without waiting and records whether this object owns it or could not make it at all. Only an
 * owner that made its lock normally may listen; each connection sends one line holding an absolute
 * path, receives "ok" and is closed before the path goes to the callback. handOver is the client
 * side of the same line protocol, run by a later start that failed to acquire.
 */
#include "app/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

namespace steploom {

SingleInstance::SingleInstance(const QString& folder) {
    QString dir = folder.isEmpty()
                      ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                      : folder;
    // Without a runtime folder the lock goes to the temporary folder.
    if (dir.isEmpty()) dir = QDir::tempPath();
    path = QDir(dir).filePath(QStringLiteral("steploom.lock"));
    lock = std::make_unique<QLockFile>(path);
    // A lock is never stale while its owner lives; only a dead owner's lock is taken over.
    lock->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() {
    if (server) server->close();
}

QString SingleInstance::socketPath() const {
    return QFileInfo(path).absolutePath() + QStringLiteral("/steploom.socket");
}

bool SingleInstance::listen(std::function<void(const QString&)> onFile) {
    // Listening needs an owned lock; after a lock error no socket is made.
    if (!owned || failed) return false;
    server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by an instance that crashed: this instance holds the lock now.
    QLocalServer::removeServer(socketPath());
    if (!server->listen(socketPath())) {
        server.reset();
        return false;
    }
    QObject::connect(server.get(), &QLocalServer::newConnection, server.get(),
                     [srv = server.get(), onFile] {
        // Each socket deletes itself once disconnected.
        while (QLocalSocket* c = srv->nextPendingConnection()) {
            QObject::connect(c, &QLocalSocket::disconnected, c, &QObject::deleteLater);
            QObject::connect(c, &QLocalSocket::readyRead, c, [c, onFile] {
                if (!c->canReadLine()) {
                    // A partial line longer than MaxMessage is cut off rather than buffered
                    // without end.
                    if (c->bytesAvailable() > MaxMessage) c->abort();
                    return;
                }
                const QByteArray line = c->readLine(MaxMessage + 1).trimmed();
                // The reply goes out before the callback, so the sender is answered even if
                // opening the file takes long.
                c->write("ok\n");
                c->flush();
                c->disconnectFromServer();
                const QString file = QString::fromUtf8(line);
                // Empty or relative paths are answered "ok" but dropped.
                if (!file.isEmpty() && QFileInfo(file).isAbsolute() && onFile) onFile(file);
            });
        }
    });
    return true;
}

bool SingleInstance::handOver(const QString& file) const {
    const QByteArray message = QFileInfo(file).absoluteFilePath().toUtf8();
    // A newline would end the one-line message early, so such paths are refused rather than sent.
    if (message.isEmpty() || message.size() > MaxMessage || message.contains('\n')) return false;
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    // Each step waits at most 2 seconds, so a hand-over fails within about 6 seconds.
    if (!socket.waitForConnected(2000)) return false;
    socket.write(message + '\n');
    if (!socket.waitForBytesWritten(2000)) return false;
    // The answer says the running window has the path.
    return socket.waitForReadyRead(2000) && socket.readLine().startsWith("ok");
}

bool SingleInstance::acquire() {
    if (owned) return true;
    failed = false;
    // A timeout of 0 tries once without waiting.
    if (lock->tryLock(0)) {
        owned = true;
        return true;
    }
    // LockFailedError means another live instance holds the lock.
    if (lock->error() == QLockFile::LockFailedError) return false;
    // Permission or unknown error: no other instance is known to run.
    failed = true;
    return true;
}

} // namespace steploom
