// The values the program keeps between runs: an INI file under the user's config folder
// (~/.config/Tonnika/Tonnika - StepLoom.ini), organisation "Tonnika", application
// "Tonnika - StepLoom", with the sub-keys "Recent Files", "Recent Samples", "Settings" and
// "Last Folder" as groups and the value names unchanged. All values are text; numbers are
// stored as decimal text. Every failure is silent: a value that cannot be read gives the
// default, a value that cannot be written is skipped. UI thread only.
#pragma once

#include <QString>

#include <memory>
#include <optional>

class QSettings;

namespace steploom {

inline constexpr const char* RecentFilesKey = "Recent Files";
inline constexpr const char* RecentSamplesKey = "Recent Samples";
inline constexpr const char* SettingsKey = "Settings";
inline constexpr const char* LastFolderKey = "Last Folder";

class SettingsStore {
public:
    // The user's settings file.
    SettingsStore();
    // A settings file at `iniPath` (tests, or a portable set-up).
    explicit SettingsStore(const QString& iniPath);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // A value of "Settings", or `defaultValue` when it is absent or unreadable.
    QString GetSetting(const QString& name, const QString& defaultValue) const;
    // Writes a value of "Settings".
    void SaveSetting(const QString& name, const QString& value);

    // A value of any sub-key. Absent when missing, when it is not text, or when it does not fit
    // a read buffer of `bufferBytes` (the text plus its terminating NUL, counted in UTF-8);
    // the text is cut at its first NUL.
    std::optional<QString> read(const QString& subKey, const QString& name,
                                int bufferBytes = 260) const;
    void write(const QString& subKey, const QString& name, const QString& value);
    // Deletes a value; nothing when it is absent.
    void remove(const QString& subKey, const QString& name);
    // Whether the sub-key holds any value (the key "exists").
    bool hasKey(const QString& subKey) const;

    // Writes pending changes to disk now (they are written at destruction in any case).
    void sync();
    QString fileName() const;

private:
    std::unique_ptr<QSettings> settings;
};

} // namespace steploom
