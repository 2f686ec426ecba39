// The song text the piano window records and replays, and its file (.sng): a string of
// characters 0..255, one byte each in the file, with no header or terminator. A key entry is
// two characters (the typed key character, then the instrument 0..127 as a character); a time
// mark is three ("|", then the high and the low byte of a pause in clock units, 0..32767).
// Entries of one group sound together; marks stand between groups, and a finished recording
// ends with one. The helpers here are pure or touch only the named file: any thread, though the
// piano uses them on the UI thread.
#pragma once

#include <QByteArray>
#include <QString>

#include <utility>

namespace steploom {

using SongText = QByteArray;

inline constexpr char TimeMarkChar = '|';
// Shift+\ types "|", the time mark's own character: a recording stores that key as the broken
// bar (Latin-1 0xA6) instead, which replays as Shift+\. Older files never hold it (their "|"
// was always read as a mark).
inline constexpr int ShiftBackslashChar = 0xA6;
inline constexpr int MaxTimeMark = 32767;
// A .sng comes from outside: reading stops after this many bytes (a song of several hours).
inline constexpr qint64 MaxSongFileBytes = 1 << 20;

// Player and slot kinds: the user's song (also the replay's MIDI channel 11), the robot
// melody (channel 12), the open dialog and the save dialog.
inline constexpr int SongKind = 11;
inline constexpr int RobotKind = 12;
inline constexpr int OpenDialogKind = 5;
inline constexpr int SaveDialogKind = 6;

// "|", high byte, low byte of `value` (clamped to 0..MaxTimeMark).
SongText TimeMarkText(int value);

// The file of song slot `index` (0..7): `appFolder`/song<index + 1>.sng for SongKind,
// `appFolder`/robot<index + 1>.sng for RobotKind.
QString SongSlotFile(const QString& appFolder, int kind, int index);

// The bytes of the file at `path`, at most MaxSongFileBytes of them; empty when the file is
// missing, empty or unreadable.
SongText ReadSongText(const QString& path);
// Replaces the file at `path` with the bytes of `text`; false when it could not be written
// (an old file is then kept).
bool WriteSongText(const QString& path, const SongText& text);

// How a replay plays the stored key character `c`: a lower-case letter as its upper-case key
// with Shift (mode 1), a shifted symbol as its unshifted key with Shift, anything else as the
// exact character (mode -1); the broken bar as the backslash key with Shift. Returns
// {character, mode}.
std::pair<int, int> ReplayKeyOf(int c);

// The item text a song file gives its slot list entry: the file name without its last four
// characters ("/home/me/song3.sng" -> "song3").
QString SongItemText(const QString& path);

} // namespace steploom
