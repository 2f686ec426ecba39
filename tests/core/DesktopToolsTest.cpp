// The mixer and wave editor lookup: the setting wins, then the fixed order of installed
// programs; none found gives nothing. The programs are small scripts in a folder of the test's
// own, so the machine's PATH plays no part.
#include "system/DesktopTools.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace steploom;

namespace {

class ToolFolder {
public:
    ToolFolder() : dir(QDir::tempPath() + QStringLiteral("/tool folder XXXXXX")) {}
    QString folder() const { return dir.path(); }
    // An executable script called `name`; a plain file when `executable` is false.
    QString add(const QString& name, bool executable = true) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nexit 0\n");
        f.close();
        if (executable) f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    DesktopTools tools() const { return DesktopTools({folder()}); }

private:
    QTemporaryDir dir;
};

struct LookupCase {
    const char* what;
    QStringList installed;
    QString setting;  // "@" stands for the tool folder
    QString expected; // a name in the tool folder, or empty
};

} // namespace

namespace {

// Each case installs its programs in a fresh folder (the setting's "@" is that folder) and
// expects `lookup` to find the program named, or nothing.
template <std::size_t N>
void checkLookups(const LookupCase (&cases)[N],
                  QString (DesktopTools::*lookup)(const QString&) const) {
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.what);
        ToolFolder dir;
        for (const QString& name : c.installed)
            dir.add(name);
        QString setting = c.setting;
        setting.replace(QLatin1Char('@'), dir.folder());
        const QString found = (dir.tools().*lookup)(setting);
        EXPECT_EQ(found,
                  c.expected.isEmpty() ? QString() : QDir(dir.folder()).filePath(c.expected));
    }
}

} // namespace

TEST(DesktopToolsTest, MixerLookupTable) {
    const LookupCase cases[] = {
        {"none installed", {}, "", ""},
        {"pavucontrol first", {"qpwgraph", "pwvucontrol", "pavucontrol"}, "", "pavucontrol"},
        {"pwvucontrol before qpwgraph", {"qpwgraph", "pwvucontrol"}, "", "pwvucontrol"},
        {"qpwgraph last", {"qpwgraph"}, "", "qpwgraph"},
        {"unknown programs ignored", {"alsamixer-gui"}, "", ""},
        {"setting by name wins", {"pavucontrol", "mymixer"}, "mymixer", "mymixer"},
        {"setting by path wins", {"pavucontrol", "my mixer"}, "@/my mixer", "my mixer"},
        {"setting with blanks around", {"pavucontrol", "mymixer"}, "  mymixer ", "mymixer"},
        {"missing setting falls back", {"qpwgraph"}, "nosuchmixer", "qpwgraph"},
        {"missing setting and none", {}, "@/nosuchmixer", ""},
    };
    checkLookups(cases, &DesktopTools::mixer);
}

TEST(DesktopToolsTest, NonExecutableFilesAreNotPrograms) {
    ToolFolder dir;
    dir.add(QStringLiteral("pavucontrol"), false);
    const QString plain = dir.add(QStringLiteral("editor"), false);
    dir.add(QStringLiteral("qpwgraph"));
    EXPECT_EQ(dir.tools().mixer(plain), QDir(dir.folder()).filePath(QStringLiteral("qpwgraph")));
    EXPECT_EQ(dir.tools().waveEditor(plain), QString());
}

TEST(DesktopToolsTest, WaveEditorLookupTable) {
    const LookupCase cases[] = {
        {"none installed", {}, "", ""},
        {"audacity first", {"mhwaveedit", "tenacity", "audacity"}, "", "audacity"},
        {"then tenacity", {"mhwaveedit", "ocenaudio", "tenacity"}, "", "tenacity"},
        {"then ocenaudio", {"mhwaveedit", "sweep", "ocenaudio"}, "", "ocenaudio"},
        {"then sweep", {"mhwaveedit", "sweep"}, "", "sweep"},
        {"mhwaveedit last", {"mhwaveedit"}, "", "mhwaveedit"},
        {"setting wins", {"audacity", "myeditor"}, "myeditor", "myeditor"},
        {"setting by path with blanks",
         {"audacity", "wave editor"},
         "@/wave editor",
         "wave editor"},
        {"missing setting falls back", {"sweep"}, "@/gone", "sweep"},
    };
    checkLookups(cases, &DesktopTools::waveEditor);
}

TEST(DesktopToolsTest, WaveEditorLaunchKeepsThePathOneArgument) {
    ToolFolder dir;
    const QString editor = dir.add(QStringLiteral("audacity"));
    const QString sample = QStringLiteral("/home/me/My Samples/kick \"hard\"; rm -rf ~.wav");
    EXPECT_EQ(dir.tools().waveEditorLaunch({}, sample), (ToolLaunch{editor, {sample}}));
    // The menu command without a sample starts the editor with no file.
    EXPECT_EQ(dir.tools().waveEditorLaunch({}, {}), (ToolLaunch{editor, {}}));
    // No editor at all: nothing to start (the window falls back to the desktop's handler).
    ToolFolder empty;
    EXPECT_EQ(empty.tools().waveEditorLaunch({}, sample), std::nullopt);
}
