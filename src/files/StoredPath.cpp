/*
 * Converts a path to stored bytes and back: Latin-1 when every character fits in it, otherwise
 * UTF-8, so each kind of stored path reads back as it was written.
 */
#include "files/StoredPath.h"

#include <QStringDecoder>

namespace steploom {

QByteArray EncodeStoredPath(const QString& path) {
    for (const QChar c : path)
        if (c.unicode() > 0xFF) return path.toUtf8();
    return path.toLatin1();
}

QString DecodeStoredPath(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    // Text that decodes as UTF-8 yet fits Latin-1 was stored as Latin-1: bytes 0xC3 0xA9 decode to
    // é, so they are read back as the two Latin-1 characters.
    if (!utf8.hasError())
        for (const QChar c : text)
            if (c.unicode() > 0xFF) return text;
    return QString::fromLatin1(bytes);
}

} // namespace steploom
