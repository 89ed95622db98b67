// registry_writer PREFIX TAG COUNT
// Writes COUNT text values TAG0..TAG<COUNT-1> under HKEY_CURRENT_USER\Software\Race, one
// store operation each, so two of these running at once race on the same user.reg.
#include <QString>
#include <cstdio>

#include "platform/Registry.h"
#include "platform/RuntimeError.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: registry_writer PREFIX TAG COUNT\n");
        return 2;
    }
    const QString prefix = QString::fromLocal8Bit(argv[1]);
    const QString tag = QString::fromLocal8Bit(argv[2]);
    const int count = QString::fromLocal8Bit(argv[3]).toInt();
    const QString key = QStringLiteral("Software\\Race");
    try {
        kv::RegistryStore store(prefix);
        store.createKey(kv::RootKey::CurrentUser, key);
        for (int i = 0; i < count; ++i) {
            const QString name = tag + QString::number(i);
            if (!store.setValue(kv::RootKey::CurrentUser, key, name, kv::RegistryValue::fromText(name))) {
                std::fprintf(stderr, "setValue %s failed\n", qPrintable(name));
                return 1;
            }
        }
    } catch (const kv::RuntimeError& e) {
        std::fprintf(stderr, "error %d: %s\n", e.number(), e.what());
        return 1;
    }
    return 0;
}
