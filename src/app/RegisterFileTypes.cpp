/*
 * Installs the desktop's file-type registration for the program under one data folder.
 * RegisterFileTypes builds two texts, the mime package from MimePackageText and the desktop entry
 * from DesktopEntryText, whose Exec command is quoted by execArgument. It writes each through
 * writeIfChanged, which leaves a file alone when it already holds the same bytes. Only for a
 * folder whose file was rewritten does runTool start the matching database tool, so a start that
 * changes nothing runs no external program.
 */
#include "app/RegisterFileTypes.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace steploom {

namespace {

// A desktop entry's Exec value is a quoted-word list: an argument with reserved characters is
// double-quoted with `"`, '`', '$' and '\' escaped, and '%' doubled in every argument.
QString execArgument(const QString& arg) {
    // Percent signs are doubled before the quoting test, and '%' is not a reserved character, so
    // "100%" becomes the bare word "100%%".
    QString escaped = arg;
    escaped.replace('%', QStringLiteral("%%"));
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument still needs quotes, or it would vanish from the word list.
    bool needsQuotes = escaped.isEmpty();
    for (const QChar c : escaped)
        needsQuotes = needsQuotes || reserved.contains(c);
    if (!needsQuotes) return escaped;
    QString quoted;
    // Example: /opt/my app needs quotes for the space and becomes "/opt/my app"; a$b becomes
    // "a\$b".
    for (const QChar c : escaped) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    // Inside a desktop entry's string value a backslash is itself escaped.
    quoted.replace('\\', QStringLiteral("\\\\"));
    return '"' + quoted + '"';
}

// Writes `text` to `path` when the file does not already hold it. Returns false on failure.
bool writeIfChanged(const QString& path, const QByteArray& text, bool& changed) {
    QFile current(path);
    // An unreadable or missing file just falls through to a write; equal bytes return true with
    // `changed` untouched.
    if (current.open(QIODevice::ReadOnly) && current.readAll() == text) return true;
    current.close();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves the
    // old file as it was.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit())
        return false;
    // `changed` is only ever set here, never cleared; the caller starts it at false.
    changed = true;
    return true;
}

// Returns true once the tool was found and started, whatever its exit status; false only when it
// is not on PATH.
bool runTool(const QString& tool, const QStringList& args) {
    const QString exe = QStandardPaths::findExecutable(tool);
    if (exe.isEmpty()) return false;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(exe, args);
    // A tool that takes longer than 15 seconds is killed, with one more second to let it end.
    if (!p.waitForFinished(15000)) {
        p.kill();
        p.waitForFinished(1000);
    }
    return true;
}

} // namespace

QString MimePackageText() {
    return QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"application/x-steploom\">\n"
        "    <comment>Tonnika - StepLoom File</comment>\n"
        "    <glob pattern=\"*.slf\"/>\n"
        "    <glob pattern=\"*.slz\"/>\n"
        "    <glob pattern=\"*.sng\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n");
}

QString DesktopEntryText(const QString& program) {
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Tonnika - StepLoom\n"
                          "Comment=Step sequencer, drum machine and piano\n"
                          "Exec=") +
           execArgument(program) +
           QStringLiteral(" /open %f\n"
                          "Terminal=false\n"
                          "Categories=AudioVideo;Audio;Midi;Sequencer;\n"
                          "MimeType=application/x-steploom;\n");
}

// An empty `home` returns the default result: empty paths, ok false, nothing written and no tool
// run.
FileTypeRegistration RegisterFileTypes(const QString& dataHome, const QString& program) {
    FileTypeRegistration r;
    const QString home = dataHome.isEmpty()
                             ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                             : dataHome;
    if (home.isEmpty()) return r;
    const QString mimeRoot = home + QStringLiteral("/mime");
    const QString appsRoot = home + QStringLiteral("/applications");
    r.mimePackage = mimeRoot + QStringLiteral("/packages/steploom.xml");
    r.desktopEntry = appsRoot + QStringLiteral("/steploom.desktop");

    bool mimeChanged = false, desktopChanged = false;
    // Both files are attempted even when the first write fails.
    const bool mimeOk = writeIfChanged(r.mimePackage, MimePackageText().toUtf8(), mimeChanged);
    const bool desktopOk =
        writeIfChanged(r.desktopEntry, DesktopEntryText(program).toUtf8(), desktopChanged);
    r.ok = mimeOk && desktopOk;
    r.changed = mimeChanged || desktopChanged;

    // Each tool runs only for the folder whose file changed; toolsRun counts the tools found,
    // between 0 and 2.
    if (mimeChanged && runTool(QStringLiteral("update-mime-database"), {mimeRoot})) ++r.toolsRun;
    if (desktopChanged && runTool(QStringLiteral("update-desktop-database"), {appsRoot}))
        ++r.toolsRun;
    return r;
}

} // namespace steploom
