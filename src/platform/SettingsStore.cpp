/*
 * Reads and writes text settings in the current user's registry branch, one key per application
 * and section under a fixed parent path.
 */
#include "platform/SettingsStore.h"

#include "platform/Registry.h"

namespace kv {

QString SettingsStore::keyPath(const QString& application, const QString& section)
{
    // For application "App" and section "Main" this gives "Software\VB and VBA Program
    // Settings\App\Main".
    return QStringLiteral("Software\\VB and VBA Program Settings\\") + application + QLatin1Char('\\') + section;
}

QString SettingsStore::get(const QString& application, const QString& section, const QString& key,
                           const QString& defaultValue) const
{
    const auto v = m_registry.value(RootKey::CurrentUser, keyPath(application, section), key);
    // A missing value and a value of any kind other than text both give the caller's default.
    if (!v || v->kind != ValueKind::Text)
        return defaultValue;
    return v->text;
}

void SettingsStore::save(const QString& application, const QString& section, const QString& key,
                         const QString& value)
{
    const QString path = keyPath(application, section);
    // The key is created before the value is set, so the first save of a new section has a key to
    // write into.
    m_registry.createKey(RootKey::CurrentUser, path); // throws 1001 when it cannot be saved
    m_registry.setValue(RootKey::CurrentUser, path, key, RegistryValue::fromText(value));
}

} // namespace kv
