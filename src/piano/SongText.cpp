/*
 * Builds and reads the parts of a song text: the three-character time mark, the slot file names, a
 * bounded read and an all-or-nothing write of a .sng file, the key a replay presses for a stored
 * character, and the list text of a slot. No function keeps state, and only ReadSongText and
 * WriteSongText touch the disk.
 */
#include "piano/SongText.h"

#include "engine/KeyTables.h"
#include "files/PathHelpers.h"
#include "piano/PianoKeys.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <string_view>

namespace steploom {

SongText TimeMarkText(int value) {
    // Example: 300 is inside 0..32767 and becomes the bytes 0x01 and 0x2C (256 + 44). Clamping
    // keeps the high byte at 0x7F or below, and negative values become 0.
    const int v = std::clamp(value, 0, MaxTimeMark);
    SongText mark;
    mark.append(TimeMarkChar);
    mark.append(static_cast<char>((v >> 8) & 0xFF));
    mark.append(static_cast<char>(v & 0xFF));
    return mark;
}

QString SongSlotFile(const QString& appFolder, int kind, int index) {
    // Any kind other than RobotKind gets the "song" prefix. Index 0 of RobotKind gives
    // "robot1.sng".
    const QString name = (kind == RobotKind ? QStringLiteral("robot") : QStringLiteral("song")) +
                         QString::number(index + 1) + QStringLiteral(".sng");
    return QDir(appFolder).filePath(name);
}

SongText ReadSongText(const QString& path) {
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return {};
    // Reading stops at MaxSongFileBytes, so a larger file comes back cut short rather than
    // refused.
    return ReadAtMost(file, MaxSongFileBytes);
}

bool WriteSongText(const QString& path, const SongText& text) {
    if (path.isEmpty()) return false;
    // QSaveFile writes to a temporary file and replaces the target only on commit(), so a short
    // write followed by cancelWriting() leaves any earlier file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(text) != text.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

std::pair<int, int> ReplayKeyOf(int c) {
    // Subtracting 32 moves 'a'..'z' to 'A'..'Z'. For example, 'c' (99) becomes 'C' (67), played
    // with Shift.
    if (c >= 'a' && c <= 'z') return {c - 32, ModeShift};
    if (c == ShiftBackslashChar) return {'\\', ModeShift};
    static constexpr std::string_view Shifted = "!\"#$%&()*+:<>?@^_{}~";
    // The range check keeps the cast to char inside ASCII, so bytes such as 0xA6 or 0 never match
    // one of the listed symbols.
    if (c > 0 && c < 128 && Shifted.find(static_cast<char>(c)) != std::string_view::npos)
        return {CharToKeyCode(static_cast<std::int16_t>(c)), ModeShift};
    return {c, ModeExact};
}

QString SongItemText(const QString& path) {
    const QString name = FileNameOf(path);
    // "song3.sng" gives "song3". The max with 0 matters because QString::left with a negative
    // count returns the whole string, so a name under four characters would otherwise be kept
    // whole instead of coming back empty.
    return name.left(std::max<qsizetype>(0, name.size() - 4));
}

} // namespace steploom
