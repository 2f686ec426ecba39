// A short 16-bit mono PCM WAV file for the window tests (200 bytes of data at `rate`).
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

inline QString writeWave(const QString& path, int rate = 22050) {
    QByteArray b("RIFF");
    auto le32 = [&](quint32 v) { b.append(reinterpret_cast<const char*>(&v), 4); };
    auto le16 = [&](quint16 v) { b.append(reinterpret_cast<const char*>(&v), 2); };
    const int bytes = 200;
    le32(36 + bytes);
    b.append("WAVEfmt ");
    le32(16);
    le16(1);
    le16(1);
    le32(static_cast<quint32>(rate));
    le32(static_cast<quint32>(rate * 2));
    le16(2);
    le16(16);
    b.append("data");
    le32(bytes);
    b.append(QByteArray(bytes, '\x10'));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(b);
    return path;
}
