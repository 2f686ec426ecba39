#include "files/PathHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <mutex>

namespace steploom {

namespace {

std::mutex folderMutex;
QString folderOverride;
QString dialogFolderOverride;

QString withSlash(QString folder) {
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

} // namespace

QString AppFolder() {
    QString folder;
    {
        std::lock_guard lock(folderMutex);
        folder = folderOverride;
    }
    if (folder.isEmpty()) {
        // The generic location honours XDG_DATA_HOME and does not depend on the application
        // name being set, so headless commands and tests see the same folder as the program.
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                 QStringLiteral("/Tonnika/StepLoom");
    }
    folder = withSlash(folder);
    QDir().mkpath(folder);
    return folder;
}

void SetAppFolder(const QString& folder) {
    std::lock_guard lock(folderMutex);
    folderOverride = folder.isEmpty() ? QString() : withSlash(folder);
}

QString DialogFolder() {
    QString folder;
    {
        std::lock_guard lock(folderMutex);
        folder = dialogFolderOverride;
    }
    if (folder.isEmpty()) {
        QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
        if (music.isEmpty()) music = QDir::homePath();
        folder = music + QStringLiteral("/StepLoom");
    }
    return withSlash(folder);
}

void SetDialogFolder(const QString& folder) {
    std::lock_guard lock(folderMutex);
    dialogFolderOverride = folder.isEmpty() ? QString() : withSlash(folder);
}

bool FileExists(const QString& path) {
    if (path.isEmpty()) return false;
    const QFileInfo info(path);
    return info.exists() && info.isFile() && info.size() > 0;
}

QString FileNameOf(const QString& path) {
    const qsizetype cut =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? path : path.mid(cut + 1);
}

QByteArray ReadAtMost(QFile& file, qint64 cap) {
    // A file whose size is not known (0 for some special files) is read up to the cap.
    const qint64 left = file.isSequential() ? 0 : file.size() - file.pos();
    return file.read(left > 0 ? std::min(cap, left) : cap);
}

} // namespace steploom
