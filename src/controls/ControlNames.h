// The object names of a window's controls: each control is named after its member ("CmdStop"),
// each control of a row after the row and its index ("LblNote(3)"). The window tests find the
// controls by these names, as an accessibility tool would. UI thread.
#pragma once

#include <QLatin1String>
#include <QObject>
#include <QString>

#include <cstddef>
#include <initializer_list>

namespace steploom {

struct ControlName {
    QObject* control;
    const char* name;
};

inline void setControlNames(std::initializer_list<ControlName> controls) {
    for (const ControlName& c : controls) c.control->setObjectName(QLatin1String(c.name));
}

// `items`: an array or container of control pointers, named name(0), name(1), ...
template <typename Items> void setItemNames(const Items& items, const char* name) {
    std::size_t i = 0;
    for (const auto& item : items)
        item->setObjectName(QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(i++));
}

} // namespace steploom
