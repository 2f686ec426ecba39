#include "files/SampleDecoder.h"

#include "files/WaveFile.h"

#include <QFile>
#include <QIODevice>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

namespace steploom {

namespace {

using Outcome = SampleDecodeResult::Outcome;

SampleDecodeResult refused(Outcome outcome, std::string detail) {
    return {outcome, std::move(detail)};
}

// libsndfile's view of the device from `base` on: a WAV file's RIFF chunk may follow other
// chunks, and libsndfile expects it at the start.
struct DeviceView {
    QIODevice* device;
    sf_count_t base;
    sf_count_t pos = 0;

    sf_count_t length() const { return std::max<sf_count_t>(0, device->size() - base); }
};

sf_count_t viewLength(void* user) {
    return static_cast<DeviceView*>(user)->length();
}

sf_count_t viewSeek(sf_count_t offset, int whence, void* user) {
    auto* v = static_cast<DeviceView*>(user);
    sf_count_t from = 0;
    if (whence == SEEK_CUR)
        from = v->pos;
    else if (whence == SEEK_END)
        from = v->length();
    // Offsets come from the file's own fields: no sum may overflow.
    if (offset > std::numeric_limits<sf_count_t>::max() - from) return -1;
    const sf_count_t next = from + offset;
    if (next < 0) return -1;
    v->pos = next;
    return v->pos;
}

sf_count_t viewRead(void* out, sf_count_t count, void* user) {
    auto* v = static_cast<DeviceView*>(user);
    if (count <= 0 || v->pos >= v->length()) return 0;
    count = std::min(count, v->length() - v->pos);
    if (!v->device->seek(v->base + v->pos)) return 0;
    const qint64 got = v->device->read(static_cast<char*>(out), count);
    if (got <= 0) return 0;
    v->pos += got;
    return got;
}

sf_count_t viewWrite(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t viewTell(void* user) {
    return static_cast<DeviceView*>(user)->pos;
}

struct SndfileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

std::string formatName(int format) {
    SF_FORMAT_INFO info{};
    info.format = format;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name)
        return info.name;
    char hex[24];
    std::snprintf(hex, sizeof hex, "format 0x%X", static_cast<unsigned>(format));
    return hex;
}

// The sample width of the encodings a slot plays; 0 for the others.
int widthOf(int subtype) {
    switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return 8;
    case SF_FORMAT_PCM_16:
        return 16;
    case SF_FORMAT_PCM_24:
        return 24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return 32;
    default:
        return 0;
    }
}

// "mono 16-bit PCM", "stereo 32-bit float", "6 channels of 64-bit float".
std::string describe(const SF_INFO& info) {
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    std::string encoding;
    if (subtype == SF_FORMAT_FLOAT)
        encoding = "32-bit float";
    else if (subtype == SF_FORMAT_DOUBLE)
        encoding = "64-bit float";
    else if (subtype == SF_FORMAT_VORBIS)
        encoding = "Vorbis";
    else if (const int width = widthOf(subtype))
        encoding = std::to_string(width) + "-bit PCM";
    else
        encoding = formatName(subtype);
    if (info.channels == 1) return "mono " + encoding;
    if (info.channels == 2) return "stereo " + encoding;
    return std::to_string(info.channels) + " channels of " + encoding;
}

// The containers and encodings a slot plays.
bool playable(const SF_INFO& info) {
    const int major = info.format & SF_FORMAT_TYPEMASK;
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    switch (major) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_AIFF:
    case SF_FORMAT_FLAC:
        return widthOf(subtype) != 0;
    case SF_FORMAT_OGG:
        return subtype == SF_FORMAT_VORBIS;
    default:
        return false;
    }
}

std::string checkReason(WaveCheck check, const WaveFile& wave) {
    switch (check) {
    case WaveCheck::NoFormat:
        return "no \"fmt \" chunk";
    case WaveCheck::FormatCutShort:
        return "the \"fmt \" chunk is cut short";
    case WaveCheck::NoData:
        return "no sound data";
    case WaveCheck::Compressed: {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%04X", wave.formatTag);
        return std::string("compressed WAV (format tag ") + hex + ")";
    }
    case WaveCheck::NotWave:
    case WaveCheck::Passed:
        break;
    }
    return {};
}

// What the first bytes claim the file to be ("FLAC", "Ogg", "AIFF"), for telling a damaged file
// from a foreign one; empty for anything else.
std::string claimedKind(QIODevice& device) {
    char head[12] = {};
    if (!device.seek(0) || device.read(head, sizeof head) < 12) return {};
    const std::string magic(head, 4);
    const std::string form(head + 8, 4);
    if (magic == "fLaC") return "FLAC";
    if (magic == "OggS") return "Ogg";
    if (magic == "FORM" && (form == "AIFF" || form == "AIFC")) return "AIFF";
    return {};
}

std::string undecodable(const std::string& kind) {
    return "the " + kind + " data cannot be decoded";
}

std::int16_t toPcm16(float v) {
    if (std::isnan(v)) return 0;
    const long s = std::lrint(std::clamp(v, -1.0f, 1.0f) * 32768.0f);
    return static_cast<std::int16_t>(std::clamp<long>(s, -32768, 32767));
}

} // namespace

std::string SampleDecodeResult::reasonLine() const {
    switch (outcome) {
    case Outcome::Unsupported:
        return "unsupported format: " + detail;
    case Outcome::Damaged:
        return "file is damaged: " + detail;
    case Outcome::Decoded:
    case Outcome::Unreadable:
        break;
    }
    return {};
}

