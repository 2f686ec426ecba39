// The desktop programs behind the Tools commands: the volume mixer ("&Open Mixer", the song
// window's "Mixer") and the wave editor ("&Edit Wave...", the sample labels). A program named in
// the settings wins when it exists; otherwise the first installed program of a fixed list is
// used. The search folders are injected (tests use a folder of their own); by default they are
// the folders of PATH at the moment of each lookup. Nothing here starts a program: the window
// starts the result with QProcess::startDetached and an argument list, never through a shell.
// UI thread only (it reads the file system).
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace steploom {

// A program and its arguments, each argument one word whatever blanks it holds.
struct ToolLaunch {
    QString program;
    QStringList arguments;
    bool operator==(const ToolLaunch&) const = default;
};

class DesktopTools {
public:
    // `searchFolders` empty: the folders of PATH.
    explicit DesktopTools(QStringList searchFolders = {});

    // The volume mixers looked for, in order: PulseAudio's and PipeWire's volume controls, then
    // the PipeWire patchbay.
    static const QStringList& MixerPrograms();
    // The wave editors looked for, in order: Audacity first, then a few other editors.
    static const QStringList& WaveEditors();

    // The program `setting` names (a path, "~/" for the home folder, or a name looked up in the
    // search folders) when it is an executable file; else the first of `candidates` found; empty
    // when there is none.
    QString find(const QString& setting, const QStringList& candidates) const;
    QString mixer(const QString& setting) const { return find(setting, MixerPrograms()); }
    QString waveEditor(const QString& setting) const { return find(setting, WaveEditors()); }
    // The wave editor with `file` as its single argument (no argument when `file` is empty);
    // nothing when no editor is installed.
    std::optional<ToolLaunch> waveEditorLaunch(const QString& setting, const QString& file) const;

private:
    QString executable(const QString& nameOrPath) const;

    QStringList folders;
};

} // namespace steploom
