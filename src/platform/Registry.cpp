#include "platform/Registry.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QLockFile>
#include <QSaveFile>
#include <QThread>
#include <functional>

#include "platform/Cp1252.h"
#include "platform/RuntimeError.h"

namespace kv {

namespace {

// ---- the REGEDIT4 text -----------------------------------------------------------------

QString rootName(RootKey root)
{
    return root == RootKey::CurrentUser ? QStringLiteral("HKEY_CURRENT_USER") : QStringLiteral("HKEY_CLASSES_ROOT");
}

std::optional<RootKey> parseRoot(const QString& name)
{
    if (name.compare(QLatin1String("HKEY_CURRENT_USER"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("HKCU"), Qt::CaseInsensitive) == 0)
        return RootKey::CurrentUser;
    if (name.compare(QLatin1String("HKEY_CLASSES_ROOT"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("HKCR"), Qt::CaseInsensitive) == 0)
        return RootKey::ClassesRoot;
    return std::nullopt;
}

// "Software\\Brannock\" -> "Software\Brannock": no empty components.
QString normalizeKeyPath(const QString& path)
{
    return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts).join(QLatin1Char('\\'));
}

struct ParsedValue
{
    QString name;
    std::optional<RegistryValue> value; // nullopt: delete the value ("name"=-)
};

struct ParsedSection
{
    RootKey root = RootKey::CurrentUser;
    QString path;
    bool deleteKey = false; // [-KEY]
    QList<ParsedValue> values;
};

// A quoted string starting at s[pos] == '"'; pos ends after the closing quote.
// Escapes: \\ \" and, for characters a line cannot hold, \n \r \0. Anything else fails.
std::optional<QString> parseQuoted(const QString& s, qsizetype& pos)
{
    if (pos >= s.size() || s.at(pos) != QLatin1Char('"'))
        return std::nullopt;
    QString out;
    for (++pos; pos < s.size(); ++pos) {
        const QChar c = s.at(pos);
        if (c == QLatin1Char('"')) {
            ++pos;
            return out;
        }
        if (c != QLatin1Char('\\')) {
            out += c;
            continue;
        }
        if (++pos >= s.size())
            return std::nullopt;
        switch (s.at(pos).unicode()) {
        case '\\': out += QLatin1Char('\\'); break;
        case '"': out += QLatin1Char('"'); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case '0': out += QChar(0); break;
        default: return std::nullopt;
        }
    }
    return std::nullopt; // no closing quote: a truncated line
}

QString quoted(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '"': out += QLatin1String("\\\""); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case 0: out += QLatin1String("\\0"); break;
        default: out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

bool isHexDigits(const QString& s, int maxLength)
{
    if (s.isEmpty() || s.size() > maxLength)
        return false;
    for (const QChar c : s) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
              || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return false;
    }
    return true;
}

// The data after "=": "text", dword:0000002a, hex:01,02,ff or - (delete).
std::optional<ParsedValue> parseData(const QString& data, ParsedValue v)
{
    if (data == QLatin1String("-")) {
        v.value.reset();
        return v;
    }
    if (data.startsWith(QLatin1Char('"'))) {
        qsizetype pos = 0;
        const auto text = parseQuoted(data, pos);
        if (!text || pos != data.size())
            return std::nullopt;
        v.value = RegistryValue::fromText(*text);
        return v;
    }
    if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
        const QString digits = data.mid(6).trimmed();
        if (!isHexDigits(digits, 8))
            return std::nullopt;
        v.value = RegistryValue::fromNumber(qint32(digits.toUInt(nullptr, 16)));
        return v;
    }
    if (data.startsWith(QLatin1String("hex:"), Qt::CaseInsensitive)) {
        QByteArray bytes;
        const QString list = data.mid(4).trimmed();
        if (!list.isEmpty()) {
            for (const QString& item : list.split(QLatin1Char(','))) {
                const QString b = item.trimmed();
                if (!isHexDigits(b, 2))
                    return std::nullopt;
                bytes.append(char(b.toUInt(nullptr, 16)));
            }
        }
        v.value = RegistryValue::fromBytes(bytes);
        return v;
    }
    return std::nullopt; // other types (hex(2): ...) are not kept
}

// "name"=data or @=data. A broken line gives nullopt and is skipped by the caller.
std::optional<ParsedValue> parseValueLine(const QString& line)
{
    ParsedValue v;
    qsizetype pos = 0;
    if (line.startsWith(QLatin1Char('@'))) {
        pos = 1;
    } else {
        const auto name = parseQuoted(line, pos);
        if (!name)
            return std::nullopt;
        v.name = *name;
    }
    while (pos < line.size() && line.at(pos).isSpace())
        ++pos;
    if (pos >= line.size() || line.at(pos) != QLatin1Char('='))
        return std::nullopt;
    return parseData(line.mid(pos + 1).trimmed(), v);
}

// Sections in file order. Lines that cannot be read are skipped; the values after a broken
// key header are skipped too, so they never land in the wrong key.
QList<ParsedSection> parseRegText(const QByteArray& bytes)
{
    const QStringList lines = cp1252::decode(bytes).split(QLatin1Char('\n'));
    QList<ParsedSection> sections;
    bool inSection = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')))
            continue;

        if (trimmed.startsWith(QLatin1Char('['))) {
            inSection = false;
            if (!trimmed.endsWith(QLatin1Char(']')))
                continue;
            QString inner = trimmed.mid(1, trimmed.size() - 2);
            ParsedSection section;
            if (inner.startsWith(QLatin1Char('-'))) {
                section.deleteKey = true;
                inner.remove(0, 1);
            }
            const qsizetype slash = inner.indexOf(QLatin1Char('\\'));
            const auto root = parseRoot(slash < 0 ? inner : inner.left(slash));
            if (!root)
                continue;
            section.root = *root;
            section.path = slash < 0 ? QString() : normalizeKeyPath(inner.mid(slash + 1));
            sections << section;
            inSection = !section.deleteKey;
            continue;
        }

        // A long hex list continues on the next lines after a trailing backslash.
        QString joined = trimmed;
        while (joined.endsWith(QLatin1Char('\\')) && joined.contains(QLatin1String("=hex"), Qt::CaseInsensitive)
               && i + 1 < lines.size()) {
            joined.chop(1);
            joined += lines.at(++i).trimmed();
        }
        if (!inSection)
            continue;
        if (auto v = parseValueLine(joined))
            sections.last().values << *v;
    }
    return sections;
}

} // namespace