SampleDecodeResult SampleDecoder::decode(QIODevice& device, PcmSound& sound) {
    if (!device.isReadable() || device.isSequential())
        return refused(Outcome::Unreadable, "the file cannot be read");
    if (device.size() == 0) return refused(Outcome::Damaged, "the file is empty");

    // A RIFF file is a WAV file only when the check passes it.
    WaveFile wave;
    const WaveCheck check = CheckWaveStructure(device, wave);
    const bool isWave = check != WaveCheck::NotWave;
    if (isWave && check != WaveCheck::Passed)
        return refused(check == WaveCheck::Compressed ? Outcome::Unsupported : Outcome::Damaged,
                       checkReason(check, wave));

    DeviceView view{&device, isWave ? wave.riffOffset : 0};
    SF_VIRTUAL_IO io{viewLength, viewSeek, viewRead, viewWrite, viewTell};
    SF_INFO info{};
    SndfileHandle file(sf_open_virtual(&io, SFM_READ, &info, &view));
    // libsndfile's own error texts name its internals, so the reason names the kind of file.
    const std::string kind = isWave ? std::string("WAV") : claimedKind(device);
    if (!file) {
        if (!kind.empty()) return refused(Outcome::Damaged, undecodable(kind));
        return refused(Outcome::Unsupported, "not a WAV, FLAC, Ogg Vorbis or AIFF file");
    }

    const int major = info.format & SF_FORMAT_TYPEMASK;
    const bool waveMajor = major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX;
    if (waveMajor && !isWave) // not the little-endian RIFF form the check reads
        return refused(Outcome::Unsupported, "big-endian WAV (RIFX)");
    if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX && major != SF_FORMAT_AIFF &&
        major != SF_FORMAT_FLAC && major != SF_FORMAT_OGG)
        return refused(Outcome::Unsupported, formatName(major));
    if (info.channels < 1) return refused(Outcome::Damaged, "no channels");
    if (!playable(info) || info.channels > MaxChannels)
        return refused(Outcome::Unsupported, describe(info));
    if (info.samplerate < 1 || info.samplerate > MaxRate)
        return refused(Outcome::Unsupported,
                       "a sample rate of " + std::to_string(info.samplerate) + " Hz");

    const int inChannels = info.channels;
    const int outChannels = std::min(inChannels, 2);
    // Ten minutes, unless that would be more bytes than a slot holds (high rates in stereo).
    const std::int64_t maxFramesInTime = std::int64_t{MaxSeconds} * info.samplerate;
    const std::int64_t maxFramesInBytes = MaxSampleBytes / (2 * outChannels);
    const std::int64_t maxFrames = std::min(maxFramesInTime, maxFramesInBytes);
    const std::string tooLong =
        maxFramesInTime <= maxFramesInBytes
            ? "longer than " + std::to_string(MaxSeconds / 60) + " minutes"
            : "more than " + std::to_string(MaxSampleBytes / (1024 * 1024)) + " MB of sound";
    // A declared length is only a claim, so nothing is reserved from it beyond the limit; a
    // length above the limit is refused before anything is decoded.
    if (info.frames > maxFrames && info.frames != SF_COUNT_MAX)
        return refused(Outcome::Unsupported, tooLong);

    // Samples read as float in -1..1 whatever their width; float files may go beyond and are
    // clipped when they become 16-bit.
    sf_command(file.get(), SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    constexpr sf_count_t Block = 4096;
    std::vector<float> block(static_cast<std::size_t>(Block * inChannels));
    std::vector<std::uint8_t> data;
    if (info.frames > 0 && info.frames <= maxFrames)
        data.reserve(static_cast<std::size_t>(info.frames) * 2 * outChannels);
    std::int64_t frames = 0;
    auto put = [&data](float v) {
        const auto s = static_cast<std::uint16_t>(toPcm16(v));
        data.push_back(static_cast<std::uint8_t>(s & 0xFF));
        data.push_back(static_cast<std::uint8_t>(s >> 8));
    };
    for (;;) {
        const sf_count_t got = sf_readf_float(file.get(), block.data(), Block);
        if (got <= 0) break;
        if (frames + got > maxFrames) return refused(Outcome::Unsupported, tooLong);
        frames += got;
        for (sf_count_t f = 0; f < got; ++f) {
            const float* in = block.data() + f * inChannels;
            if (inChannels <= 2) {
                for (int c = 0; c < inChannels; ++c)
                    put(in[c]);
                continue;
            }
            // More channels: the even ones (left, centre, rear left, ...) make the left side,
            // the odd ones the right, each side averaged so that nothing clips.
            float left = 0.0f, right = 0.0f;
            for (int c = 0; c < inChannels; ++c)
                (c % 2 ? right : left) += in[c];
            put(left / static_cast<float>((inChannels + 1) / 2));
            put(right / static_cast<float>(inChannels / 2));
        }
    }
    if (frames == 0)
        return refused(Outcome::Damaged, sf_error(file.get()) != SF_ERR_NO_ERROR && !kind.empty()
                                             ? undecodable(kind)
                                             : std::string("no sound data"));

    PcmSound out;
    out.channels = outChannels;
    out.bitsPerSample = 16;
    out.sampleRate = info.samplerate;
    out.data = std::move(data);
    sound = std::move(out);
    return {};
}

SampleDecodeResult SampleDecoder::decodeFile(const QString& path, PcmSound& sound) {
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return refused(Outcome::Unreadable, "the file cannot be read");
    return decode(file, sound);
}

} // namespace steploom
