/*
 * Sets or clears the project's path and title together, then calls changed if it is set, so copies
 * kept elsewhere follow at once.
 */
#include "files/ProjectIdentity.h"

namespace steploom {

QString ProjectIdentity::windowTitle() const {
    const QString base = QString::fromLatin1(AppTitle);
    // The path, not the title, decides Untitled.
    return ProjectPath.isEmpty() ? base + QStringLiteral(" - Untitled")
                                 : base + QStringLiteral(" - ") + ProjectTitle;
}

void ProjectIdentity::makeUntitled() {
    ProjectPath.clear();
    ProjectTitle.clear();
    if (changed) changed();
}

void ProjectIdentity::setProject(const QString& path, const QString& title) {
    ProjectPath = path;
    ProjectTitle = title;
    if (changed) changed();
}

} // namespace steploom
