// Small helpers on paths that the file, sample, song and piano code share: the program's own
// writable data folder, the file dialogs' fall-back folder, the "usable file" test and the
// file-name part of a stored path. Any thread may call FileExists and FileNameOf; AppFolder,
// DialogFolder and their setters are for the UI thread (and tests), which sets the folders before
// anything else reads them.
#pragma once

#include <QByteArray>
#include <QString>

class QFile;

namespace steploom {

// The user's writable data folder of the program (~/.local/share/Tonnika/StepLoom/, following
// XDG_DATA_HOME), created on first use, always ending in '/'. Slot files, chords.txt and the
// wave editor are looked up there.
QString AppFolder();
// Replaces the folder (tests, or a command-line override); an empty text restores the default.
void SetAppFolder(const QString& folder);

// Where the file dialogs start when no folder was chosen yet (and after a compressed save or
// open): "StepLoom" in the user's Music folder (XDG_MUSIC_DIR of user-dirs.dirs, else
// ~/Music), or ~/StepLoom when there is no Music location; always ending in '/'. Only the
// path: ShowFileDialog makes the folder when a dialog first starts there, so loads, saves and
// the command line leave the Music folder alone. The user's projects land in a folder they can
// see; the program's own data stays in AppFolder().
QString DialogFolder();
// Replaces the folder (tests); an empty text restores the default.
void SetDialogFolder(const QString& folder);

// True when `path` names a regular file longer than 0 bytes; false for an empty path, a folder
// or any error.
bool FileExists(const QString& path);

// The part of `path` after its last separator, the whole text when there is none. Both '/' and
// '\' separate, so projects saved on Windows still find the samples stored beside them.
QString FileNameOf(const QString& path);

// Reads at most `cap` bytes from the open `file`. A short file costs only its own length: the
// buffer is sized by what the file holds when the read starts, not by the cap (a pipe or other
// sequential device is read up to the cap).
QByteArray ReadAtMost(QFile& file, qint64 cap);

} // namespace steploom
