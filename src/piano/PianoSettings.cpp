/*
 * Converts the piano window's stored setting texts into control values and back, and wraps that in
 * the window's open and close steps. StoredNumber parses each text. LoadPianoSettings reads every
 * key through it with a fallback and passes the result to the keyboard's setter, while
 * SavePianoSettings writes the controls back as whole-number texts. OpenPiano resets the chord,
 * instruments and slots before loading, then calls UseMidiOut with 0 and then 1. ClosePiano
 * cancels pending chord notes, saves, then calls UseMidiOut with 0.
 */
#include "piano/PianoSettings.h"

#include "files/SettingsStore.h"
#include "piano/PianoKeyboard.h"

#include <QDir>

#include <cmath>

namespace steploom {

int StoredNumber(const QString& text) {
    // Val: blanks skipped, an optional sign, digits with at most one decimal point.
    const QString t = text.trimmed();
    qsizetype i = 0;
    QString number;
    // A sign is accepted only as the first character after trimming, so "-7" gives -7 but "7-"
    // stops at the sign and gives 7.
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
        number += t[i++];
    bool point = false;
    for (; i < t.size() && number.size() < 40; ++i) {
        const QChar ch = t[i];
        if (ch.isDigit() && ch.unicode() < 128)
            number += ch;
        else if (ch == QLatin1Char('.') && !point) {
            point = true;
            number += ch;
        } else
            break;
    }
    bool ok = false;
    const double value = number.toDouble(&ok);
    // An empty text, a lone sign or a lone "." fails to parse, giving 0, so "abc" yields 0.
    if (!ok || !std::isfinite(value))
        return 0;
    // In the default rounding mode nearbyint rounds ties to even, so "2.5" gives 2 and "3.5" gives
    // 4.
    const double rounded = std::nearbyint(value);
    // The range is checked before the cast because converting an out-of-range double to int is
    // undefined.
    if (rounded < -2147483648.0 || rounded > 2147483647.0)
        return 0;
    return static_cast<int>(rounded);
}

void LoadPianoSettings(const SettingsStore& store, PianoKeyboard& piano) {
    const auto get = [&](const char* name, const char* fallback) {
        return StoredNumber(store.GetSetting(QString::fromLatin1(name), QString::fromLatin1(fallback)));
    };
    piano.setTone(get("tone", "0"));
    piano.setChordDelay(get("chorddelay", "0"));
    piano.setDxVolume(get("dxvolume", "0"));
    piano.setVolume(get("volume", "100"));
    piano.setInstrument(get("Instrument1", "0"));
    piano.setAltInstrument(get("Instrument2", "25"));
    piano.setChord(get("AutoChord", "0"));
    piano.setSongSlot(get("Song1", "0"));
    piano.setRobotSlot(get("Song2", "0"));
    piano.setOctaveOption(get("Octave", "2"));
    // The switches take 0 and 1 only, as their check boxes do.
    const auto setSwitch = [&](const char* name, const char* fallback, auto setter) {
        const int v = get(name, fallback);
        // Any other number, such as "2" for Drums, leaves the switch unchanged.
        if (v == 0 || v == 1)
            (piano.*setter)(v == 1);
    };
    setSwitch("Drums", "0", &PianoKeyboard::setDrums);
    setSwitch("ShowKeys", "0", &PianoKeyboard::setShowKeys);
    setSwitch("Reverb", "1", &PianoKeyboard::setReverb);
    setSwitch("Advanced", "0", &PianoKeyboard::setAdvanced);
}

void SavePianoSettings(SettingsStore& store, const PianoKeyboard& piano) {
    const PianoControls& c = piano.controls();
    const auto put = [&](const char* name, int value) {
        store.SaveSetting(QString::fromLatin1(name), QString::number(value));
    };
    put("tone", c.tone);
    put("chorddelay", c.chordDelay);
    put("dxvolume", c.dxVolume);
    put("volume", c.volume);
    put("Instrument1", c.instrument);
    put("Instrument2", c.altInstrument);
    put("AutoChord", c.chord);
    put("Song1", c.songSlot);
    put("Song2", c.robotSlot);
    put("Octave", c.octaveOption);
    put("Drums", c.drums ? 1 : 0);
    put("ShowKeys", c.showKeys ? 1 : 0);
    put("Reverb", c.reverb ? 1 : 0);
    put("Advanced", c.advanced ? 1 : 0);
}

void OpenPiano(PianoKeyboard& piano, const SettingsStore& store, const QString& appFolder) {
    piano.setCustomChords(
        LoadCustomChords(QDir(appFolder).filePath(QStringLiteral("chords.txt"))));
    // These resets matter when a stored value is refused by its setter: the control then keeps
    // these values instead of the previous window's.
    piano.setChord(0);
    piano.setInstrument(DefaultInstrument);
    piano.setAltInstrument(DefaultAltInstrument);
    piano.setSongSlot(0);
    piano.setRobotSlot(0);
    LoadPianoSettings(store, piano);
    piano.UseMidiOut(0);
    piano.UseMidiOut(1);
}

void ClosePiano(PianoKeyboard& piano, SettingsStore& store) {
    piano.cancelChordNotes();
    SavePianoSettings(store, piano);
    piano.UseMidiOut(0);
}

} // namespace steploom
