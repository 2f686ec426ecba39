// Registers the project and song file types with the desktop so that opening a .slf, .slz or
// .sng file starts "steploom /open FILE": a shared-mime-info package
// (mime/packages/steploom.xml) and a desktop entry (applications/steploom.desktop) in the
// user's data folder ($XDG_DATA_HOME, normally ~/.local/share). Nothing outside that folder is
// written. The desktop databases of that folder are refreshed with update-mime-database and
// update-desktop-database, started with argument lists, when a file changed and the tools are
// installed. Failures are ignored by the caller. UI thread, at start.
#pragma once

#include <QString>

namespace steploom {

inline constexpr const char* ProjectMimeType = "application/x-steploom";

struct FileTypeRegistration {
    QString mimePackage;  // path of the mime package written
    QString desktopEntry; // path of the desktop entry written
    bool changed = false; // a file was (re)written
    bool ok = false;      // both files are in place with the current contents
    int toolsRun = 0;     // database tools started
};

// `dataHome` empty: the user's data folder. `program` is the command of the desktop entry.
FileTypeRegistration RegisterFileTypes(const QString& dataHome = QString(),
                                       const QString& program = QStringLiteral("steploom"));

// The texts written (exposed for tests and for packaging).
QString MimePackageText();
QString DesktopEntryText(const QString& program);

} // namespace steploom
