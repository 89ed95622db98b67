#pragma once

#include <QString>
#include <QStringList>

namespace kv {

class SettingsStore;

// The files last opened or saved, newest first, kept in the settings store beside the
// window placement ("KV-Win", "Settings", "RecentFile1" ... "RecentFile8").
class RecentFiles
{
public:
    static constexpr int Limit = 8;

    explicit RecentFiles(SettingsStore& settings);

    QStringList files() const { return m_files; }
    // To the top; a name already there (DOS names ignore case) moves up instead.
    void add(const QString& dosPath);
    void remove(const QString& dosPath);
    // Reads the store again.
    void load();

private:
    void save();

    SettingsStore& m_settings;
    QStringList m_files;
    QStringList m_saved; // slot values as in the store
};

} // namespace kv