// ---- one root's keys in memory ---------------------------------------------------------

namespace registry_detail {

struct Key
{
    QString path;
    QList<QPair<QString, RegistryValue>> values;

    qsizetype indexOf(const QString& name) const
    {
        for (qsizetype i = 0; i < values.size(); ++i) {
            if (values.at(i).first.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }
};

bool samePath(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool isBelow(const QString& path, const QString& ancestor)
{
    return ancestor.isEmpty()
           || (path.size() > ancestor.size() && path.at(ancestor.size()) == QLatin1Char('\\')
               && samePath(path.left(ancestor.size()), ancestor));
}

// Case-insensitive key paths compare folded.
QString folded(const QString& path)
{
    return path.toCaseFolded();
}

struct Hive
{
    QList<Key> keys;                 // in file order
    QHash<QString, qsizetype> index; // folded path -> keys
    QSet<QString> present;           // folded paths of every key and all its parents

    Key* find(const QString& path)
    {
        const auto it = index.constFind(folded(path));
        return it == index.constEnd() ? nullptr : &keys[it.value()];
    }
    const Key* find(const QString& path) const { return const_cast<Hive*>(this)->find(path); }

    // A key exists when it is written down or when a key below it is (its parents are implied).
    bool exists(const QString& path) const { return path.isEmpty() || present.contains(folded(path)); }

    Key& ensure(const QString& path)
    {
        if (Key* k = find(path))
            return *k;
        keys << Key{path, {}};
        note(keys.size() - 1);
        return keys.last();
    }

    void removeTree(const QString& path)
    {
        keys.removeIf([&](const Key& k) { return samePath(k.path, path) || isBelow(k.path, path); });
        index.clear();
        present.clear();
        for (qsizetype i = 0; i < keys.size(); ++i)
            note(i);
    }

    // Merges sections of `root` the way regedit imports them.
    void apply(const QList<ParsedSection>& sections, RootKey root)
    {
        for (const ParsedSection& s : sections) {
            if (s.root != root)
                continue;
            if (s.deleteKey) {
                removeTree(s.path);
                continue;
            }
            Key& key = ensure(s.path);
            for (const ParsedValue& v : s.values) {
                const qsizetype i = key.indexOf(v.name);
                if (!v.value) {
                    if (i >= 0)
                        key.values.removeAt(i);
                } else if (i >= 0) {
                    key.values[i].second = *v.value;
                } else {
                    key.values << qMakePair(v.name, *v.value);
                }
            }
        }
    }

private:
    void note(qsizetype i)
    {
        const QString path = folded(keys.at(i).path);
        index.insert(path, i);
        for (qsizetype cut = path.size(); cut > 0; cut = path.lastIndexOf(QLatin1Char('\\'), cut - 1))
            present.insert(path.left(cut));
    }
};

QString valueLine(const QString& name, const RegistryValue& v)
{
    QString line = name.isEmpty() ? QStringLiteral("@=") : quoted(name) + QLatin1Char('=');
    switch (v.kind) {
    case ValueKind::Text:
        line += quoted(v.text);
        break;
    case ValueKind::Number:
        line += QStringLiteral("dword:%1").arg(quint32(v.number), 8, 16, QLatin1Char('0'));
        break;
    case ValueKind::Binary: {
        QStringList hex;
        for (const char b : v.bytes)
            hex << QStringLiteral("%1").arg(uchar(b), 2, 16, QLatin1Char('0'));
        line += QStringLiteral("hex:") + hex.join(QLatin1Char(','));
        break;
    }
    }
    return line;
}

QByteArray serialize(const Hive& hive, RootKey root)
{
    QString out = QStringLiteral("REGEDIT4\r\n\r\n");
    for (const Key& key : hive.keys) {
        out += QLatin1Char('[') + rootName(root);
        if (!key.path.isEmpty())
            out += QLatin1Char('\\') + key.path;
        out += QStringLiteral("]\r\n");
        for (const auto& [name, value] : key.values)
            out += valueLine(name, value) + QStringLiteral("\r\n");
        out += QStringLiteral("\r\n");
    }
    return cp1252::encode(out);
}

QByteArray readBytes(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The parse of the bytes last seen per root: a read that finds the very same bytes on disk
// skips the parse; anything else another process saved is parsed afresh.
struct Cache
{
    struct Entry
    {
        bool valid = false;
        QByteArray bytes;
        Hive hive;
    };
    Entry roots[2];

    Entry& of(RootKey root) { return roots[root == RootKey::CurrentUser ? 0 : 1]; }

    const Hive& hive(RootKey root, const QByteArray& bytes)
    {
        Entry& e = of(root);
        if (!e.valid || e.bytes != bytes) {
            e.hive = Hive();
            e.hive.apply(parseRegText(bytes), root);
            e.bytes = bytes;
            e.valid = true;
        }
        return e.hive;
    }
};

} // namespace registry_detail

using namespace registry_detail;

namespace {

const Hive& loadHive(Cache& cache, const QString& file, RootKey root)
{
    return cache.hive(root, readBytes(file));
}

// Under the lock: re-read the file, let `change` edit it, save atomically when it says so.
// False when the lock could not be taken or the file not saved.
bool mutate(Cache& cache, const QString& dir, const QString& file, RootKey root,
            const std::function<bool(Hive&)>& change)
{
    if (!QDir().mkpath(dir))
        return false;
    QLockFile lock(file + QStringLiteral(".lock"));
    // Short polls: QLockFile's own wait doubles its sleep and would stall a busy writer.
    QDeadlineTimer deadline(10000);
    while (!lock.tryLock(0)) {
        if (lock.error() != QLockFile::LockFailedError || deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    Hive hive = loadHive(cache, file, root);
    if (!change(hive))
        return true;
    QSaveFile out(file);
    const QByteArray bytes = serialize(hive, root);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        return false;
    Cache::Entry& entry = cache.of(root);
    entry.bytes = bytes;
    entry.hive = std::move(hive);
    entry.valid = true;
    return true;
}

} // namespace

RegistryStore::RegistryStore(QString prefixHostDir)
    : m_dir(std::move(prefixHostDir)), m_cache(std::make_shared<Cache>())
{
}

QString RegistryStore::fileFor(RootKey root) const
{
    return m_dir + (root == RootKey::CurrentUser ? QStringLiteral("/user.reg") : QStringLiteral("/system.reg"));
}

bool RegistryStore::keyExists(RootKey root, const QString& path) const
{
    return loadHive(*m_cache, fileFor(root), root).exists(normalizeKeyPath(path));
}

bool RegistryStore::createKey(RootKey root, const QString& path)
{
    const QString p = normalizeKeyPath(path);
    bool existed = false;
    const bool saved = mutate(*m_cache, m_dir, fileFor(root), root, [&](Hive& hive) {
        existed = hive.exists(p);
        if (existed)
            return false;
        hive.ensure(p);
        return true;
    });
    if (!saved)
        throw RuntimeError(Err::Registry, QStringLiteral("Unable to create the registry key"));
    return existed;
}

std::optional<RegistryValue> RegistryStore::value(RootKey root, const QString& path, const QString& name) const
{
    const Hive& hive = loadHive(*m_cache, fileFor(root), root);
    const Key* key = hive.find(normalizeKeyPath(path));
    if (!key)
        return std::nullopt;
    const qsizetype i = key->indexOf(name);
    if (i < 0)
        return std::nullopt;
    return key->values.at(i).second;
}

bool RegistryStore::setValue(RootKey root, const QString& path, const QString& name, const RegistryValue& value)
{
    const QString p = normalizeKeyPath(path);
    bool done = false;
    const bool saved = mutate(*m_cache, m_dir, fileFor(root), root, [&](Hive& hive) {
        if (!hive.exists(p))
            return false;
        done = true;
        Key& key = hive.ensure(p);
        const qsizetype i = key.indexOf(name);
        if (i < 0) {
            key.values << qMakePair(name, value);
            return true;
        }
        if (key.values.at(i).second == value)
            return false;
        key.values[i].second = value; // the name keeps the case first written
        return true;
    });
    return saved && done;
}

bool RegistryStore::deleteValue(RootKey root, const QString& path, const QString& name)
{
    const QString p = normalizeKeyPath(path);
    bool done = false;
    const bool saved = mutate(*m_cache, m_dir, fileFor(root), root, [&](Hive& hive) {
        Key* key = hive.find(p);
        const qsizetype i = key ? key->indexOf(name) : -1;
        if (i < 0)
            return false;
        key->values.removeAt(i);
        done = true;
        return true;
    });
    return saved && done;
}

QStringList RegistryStore::valueNames(RootKey root, const QString& path) const
{
    const Hive& hive = loadHive(*m_cache, fileFor(root), root);
    QStringList names;
    if (const Key* key = hive.find(normalizeKeyPath(path))) {
        for (const auto& entry : key->values)
            names << entry.first;
    }
    return names;
}

bool RegistryStore::importFile(const QString& hostPath)
{
    QFile f(hostPath);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QList<ParsedSection> sections = parseRegText(f.readAll());
    bool ok = true;
    for (const RootKey root : {RootKey::CurrentUser, RootKey::ClassesRoot}) {
        const bool touched = std::any_of(sections.begin(), sections.end(),
                                         [root](const ParsedSection& s) { return s.root == root; });
        if (touched) {
            ok = mutate(*m_cache, m_dir, fileFor(root), root, [&](Hive& hive) {
                     hive.apply(sections, root);
                     return true;
                 })
                 && ok;
        }
    }
    return ok;
}

} // namespace kv
