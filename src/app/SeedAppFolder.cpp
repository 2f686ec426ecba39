/*
 * Seeds a user folder from the program's installed data. InstalledDataFolder picks the first
 * existing folder among beside-the-program, the install prefix and the source tree, in that order.
 * SeedAppFolder then copies over each file, keeping the relative path, that the target does not
 * have yet, never overwriting an existing one.
 */
#include "app/SeedAppFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace steploom {

QString InstalledDataFolder() {
    QStringList candidates;
    // applicationDirPath needs a QCoreApplication, so without one only the compiled-in folders are
    // tried.
    if (QCoreApplication::instance())
        candidates << QCoreApplication::applicationDirPath() + QStringLiteral("/../share/steploom");
#ifdef STEPLOOM_DATA_DIR
    candidates << QStringLiteral(STEPLOOM_DATA_DIR);
#endif
#ifdef STEPLOOM_SOURCE_DATA_DIR
    candidates << QStringLiteral(STEPLOOM_SOURCE_DATA_DIR);
#endif
    // The first existing candidate wins, even if a later one holds more files.
    for (const QString& c : candidates)
        if (QFileInfo(c).isDir()) return QDir(c).absolutePath();
    return {};
}

int SeedAppFolder(const QString& from, const QString& to) {
    if (from.isEmpty() || to.isEmpty() || !QFileInfo(from).isDir()) return 0;
    const QDir source(from);
    const QDir target(to);
    int copied = 0;
    // Recurses into sub-folders; the QDir::Files filter lists no hidden files.
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString relative = source.relativeFilePath(file);
        const QString destination = target.filePath(relative);
        // Any existing file, changed by the user or not, is left alone.
        if (QFileInfo::exists(destination)) continue;
        // A failed mkpath just makes the copy below fail, and the file is not counted.
        QDir().mkpath(QFileInfo(destination).absolutePath());
        if (QFile::copy(file, destination)) {
            // Installed files may be read-only; the user's copies are theirs to change.
            QFile::setPermissions(destination, QFile::permissions(destination) |
                                                   QFileDevice::WriteOwner |
                                                   QFileDevice::ReadOwner);
            ++copied;
        }
    }
    return copied;
}

} // namespace steploom
