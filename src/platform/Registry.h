#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace kv {

enum class RootKey { CurrentUser, ClassesRoot };

namespace registry_detail {
struct Cache;
}

// Typed: any other hex(N) value, kept with its type number and bytes as written.
enum class ValueKind { Text = 1, Binary = 3, Number = 4, Typed = 0 };

struct RegistryValue
{
    ValueKind kind = ValueKind::Text;
    QString text;     // Text
    QByteArray bytes; // Binary
    qint32 number = 0; // Number
    quint32 type = 0;  // Typed: the registry type number

    static RegistryValue fromText(const QString& t) { RegistryValue v; v.kind = ValueKind::Text; v.text = t; return v; }
    static RegistryValue fromBytes(const QByteArray& b) { RegistryValue v; v.kind = ValueKind::Binary; v.bytes = b; return v; }
    static RegistryValue fromNumber(qint32 n) { RegistryValue v; v.kind = ValueKind::Number; v.number = n; return v; }
    static RegistryValue fromTyped(quint32 type, const QByteArray& b) { RegistryValue v; v.kind = ValueKind::Typed; v.type = type; v.bytes = b; return v; }
    bool operator==(const RegistryValue&) const = default;
};

// The registry, kept as REGEDIT4 text: HKEY_CURRENT_USER in <prefix>/user.reg,
// HKEY_CLASSES_ROOT in <prefix>/system.reg. Key paths use backslashes
// ("Software\Brannock\KV-Win"); key and value names are case-insensitive and keep the
// case first written. Every change is saved atomically under a lock file; every read
// sees changes another process saved. An empty value name is the default value ("@").
// A change rewrites only the lines it changes: comments, values of other types and keys
// of other roots stay byte for byte. A UTF-16 export (with its byte order mark) is read
// and written back as UTF-16; a REGEDIT4 file that must take a character outside the
// code page becomes such an export, the original kept beside it as <file>.bak.
// A file that cannot be read is never written over: the change fails (error 1001).
class RegistryStore
{
public:
    explicit RegistryStore(QString prefixHostDir);

    bool keyExists(RootKey root, const QString& path) const;
    // Creates the key and its parents. Returns true when it existed already.
    // Throws RuntimeError 1001 "Unable to create the registry key" when it cannot be saved.
    bool createKey(RootKey root, const QString& path);
    std::optional<RegistryValue> value(RootKey root, const QString& path, const QString& name) const;
    // False (and nothing written) when the key does not exist.
    bool setValue(RootKey root, const QString& path, const QString& name, const RegistryValue& value);
    bool deleteValue(RootKey root, const QString& path, const QString& name);
    QStringList valueNames(RootKey root, const QString& path) const;

    // Imports a REGEDIT4 script (host path): keys named in [HKEY_...] headers are created
    // and their values set. Returns false when the file cannot be read.
    bool importFile(const QString& hostPath);

    QString fileFor(RootKey root) const;

    // Told once, with a sentence for the user, when a file that is not a registry file
    // at all was moved aside as <file>.bad so a new one could be started.
    void setNoticeHandler(std::function<void(const QString&)> handler);

    // A change waits at most this long for the lock another process holds on the file.
    // Once a wait has run out, later changes fail at once (error 1001) until the lock is
    // free again, so a run of changes, such as those of an exit, waits once, not per change.
    static constexpr int DefaultLockWaitMs = 10000;
    void setLockWait(int milliseconds);
    int lockWait() const;
    // Told when a change starts to wait for the lock, again and again while it waits (at
    // least once), and when the wait ends, so the user can be shown that it waits.
    enum class LockWait { Started, Waiting, Ended };
    void setLockWaitHandler(std::function<void(LockWait)> handler);
    // True while changes fail at once because a wait for the lock ran out.
    bool lockRefused() const;

private:
    QString m_dir;
    // The file contents last read or written, parsed, per root. Only an exact match of the
    // bytes on disk is reused. Shared so the store stays copyable.
    std::shared_ptr<registry_detail::Cache> m_cache;
};

} // namespace kv
