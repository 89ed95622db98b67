// The registry file reader and .reg import: any bytes as user.reg or as a script neither
// crash nor hang, and a value set afterwards reads back from the file.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

#include "platform/Registry.h"
#include "platform/RuntimeError.h"

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    f.write(bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QDir(dir.path()).removeRecursively();
    QDir().mkpath(dir.path());
    writeFile(dir.path() + QStringLiteral("/user.reg"), bytes);
    writeFile(dir.path() + QStringLiteral("/script.reg"), bytes);

    const QString key = QStringLiteral("Software\\Brannock\\KV-Win");
    kv::RegistryStore store(dir.path());
    store.valueNames(kv::RootKey::CurrentUser, key);
    store.keyExists(kv::RootKey::ClassesRoot, QStringLiteral(".kv"));
    try {
        store.createKey(kv::RootKey::CurrentUser, key);
        const auto value = kv::RegistryValue::fromText(QStringLiteral("fuzz \"value\" \\"));
        if (!store.setValue(kv::RootKey::CurrentUser, key, QStringLiteral("Fuzz"), value))
            std::abort();
        kv::RegistryStore fresh(dir.path());
        if (fresh.value(kv::RootKey::CurrentUser, key, QStringLiteral("Fuzz")) != value)
            std::abort();
        store.importFile(dir.path() + QStringLiteral("/script.reg"));
    } catch (const kv::RuntimeError&) {
        // A file that cannot be written over is a registry error, never a crash.
    }
    return 0;
}
