#include "song/ModMIDI.h"

#include <QSaveFile>
#include <QString>

#include <algorithm>

namespace steploom {

namespace {

// Data bytes keep bit 7 clear: a stray value from a damaged project must not turn into a status
// byte and derail every event after it.
std::uint8_t dataByte(int v) {
    return static_cast<std::uint8_t>(v & 0x7F);
}
std::uint8_t statusByte(int kind, int channel) {
    return static_cast<std::uint8_t>(kind | (channel & 0x0F));
}

void appendTo(MidiTrackBytes& out, const MidiBytes& b) {
    // Byte by byte: GCC 12 at -O3 misreads a ranged insert from the fixed buffer as overflowing.
    for (const std::uint8_t byte : b)
        out.push_back(byte);
}

void appendText(MidiTrackBytes& out, const char* fourCC) {
    out.insert(out.end(), fourCC, fourCC + 4);
}

constexpr std::uint8_t EndOfTrack[4] = {0x00, 0xFF, 0x2F, 0x00};

bool endsWithEndOfTrack(const MidiTrackBytes& t) {
    return t.size() >= 3 && t[t.size() - 3] == 0xFF && t[t.size() - 2] == 0x2F &&
           t[t.size() - 1] == 0x00;
}

} // namespace

void ModMIDI::ResetMidiTrack() {
    MidiTake.clear();
    LastMidiProgram = -8;
    LastMidiNote = 0;
    PendingNoteOffs.clear();
}

MidiBytes ModMIDI::EncodeVarLength(std::int64_t value) {
    const auto v = static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, 0, MaxVarLength));
    std::uint8_t groups[4];
    int n = 0;
    std::uint32_t rest = v;
    do {
        groups[n++] = static_cast<std::uint8_t>(rest & 0x7F);
        rest >>= 7;
    } while (rest != 0);
    MidiBytes out;
    for (int i = n - 1; i >= 0; --i)
        out.push(static_cast<std::uint8_t>(groups[i] | (i > 0 ? 0x80 : 0x00)));
    return out;
}

MidiBytes ModMIDI::EncodeNoteOn(std::int64_t delta, int note, int velocity, int channel) {
    MidiBytes out = EncodeVarLength(delta);
    out.push(statusByte(0x90, channel));
    out.push(dataByte(note));
    out.push(dataByte(velocity));
    LastMidiNote = static_cast<std::uint8_t>(note);
    return out;
}

MidiBytes ModMIDI::EncodeNoteOff(std::int64_t delta, int note, int velocity, int channel) {
    MidiBytes out = EncodeVarLength(delta);
    out.push(statusByte(0x80, channel));
    out.push(dataByte(note));
    out.push(dataByte(velocity));
    return out;
}

MidiBytes ModMIDI::EncodeProgramChange(int program, int channel) {
    MidiBytes out;
    out.push(0x00);
    out.push(statusByte(0xC0, channel));
    out.push(dataByte(program));
    LastMidiProgram = static_cast<std::int16_t>(program);
    return out;
}

MidiBytes ModMIDI::EncodeWord16(std::uint32_t value) {
    MidiBytes out;
    out.push(static_cast<std::uint8_t>((value >> 8) & 0xFF));
    out.push(static_cast<std::uint8_t>(value & 0xFF));
    return out;
}

MidiBytes ModMIDI::EncodeWord32(std::uint32_t value) {
    MidiBytes out;
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push(static_cast<std::uint8_t>((value >> shift) & 0xFF));
    return out;
}

void ModMIDI::FinishMidiFile(int division) {
    MidiTake.insert(MidiTake.end(), std::begin(EndOfTrack), std::end(EndOfTrack));
    MidiTrackBytes h;
    h.reserve(HeaderSize);
    appendText(h, "MThd");
    appendTo(h, EncodeWord32(6));
    appendTo(h, EncodeWord16(0));
    appendTo(h, EncodeWord16(1));
    appendTo(h, EncodeWord16(static_cast<std::uint32_t>(division)));
    appendText(h, "MTrk");
    appendTo(h, EncodeWord32(static_cast<std::uint32_t>(MidiTake.size())));
    std::copy(h.begin(), h.end(), MidiHeader.begin());
}

MidiTrackBytes ModMIDI::fileBytes(const MidiTrackBytes& extraTake) const {
    MidiTrackBytes out(MidiHeader.begin(), MidiHeader.end());
    out.insert(out.end(), MidiTake.begin(), MidiTake.end());
    if (extraTake.empty()) return out;
    // Format 1 with two tracks: the song, then the recording made along with it.
    out[9] = 1;
    out[11] = 2;
    MidiTrackBytes extra = extraTake;
    if (!endsWithEndOfTrack(extra))
        extra.insert(extra.end(), std::begin(EndOfTrack), std::end(EndOfTrack));
    appendText(out, "MTrk");
    appendTo(out, EncodeWord32(static_cast<std::uint32_t>(extra.size())));
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

bool ModMIDI::WriteMidiFile(const std::string& path, const MidiTrackBytes& extraTake) const {
    if (path.empty()) return false;
    const MidiTrackBytes bytes = fileBytes(extraTake);
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) return false;
    const auto size = static_cast<qint64>(bytes.size());
    if (file.write(reinterpret_cast<const char*>(bytes.data()), size) != size) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace steploom
