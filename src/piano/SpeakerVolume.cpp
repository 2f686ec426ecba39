/*
 * Sets the speakers' volume by percent. It tries the sound server first through the pactl
 * command-line tool, and if that fails it uses the Master element of ALSA's simple mixer on the
 * default card. RunPactl finds pactl on the PATH and blocks for up to PactlTimeoutMs at each wait.
 * Each public method checks the 0..100 range itself, because each one can be called on its own.
 */
#include "piano/SpeakerVolume.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <alsa/asoundlib.h>

#include <cmath>

namespace steploom {

namespace {

// The limit applies separately to starting pactl, to waiting for it to end, and to waiting after a
// kill.
constexpr int PactlTimeoutMs = 2000;

// Runs pactl with `args`; true when it ran and ended with status 0.
bool RunPactl(const QStringList& args) {
    const QString pactl = QStandardPaths::findExecutable(QStringLiteral("pactl"));
    if (pactl.isEmpty()) return false;
    QProcess p;
    p.setProgram(pactl);
    p.setArguments(args);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start();
    if (!p.waitForStarted(PactlTimeoutMs)) return false;
    if (!p.waitForFinished(PactlTimeoutMs)) {
        // A pactl that hangs is killed and then waited for, so it is not left running, and the
        // call counts as a failure.
        p.kill();
        p.waitForFinished(PactlTimeoutMs);
        return false;
    }
    // A crash counts as a failure even if it left an exit code of 0.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

bool SystemSpeakerVolume::SetVolume(int percent) {
    if (percent < 0 || percent > 100) return false;
    // The sound server owns the device when it runs: a change made on the card underneath it
    // would be overwritten by the server's own volume.
    if (SetSoundServerVolume(percent)) return true;
    return SetAlsaMasterVolume(percent);
}

bool SystemSpeakerVolume::SetSoundServerVolume(int percent) {
    if (percent < 0 || percent > 100) return false;
    // "pactl info" fails when no server answers.
    if (!RunPactl({QStringLiteral("info")})) return false;
    return RunPactl({QStringLiteral("set-sink-volume"), QStringLiteral("@DEFAULT_SINK@"),
                     QString::number(percent) + QLatin1Char('%')});
}

bool SystemSpeakerVolume::SetAlsaMasterVolume(int percent) {
    if (percent < 0 || percent > 100) return false;
    snd_mixer_t* mixer = nullptr;
    // If open fails, nothing needs closing. After it succeeds, every path below reaches
    // snd_mixer_close.
    if (snd_mixer_open(&mixer, 0) < 0 || !mixer) return false;
    bool ok = false;
    if (snd_mixer_attach(mixer, "default") >= 0 &&
        snd_mixer_selem_register(mixer, nullptr, nullptr) >= 0 && snd_mixer_load(mixer) >= 0) {
        snd_mixer_selem_id_t* sid = nullptr;
        if (snd_mixer_selem_id_malloc(&sid) >= 0) {
            snd_mixer_selem_id_set_index(sid, 0);
            snd_mixer_selem_id_set_name(sid, "Master");
            snd_mixer_elem_t* elem = snd_mixer_find_selem(mixer, sid);
            long min = 0, max = 0;
            if (elem && snd_mixer_selem_has_playback_volume(elem) &&
                snd_mixer_selem_get_playback_volume_range(elem, &min, &max) >= 0 && max > min) {
                // Example: with a range of 0..87 and 50 percent, 50 × 87 / 100 = 43.5, and lround
                // gives 44.
                const long value = min + std::lround(static_cast<double>(percent) *
                                                     static_cast<double>(max - min) / 100.0);
                ok = snd_mixer_selem_set_playback_volume_all(elem, value) >= 0;
            }
            // The id is freed whether or not the element was found or set.
            snd_mixer_selem_id_free(sid);
        }
    }
    snd_mixer_close(mixer);
    return ok;
}

} // namespace steploom
