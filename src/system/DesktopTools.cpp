/*
 * Finds a desktop program such as a mixer or a wave editor, either from the user's setting or from
 * a fixed list of known names, searched in the given folders or on PATH. find tries the setting
 * first, then each candidate in list order, and takes the first executable it finds;
 * waveEditorLaunch turns the result into a program plus arguments.
 */
#include "DesktopTools.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <utility>

namespace steploom {

DesktopTools::DesktopTools(QStringList searchFolders) : folders(std::move(searchFolders)) {}

// The static list is built once, on the first call, and find tries its names in this order.
const QStringList& DesktopTools::MixerPrograms() {
    static const QStringList names = {QStringLiteral("pavucontrol"), QStringLiteral("pwvucontrol"),
                                      QStringLiteral("qpwgraph")};
    return names;
}

const QStringList& DesktopTools::WaveEditors() {
    static const QStringList names = {QStringLiteral("audacity"), QStringLiteral("tenacity"),
                                      QStringLiteral("ocenaudio"), QStringLiteral("sweep"),
                                      QStringLiteral("mhwaveedit")};
    return names;
}

QString DesktopTools::executable(const QString& nameOrPath) const {
    QString name = nameOrPath.trimmed();
    if (name.isEmpty()) return {};
    // For example, "~/bin/tool" becomes the home folder plus "/bin/tool"; "~user" has no slash and
    // is searched as a plain program name.
    if (name == QLatin1String("~") || name.startsWith(QLatin1String("~/")))
        name = QDir::homePath() + name.mid(1);
    // A name containing a slash is treated as a path and is never searched for; it counts only if
    // it is an executable regular file, and it is returned as an absolute path.
    if (name.contains(QLatin1Char('/'))) {
        const QFileInfo info(name);
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    // An empty folder list makes Qt search PATH.
    return QStandardPaths::findExecutable(name, folders);
}

QString DesktopTools::find(const QString& setting, const QStringList& candidates) const {
    // A setting naming a program that is not there does not disable the command: the
    // installed programs still serve.
    if (const QString chosen = executable(setting); !chosen.isEmpty()) return chosen;
    for (const QString& name : candidates)
        if (const QString found = executable(name); !found.isEmpty()) return found;
    return {};
}

std::optional<ToolLaunch> DesktopTools::waveEditorLaunch(const QString& setting,
                                                         const QString& file) const {
    const QString editor = waveEditor(setting);
    if (editor.isEmpty()) return std::nullopt;
    ToolLaunch launch{editor, {}};
    // An empty file name launches the editor with no arguments.
    if (!file.isEmpty()) launch.arguments << file;
    return launch;
}

} // namespace steploom
