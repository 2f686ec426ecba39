/*
 * Holds the dialogs' start folder behind a mutex and falls back to DialogFolder while it is empty.
 * After a dialog succeeds, the folder moves to the chosen file's folder.
 */
#include "files/ShowFileDialog.h"

#include "files/PathHelpers.h"

#include <QDir>
#include <QFileInfo>

#include <mutex>

namespace steploom {

namespace {
std::mutex folderMutex;
QString currentFolder; // empty: DialogFolder()
} // namespace

QString CurrentFolder() {
    {
        std::lock_guard lock(folderMutex);
        // The lock is released before DialogFolder is called.
        if (!currentFolder.isEmpty()) return currentFolder;
    }
    return DialogFolder();
}

void SetCurrentFolder(const QString& folder) {
    QString f = folder;
    // The slash is added so that a set folder always ends in '/'; an empty text stays empty.
    if (!f.isEmpty() && !f.endsWith(QLatin1Char('/'))) f += QLatin1Char('/');
    std::lock_guard lock(folderMutex);
    currentFolder = f;
}

void FollowChosenFile(const QString& path) {
    if (path.isEmpty()) return;
    SetCurrentFolder(QFileInfo(path).absolutePath());
}

FileDialogResult ShowFileDialog(Prompts& prompts, FileDialogKind kind) {
    // The fall-back folder is made when a dialog first starts in it.
    const QString start = CurrentFolder();
    if (start == DialogFolder()) QDir().mkpath(start);
    FileDialogResult r = prompts.fileDialog(kind);
    if (r.ok) FollowChosenFile(QString::fromStdString(r.path));
    return r;
}

} // namespace steploom
