// How a sample path is stored in a project file: Latin-1, or UTF-8 when Latin-1 cannot hold
// it. The project writer and the crash guard's recovery file both store paths this way; the
// reader takes UTF-8 only for text that Latin-1 could not have held. Any thread.
#pragma once

#include <QByteArray>
#include <QString>

namespace steploom {

QByteArray EncodeStoredPath(const QString& path);
QString DecodeStoredPath(const QByteArray& bytes);

} // namespace steploom
