#include "piano/PianoKeys.h"

#include "engine/InstrumentNames.h"

namespace steploom {

namespace {

constexpr int TabChar = 9;

int ShiftedIndex(int c) {
    switch (c) {
    case '2': return 29;
    case '3': return 30;
    case '5': return 31;
    case '6': return 32;
    case '7': return 33;
    case '9': return 34;
    case '0': return 35;
    case '=': return 36;
    case '\\': return 37;
    case 'S': return 38;
    case 'F': return 39;
    case 'G': return 40;
    case 'J': return 41;
    case 'K': return 42;
    case 'L': return 43;
    case '"': return 44;
    case '\'': return 44;
    case '/': return 22;
    case '{': return 11;
    case '}': return 12;
    case '<': return 20;
    case '>': return 21;
    case '?': return 22;
    default: return IndexIn(KeyMap, c) - 7;
    }
}

} // namespace

int IndexIn(std::string_view table, int character) {
    if (character <= 0 || character > 255)
        return 0;
    const auto at = table.find(static_cast<char>(character));
    return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

int KeyIndexOf(int character, int mode) {
    if (character == TabChar)
        return 7;
    if (mode == ModeExact)
        return IndexIn(KeyMap, character);
    if (mode == ModeNoShift) {
        if (character >= 'a' && character <= 'z')
            character -= 32;
        if (character == 'A')
            return IndexIn(KeyMap, '\\');
        return IndexIn(KeyMap, character);
    }
    if (mode == ModeShift)
        return ShiftedIndex(character);
    return 0;
}

QString NoteNameOf(int position) {
    if (position < 1 || position > PianoPositions)
        return {};
    return QString::fromLatin1(NoteNames.substr(4 * (position - 1), 4));
}

int KeyCharOf(int position) {
    if (position < 1 || position > PianoPositions)
        return 0;
    return static_cast<unsigned char>(KeyMap[position - 1]);
}

int ButtonOfPosition(int position) {
    return position >= 1 && position <= WhiteKeyCount + BlackKeyCount ? position - 1 : -1;
}

int PositionOfButton(int button) {
    return button >= 0 && button < WhiteKeyCount + BlackKeyCount ? button + 1 : 0;
}

QString WhiteKeyLabel(int whiteKey) {
    if (whiteKey < 0 || whiteKey >= WhiteKeyCount)
        return {};
    return QString(QChar(KeyMap[whiteKey]));
}

QString BlackKeyLabel(int blackKey) {
    static const char* const Labels[BlackKeyCount] = {"@", "#", "%", "^", "` &", "2", "3",
                                                      "5", "6", "7", "9", "0", "=", "\\ A",
                                                      "S", "F", "G", "J", "K", "L"};
    if (blackKey < 0 || blackKey >= BlackKeyCount)
        return {};
    return QString::fromLatin1(Labels[blackKey]);
}

QString OctaveRowLabel(int whiteKey) {
    if (whiteKey < 0 || whiteKey >= WhiteKeyCount)
        return {};
    return QString(QChar("CDEFGAB"[whiteKey % 7]));
}

QString KeyTooltip(int button, bool drumMode) {
    if (!drumMode || button < 0 || button >= WhiteKeyCount + BlackKeyCount)
        return {};
    int note;
    if (button < 7)
        note = 75 + button;
    else if (button < WhiteKeyCount)
        note = 35 + button - 7;
    else
        note = 56 + button - WhiteKeyCount;
    return QString::fromStdString(DrumName(note));
}

} // namespace steploom
