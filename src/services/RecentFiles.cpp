/*
 * Keeps the recent-files list in memory and mirrors it to eight slot keys of the settings store,
 * loading at construction. m_saved tracks what each slot holds, so a save writes only the slots
 * that changed. holdSaves defers writes until releaseSaves or destruction.
 */
#include "services/RecentFiles.h"

#include "platform/RuntimeError.h"
#include "platform/SettingsStore.h"

namespace kv {

namespace {

const QString App = QStringLiteral("KV-Win");
const QString Section = QStringLiteral("Settings");

QString slotKey(int n)
{
    return QStringLiteral("RecentFile%1").arg(n);
}

} // namespace

RecentFiles::RecentFiles(SettingsStore& settings) : m_settings(settings)
{
    load();
}

RecentFiles::~RecentFiles()
{
    releaseSaves();
}

void RecentFiles::holdSaves()
{
    m_held = true;
}

void RecentFiles::releaseSaves()
{
    if (!m_held)
        return;
    m_held = false;
    save();
}

void RecentFiles::load()
{
    m_files.clear();
    m_saved.clear();
    try {
        for (int n = 1; n <= Limit; ++n) {
            const QString path = m_settings.get(App, Section, slotKey(n)).trimmed();
            // Every slot's raw value is recorded, even blanks and duplicates, so a later save
            // rewrites a slot whose file was dropped here.
            m_saved.append(path);
            if (!path.isEmpty() && !m_files.contains(path, Qt::CaseInsensitive))
                m_files.append(path);
        }
    } catch (const RuntimeError&) {
        // An unreadable store starts an empty list.
    }
}

void RecentFiles::add(const QString& dosPath)
{
    if (dosPath.isEmpty())
        return;
    m_files.removeIf([&](const QString& f) { return f.compare(dosPath, Qt::CaseInsensitive) == 0; });
    m_files.prepend(dosPath);
    while (m_files.size() > Limit)
        m_files.removeLast();
    save();
}

void RecentFiles::remove(const QString& dosPath)
{
    if (m_files.removeIf([&](const QString& f) { return f.compare(dosPath, Qt::CaseInsensitive) == 0; }) > 0)
        save();
}

void RecentFiles::save()
{
    if (m_held)
        return;
    // The list is a convenience: a store that cannot be written costs nothing else.
    try {
        for (int n = 1; n <= Limit; ++n) {
            // value() yields an empty string past a list's end, so a shorter list blanks its
            // trailing slots. Adding "b" to A, B, C gives b, A, C and writes only slots 1 and 2.
            if (m_saved.value(n - 1) != m_files.value(n - 1))
                m_settings.save(App, Section, slotKey(n), m_files.value(n - 1));
        }
        m_saved = m_files;
    } catch (const RuntimeError&) {
    }
}

} // namespace kv
