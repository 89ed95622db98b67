#pragma once

#include <QString>

namespace kv {

class RegistryStore;

// Per-application settings (GetSetting / SaveSetting), kept in the registry under
// HKEY_CURRENT_USER\Software\VB and VBA Program Settings\<application>\<section>.
class SettingsStore
{
public:
    explicit SettingsStore(RegistryStore& registry) : m_registry(registry) {}

    QString get(const QString& application, const QString& section, const QString& key,
                const QString& defaultValue = {}) const;
    void save(const QString& application, const QString& section, const QString& key,
              const QString& value);

    static QString keyPath(const QString& application, const QString& section);

private:
    RegistryStore& m_registry;
};

} // namespace kv
