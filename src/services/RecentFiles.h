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
    // Writes what is still held.
    ~RecentFiles();

    QStringList files() const { return m_files; }
    // To the top; a name already there (DOS names ignore case) moves up instead.
    void add(const QString& dosPath);
    void remove(const QString& dosPath);
    // Reads the store again.
    void load();
    // While held, the list changes in memory only; the release writes what changed, once.
    // (A start holds the write of its first file until its window is on screen: the write
    // waits for the disk.)
    void holdSaves();
    void releaseSaves();

private:
    void save();

    SettingsStore& m_settings;
    QStringList m_files;
    QStringList m_saved; // slot values as in the store
    bool m_held = false;
};

} // namespace kv
