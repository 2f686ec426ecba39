// Finds a control of a window by its object name, as a person finds it on screen: the windows
// name each control after its member, the items of a row as name(index).
#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

namespace steploom {

template <class T, class Window> T* control(const Window& window, const char* name) {
    const QObject* root = &*window;
    T* found = root->template findChild<T*>(QLatin1String(name));
    if (!found) qFatal("no control %s in %s", name, root->metaObject()->className());
    return found;
}

template <class T, class Window> T* item(const Window& window, const char* name, qsizetype index) {
    const QObject* root = &*window;
    const QString itemName = QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(index);
    T* found = root->template findChild<T*>(itemName);
    if (!found)
        qFatal("no control %s in %s", qPrintable(itemName), root->metaObject()->className());
    return found;
}

} // namespace steploom
