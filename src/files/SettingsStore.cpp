/*
 * Wraps one QSettings INI store in which every value lives at subKey/name, so each sub-key acts as
 * a group. GetSetting and SaveSetting are read and write fixed to the Settings group. read hands
 * back nothing for an unusable value, and the caller then supplies the default.
 */
#include "files/SettingsStore.h"

#include <QSettings>

namespace steploom {

namespace {
QString keyOf(const QString& subKey, const QString& name) {
    return subKey + '/' + name;
}
} // namespace

SettingsStore::SettingsStore()
    : settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                           QStringLiteral("Tonnika"),
                                           QStringLiteral("Tonnika - StepLoom"))) {}

SettingsStore::SettingsStore(const QString& iniPath)
    : settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat)) {}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::GetSetting(const QString& name, const QString& defaultValue) const {
    return read(QString::fromLatin1(SettingsKey), name).value_or(defaultValue);
}

void SettingsStore::SaveSetting(const QString& name, const QString& value) {
    write(QString::fromLatin1(SettingsKey), name, value);
}

std::optional<QString> SettingsStore::read(const QString& subKey, const QString& name,
                                           int bufferBytes) const {
    const QVariant v = settings->value(keyOf(subKey, name));
    // A value not held as a string gives nothing, so GetSetting falls back to its default.
    if (!v.isValid() || v.typeId() != QMetaType::QString) return std::nullopt;
    QString text = v.toString();
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0) text.truncate(nul);
    // The limit counts UTF-8 bytes plus the NUL: with the default 260, a 259-byte text passes and
    // a 260-byte one does not.
    if (text.toUtf8().size() + 1 > bufferBytes) return std::nullopt;
    return text;
}

void SettingsStore::write(const QString& subKey, const QString& name, const QString& value) {
    settings->setValue(keyOf(subKey, name), value);
}

void SettingsStore::remove(const QString& subKey, const QString& name) {
    settings->remove(keyOf(subKey, name));
}

bool SettingsStore::hasKey(const QString& subKey) const {
    // The group is closed again so that later keys are not read relative to it.
    settings->beginGroup(subKey);
    const bool any = !settings->childKeys().isEmpty();
    settings->endGroup();
    return any;
}

void SettingsStore::sync() {
    settings->sync();
}

QString SettingsStore::fileName() const {
    return settings->fileName();
}

} // namespace steploom
