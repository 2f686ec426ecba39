#include "song/ModMIDI.h"

#include "system/MidiWord.h"

#include <QSaveFile>
#include <QString>

#include <algorithm>

namespace steploom {

namespace {

// The bytes of a channel message `kind` on `channel`. Data bytes keep bit 7 clear (MidiWord::pack):
// a stray value from a damaged project must not turn into a status byte and derail every event
// after it.
void appendMessage(MidiBytes& out, int kind, int channel, int data1, int data2 = 0) {
    const MidiWord::Bytes message =
        MidiWord::unpack(MidiWord::pack(MidiWord::channelStatus(kind, channel), data1, data2));
    for (std::size_t i = 0; i < message.size; ++i)
        out.push(message.bytes[i]);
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

// Reads a variable-length quantity at `pos`; false when the take ends inside it or it runs
// past four bytes.
bool readVarLength(const MidiTrackBytes& t, std::size_t& pos, std::uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
        if (pos >= t.size()) return false;
        const std::uint8_t b = t[pos++];
        value = (value << 7) | (b & 0x7Fu);
        if ((b & 0x80) == 0) return true;
    }
    return false;
}

// Closes a take's notes that were never released (a key still held when the take was written):
// a note-off (velocity 0) for each, latest first, at the take's end and before its
// end-of-track event if it has one; a take whose events end with an end-of-track keeps its
// length, the first note-off taking that event's delta. A take that cannot be read (running
// status, a cut event) is left as it is.
MidiTrackBytes closeHangingNotes(const MidiTrackBytes& take) {
    struct Held {
        std::uint8_t channel, note;
    };
    std::vector<Held> held;
    std::size_t end = take.size(); // where the end-of-track event starts
    std::uint32_t endDelta = 0;
    std::size_t pos = 0;
    while (pos < take.size()) {
        const std::size_t eventStart = pos;
        std::uint32_t delta = 0;
        if (!readVarLength(take, pos, delta) || pos >= take.size()) return take;
        const std::uint8_t status = take[pos++];
        if (status == 0xFF) {
            if (pos >= take.size()) return take;
            const std::uint8_t type = take[pos++];
            std::uint32_t length = 0;
            if (!readVarLength(take, pos, length) || length > take.size() - pos) return take;
            pos += length;
            if (type == 0x2F) {
                end = eventStart;
                endDelta = delta;
                break;
            }
        } else if (status == 0xF0 || status == 0xF7) {
            std::uint32_t length = 0;
            if (!readVarLength(take, pos, length) || length > take.size() - pos) return take;
            pos += length;
        } else if (status >= 0x80 && status < 0xF0) {
            const int kind = status & 0xF0;
            const std::size_t dataBytes = MidiWord::channelDataLength(status);
            if (take.size() - pos < dataBytes) return take;
            const std::uint8_t channel = status & 0x0F;
            const std::uint8_t note = take[pos];
            const bool on = kind == MidiWord::NoteOn && take[pos + 1] != 0;
            const bool off =
                kind == MidiWord::NoteOff || (kind == MidiWord::NoteOn && take[pos + 1] == 0);
            if (on) held.push_back({channel, note});
            if (off) {
                const auto it = std::find_if(held.begin(), held.end(), [&](const Held& h) {
                    return h.channel == channel && h.note == note;
                });
                if (it != held.end()) held.erase(it);
            }
            pos += dataBytes;
        } else {
            return take; // running status or a system message a take never holds
        }
    }
    if (held.empty()) return take;
    MidiTrackBytes out(take.begin(), take.begin() + static_cast<std::ptrdiff_t>(end));
    std::int64_t delta = endDelta;
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        appendTo(out, ModMIDI::EncodeNoteOff(delta, it->note, 0, it->channel));
        delta = 0;
    }
    out.insert(out.end(), std::begin(EndOfTrack), std::end(EndOfTrack));
    return out;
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
    appendMessage(out, MidiWord::NoteOn, channel, note, velocity);
    LastMidiNote = static_cast<std::uint8_t>(note);
    return out;
}

MidiBytes ModMIDI::EncodeNoteOff(std::int64_t delta, int note, int velocity, int channel) {
    MidiBytes out = EncodeVarLength(delta);
    appendMessage(out, MidiWord::NoteOff, channel, note, velocity);
    return out;
}

MidiBytes ModMIDI::EncodeProgramChange(int program, int channel) {
    MidiBytes out;
    out.push(0x00);
    appendMessage(out, MidiWord::ProgramChange, channel, program);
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
    MidiTrackBytes extra = closeHangingNotes(extraTake);
    if (!endsWithEndOfTrack(extra))
        extra.insert(extra.end(), std::begin(EndOfTrack), std::end(EndOfTrack));
    appendText(out, "MTrk");
    appendTo(out, EncodeWord32(static_cast<std::uint32_t>(extra.size())));
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

bool ModMIDI::WriteMidiFile(const std::string& path, const MidiTrackBytes& extraTake) const {
    return WriteBytes(path, fileBytes(extraTake));
}

bool ModMIDI::WriteBytes(const std::string& path, const MidiTrackBytes& bytes) {
    if (path.empty()) return false;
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
