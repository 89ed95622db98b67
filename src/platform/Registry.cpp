#include "platform/Registry.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Cp1252.h"
#include "platform/RuntimeError.h"
#include "platform/SafeFile.h"

namespace kv {

namespace {

const QString kRegedit4 = QStringLiteral("REGEDIT4");
const QString kRegedit5 = QStringLiteral("Windows Registry Editor Version 5.00");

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

bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
           || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

bool isHexDigits(QStringView s, int maxLength)
{
    if (s.isEmpty() || s.size() > maxLength)
        return false;
    return std::all_of(s.begin(), s.end(), isHexDigit);
}

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

QString trimmedRight(QString s)
{
    while (!s.isEmpty() && isBlank(s.back()))
        s.chop(1);
    return s;
}

QString trimmedLeft(const QString& s)
{
    qsizetype i = 0;
    while (i < s.size() && isBlank(s.at(i)))
        ++i;
    return s.mid(i);
}

// After the data only blanks and a ";comment" may follow.
bool restIsComment(const QString& s, qsizetype pos)
{
    while (pos < s.size() && isBlank(s.at(pos)))
        ++pos;
    return pos == s.size() || s.at(pos) == QLatin1Char(';');
}

// ---- lines -----------------------------------------------------------------------------

struct Line
{
    QString text;
    QString eol; // "\r\n", "\n", "\r" or empty for a last line without one
};

// A line ends at CR LF, LF or a lone CR.
QList<Line> splitLines(const QString& text)
{
    QList<Line> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        Line line{text.mid(start, i - start), QString(c)};
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
            line.eol = QStringLiteral("\r\n");
            ++i;
        }
        lines << line;
        start = i + 1;
    }
    if (start < text.size())
        lines << Line{text.mid(start), QString()};
    return lines;
}

// ---- entries: the file as the reader sees it --------------------------------------------

struct Entry
{
    enum Kind { Trivia, Header, Section, Value } kind = Trivia;
    QList<Line> lines; // the physical lines, kept as read

    // Section: [ROOT\path] or [-ROOT\path]; root unset for a root we do not keep.
    std::optional<RootKey> root;
    QString path;
    bool deleteKey = false;

    // Value: "name"=data; value unset for "name"=- (delete) or data that cannot be read.
    QString name;
    std::optional<RegistryValue> value;
    bool deleteValue = false;
    bool swallowedHeader = false; // a continuation took a [key] line as data
    bool openAtEnd = false;       // a continued list the end of the file cut short
};

Entry makeEntry(Entry::Kind kind, const Line& line)
{
    Entry e;
    e.kind = kind;
    e.lines << line;
    return e;
}

enum class Encoding { Cp1252, Utf8Bom, Utf16Bom };

struct Document
{
    Encoding encoding = Encoding::Cp1252;
    bool headerOk = false;
    bool hasContent = false; // anything but blanks
    QString eol = QStringLiteral("\r\n");
    QList<Entry> entries;
};

// A quoted string starting at s[pos] == '"'; pos ends after the closing quote.
// Escapes \\ \" \n \r \0; any other backslash is kept as written.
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
        if (c != QLatin1Char('\\') || pos + 1 >= s.size()) {
            out += c;
            continue;
        }
        const QChar next = s.at(++pos);
        switch (next.unicode()) {
        case '\\': out += QLatin1Char('\\'); break;
        case '"': out += QLatin1Char('"'); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case '0': out += QChar(0); break;
        default:
            out += QLatin1Char('\\');
            out += next;
        }
    }
    return std::nullopt; // no closing quote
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

// "11,22,33" (a trailing comma allowed) as bytes.
std::optional<QByteArray> parseHexList(const QString& list)
{
    QByteArray bytes;
    if (list.trimmed().isEmpty())
        return bytes;
    const QStringList items = list.split(QLatin1Char(','));
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString item = items.at(i).trimmed();
        if (item.isEmpty() && i == items.size() - 1 && i > 0)
            break;
        if (!isHexDigits(item, 2))
            return std::nullopt;
        bytes.append(char(item.toUInt(nullptr, 16)));
    }
    return bytes;
}

// Reads lines[i...] as one value entry: a hex list may go on over the next lines after a
// "," and a backslash. Returns the index after the entry's last line.
// charSize: the bytes of one character in the file's hex(2) and hex(7) data (2 in a
// "Windows Registry Editor Version 5.00" file, whose text data is UTF-16).
qsizetype readValue(const QList<Line>& lines, qsizetype i, Entry& entry, int charSize)
{
    entry.kind = Entry::Value;
    entry.lines << lines.at(i);
    const QString line = trimmedLeft(lines.at(i).text);
    qsizetype pos = 0;
    if (line.startsWith(QLatin1Char('@'))) {
        pos = 1;
    } else {
        const auto name = parseQuoted(line, pos);
        if (!name)
            return i + 1;
        entry.name = *name;
    }
    while (pos < line.size() && isBlank(line.at(pos)))
        ++pos;
    if (pos >= line.size() || line.at(pos) != QLatin1Char('='))
        return i + 1;
    ++pos;
    while (pos < line.size() && isBlank(line.at(pos)))
        ++pos;
    const QString data = line.mid(pos);

    if (data.startsWith(QLatin1Char('"'))) {
        qsizetype end = 0;
        const auto text = parseQuoted(data, end);
        // A NUL would cut the text short where it is read: such a value is refused, as regedit does.
        if (text && restIsComment(data, end) && !text->contains(QChar(0)))
            entry.value = RegistryValue::fromText(*text);
        return i + 1;
    }
    if (data.startsWith(QLatin1Char('-'))) {
        entry.deleteValue = restIsComment(data, 1);
        return i + 1;
    }
    if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
        qsizetype end = 6;
        while (end < data.size() && isHexDigit(data.at(end)))
            ++end;
        const QStringView digits = QStringView(data).mid(6, end - 6);
        if (isHexDigits(digits, 8) && restIsComment(data, end))
            entry.value = RegistryValue::fromNumber(qint32(digits.toUInt(nullptr, 16)));
        return i + 1;
    }

    // hex:... or hex(N):...
    std::optional<quint32> type;
    qsizetype listStart = -1;
    if (data.startsWith(QLatin1String("hex:"), Qt::CaseInsensitive)) {
        listStart = 4;
    } else if (data.startsWith(QLatin1String("hex("), Qt::CaseInsensitive)) {
        const qsizetype close = data.indexOf(QLatin1String("):"), 4);
        const QStringView digits = close < 0 ? QStringView() : QStringView(data).mid(4, close - 4);
        if (!isHexDigits(digits, 8))
            return i + 1;
        type = digits.toUInt(nullptr, 16);
        listStart = close + 2;
    } else {
        return i + 1;
    }

    QString list;
    QString segment = data.mid(listStart);
    bool first = true;
    qsizetype next = i + 1;
    while (true) {
        const qsizetype comment = segment.indexOf(QLatin1Char(';'));
        if (comment >= 0)
            segment.truncate(comment);
        segment = trimmedRight(segment);
        if (!segment.endsWith(QLatin1Char('\\'))) {
            list += segment;
            break;
        }
        segment.chop(1);
        segment = trimmedRight(segment);
        // Only a backslash right after a comma (or right after the colon) goes on.
        if (!(segment.endsWith(QLatin1Char(',')) || (first && segment.isEmpty())))
            return next;
        list += segment;
        first = false;
        // Blank lines and ";comment" lines inside a continued list are passed over.
        while (next < lines.size()) {
            const QString t = trimmedLeft(lines.at(next).text);
            if (!t.isEmpty() && !t.startsWith(QLatin1Char(';')))
                break;
            entry.lines << lines.at(next++);
        }
        if (next >= lines.size()) {
            entry.openAtEnd = true;
            break; // the file ends: the data so far is the value
        }
        segment = trimmedLeft(lines.at(next).text);
        entry.swallowedHeader = segment.startsWith(QLatin1Char('['));
        entry.lines << lines.at(next++);
    }
    auto bytes = parseHexList(list);
    // Expandable and multiple texts whose data does not end in a NUL get one, as regedit
    // stores them; empty data stays empty.
    if (bytes && type && (*type == 2 || *type == 7) && !bytes->isEmpty()
        && !bytes->endsWith(QByteArray(charSize, '\0')))
        bytes->append(QByteArray(charSize, '\0'));
    if (bytes)
        entry.value = type ? RegistryValue::fromTyped(*type, *bytes) : RegistryValue::fromBytes(*bytes);
    return next;
}

Document parseDocument(const QByteArray& bytes)
{
    Document doc;
    QString text;
    if (bytes.startsWith("\xff\xfe")) {
        doc.encoding = Encoding::Utf16Bom;
        const qsizetype units = (bytes.size() - 2) / 2;
        text.resize(units);
        for (qsizetype k = 0; k < units; ++k)
            text[k] = QChar(char16_t(uchar(bytes.at(2 + 2 * k)) | (uchar(bytes.at(3 + 2 * k)) << 8)));
    } else if (bytes.startsWith("\xef\xbb\xbf")) {
        doc.encoding = Encoding::Utf8Bom;
        text = QString::fromUtf8(bytes.mid(3));
    } else {
        text = cp1252::decode(bytes);
    }

    const QList<Line> lines = splitLines(text);
    if (!lines.isEmpty() && !lines.first().eol.isEmpty())
        doc.eol = lines.first().eol;

    qsizetype i = 0;
    int charSize = 1;
    // Blank lines before the header are passed over.
    while (i < lines.size() && lines.at(i).text.trimmed().isEmpty()) {
        doc.entries << makeEntry(Entry::Trivia, lines.at(i));
        ++i;
    }
    if (i < lines.size()) {
        doc.hasContent = true;
        // Blanks and tabs around the header are passed over, as regedit does.
        const QString header = trimmedLeft(trimmedRight(lines.at(i).text));
        doc.headerOk = header == kRegedit4 || header == kRegedit5;
        charSize = header == kRegedit5 ? 2 : 1;
        doc.entries << makeEntry(doc.headerOk ? Entry::Header : Entry::Trivia, lines.at(i));
        ++i;
    }

    while (i < lines.size()) {
        const QString t = trimmedLeft(lines.at(i).text);
        if (t.startsWith(QLatin1Char('['))) {
            Entry entry;
            entry.lines << lines.at(i++);
            const QString inner = trimmedRight(t);
            if (inner.endsWith(QLatin1Char(']'))) {
                entry.kind = Entry::Section;
                QString name = inner.mid(1, inner.size() - 2);
                if (name.startsWith(QLatin1Char('-'))) {
                    entry.deleteKey = true;
                    name.remove(0, 1);
                }
                const qsizetype slash = name.indexOf(QLatin1Char('\\'));
                entry.root = parseRoot(slash < 0 ? name : name.left(slash));
                entry.path = slash < 0 ? QString() : normalizeKeyPath(name.mid(slash + 1));
            }
            doc.entries << entry;
            continue;
        }
        if (t.startsWith(QLatin1Char('"')) || t.startsWith(QLatin1Char('@'))) {
            Entry entry;
            i = readValue(lines, i, entry, charSize);
            doc.entries << entry;
            continue;
        }
        doc.entries << makeEntry(Entry::Trivia, lines.at(i++));
    }
    return doc;
}

QString documentText(const Document& doc)
{
    QString out;
    for (const Entry& e : doc.entries) {
        for (const Line& l : e.lines)
            out += l.text + l.eol;
    }
    return out;
}

QByteArray encodeDocument(const Document& doc)
{
    const QString text = documentText(doc);
    switch (doc.encoding) {
    case Encoding::Utf16Bom: {
        QByteArray out("\xff\xfe", 2);
        out.reserve(2 + text.size() * 2);
        for (const QChar c : text) {
            out.append(char(c.unicode() & 0xff));
            out.append(char(c.unicode() >> 8));
        }
        return out;
    }
    case Encoding::Utf8Bom:
        return QByteArray("\xef\xbb\xbf") + text.toUtf8();
    case Encoding::Cp1252:
        break;
    }
    return cp1252::encode(text);
}

QString hexLine(const QByteArray& bytes)
{
    QStringList hex;
    hex.reserve(bytes.size());
    for (const char b : bytes)
        hex << QStringLiteral("%1").arg(uchar(b), 2, 16, QLatin1Char('0'));
    return hex.join(QLatin1Char(','));
}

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
    case ValueKind::Binary:
        line += QStringLiteral("hex:") + hexLine(v.bytes);
        break;
    case ValueKind::Typed:
        line += QStringLiteral("hex(%1):").arg(v.type, 0, 16) + hexLine(v.bytes);
        break;
    }
    return line;
}

bool isTextType(quint32 type)
{
    return type == 1 || type == 2 || type == 6 || type == 7;
}

// A REGEDIT4 file that must hold a character outside the code page becomes a UTF-16
// export: the header changes, and the text kinds among the hex(N) values, written in the
// code page, are rewritten as UTF-16, as such an export holds them.
void convertToUtf16(Document& doc)
{
    doc.encoding = Encoding::Utf16Bom;
    for (Entry& e : doc.entries) {
        if (e.kind == Entry::Header) {
            e.lines = {Line{kRegedit5, e.lines.last().eol}};
        } else if (e.kind == Entry::Value && e.value && e.value->kind == ValueKind::Typed
                   && isTextType(e.value->type)) {
            const QString text = cp1252::decode(e.value->bytes);
            QByteArray wide;
            for (const QChar c : text) {
                wide.append(char(c.unicode() & 0xff));
                wide.append(char(c.unicode() >> 8));
            }
            e.value = RegistryValue::fromTyped(e.value->type, wide);
            const QString name = e.lines.first().text.trimmed().startsWith(QLatin1Char('@')) ? QString() : e.name;
            e.lines = {Line{valueLine(name, *e.value), e.lines.last().eol}};
        }
    }
}

bool fitsCodePage(const QString& text)
{
    return cp1252::decode(cp1252::encode(text)) == text;
}

} // namespace

// ---- one root's keys, and where in the document each lives ------------------------------

namespace registry_detail {

struct Val
{
    QString name;
    RegistryValue value;
    QList<qsizetype> entries; // every entry that sets it, in file order
};

struct Key
{
    QString path;
    QList<Val> values;
    qsizetype lastEntry = -1; // the key's last header or value line: new values go after it

    qsizetype indexOf(const QString& name) const
    {
        for (qsizetype i = 0; i < values.size(); ++i) {
            if (values.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }
};

struct Hive
{
    QList<Key> keys;                 // in file order
    QHash<QString, qsizetype> index; // folded path -> keys
    QSet<QString> present;           // folded paths of every key and all its parents

    Key* find(const QString& path)
    {
        const auto it = index.constFind(path.toCaseFolded());
        return it == index.constEnd() ? nullptr : &keys[it.value()];
    }
    const Key* find(const QString& path) const { return const_cast<Hive*>(this)->find(path); }

    // A key exists when it is written down or when a key below it is (its parents are implied).
    bool exists(const QString& path) const { return path.isEmpty() || present.contains(path.toCaseFolded()); }

    Key& ensure(const QString& path)
    {
        if (Key* k = find(path))
            return *k;
        keys << Key{path, {}, -1};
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

private:
    void note(qsizetype i)
    {
        const QString path = keys.at(i).path.toCaseFolded();
        index.insert(path, i);
        for (qsizetype cut = path.size(); cut > 0; cut = path.lastIndexOf(QLatin1Char('\\'), cut - 1))
            present.insert(path.left(cut));
    }
};

// The keys of `root` as a REGEDIT import of the document would leave them.
Hive buildHive(const Document& doc, RootKey root)
{
    Hive hive;
    if (!doc.headerOk)
        return hive;
    Key* current = nullptr;
    qsizetype currentIndex = -1;
    for (qsizetype i = 0; i < doc.entries.size(); ++i) {
        const Entry& e = doc.entries.at(i);
        if (e.kind == Entry::Section || (e.kind == Entry::Trivia && !e.lines.isEmpty()
                                         && trimmedLeft(e.lines.first().text).startsWith(QLatin1Char('[')))) {
            current = nullptr;
            if (e.kind != Entry::Section || e.root != root)
                continue;
            if (e.deleteKey) {
                hive.removeTree(e.path);
                continue;
            }
            hive.ensure(e.path);
            currentIndex = hive.index.value(e.path.toCaseFolded());
            current = &hive.keys[currentIndex];
            current->lastEntry = i;
            continue;
        }
        if (e.kind != Entry::Value || !current)
            continue;
        if (e.swallowedHeader) {
            current = nullptr; // the values after it belong to a key we could not read
            continue;
        }
        current->lastEntry = i;
        const qsizetype v = current->indexOf(e.name);
        if (e.deleteValue) {
            if (v >= 0)
                current->values.removeAt(v);
        } else if (e.value) {
            if (v >= 0) {
                current->values[v].value = *e.value;
                current->values[v].entries << i;
            } else {
                current->values << Val{e.name, *e.value, {i}};
            }
        }
    }
    return hive;
}

} // namespace registry_detail

using namespace registry_detail;

namespace {

// ---- edits: each changes only the lines it must -----------------------------------------

// The last line of the document ends with a line break, so a line can follow it.
void closeLastLine(Document& doc)
{
    for (qsizetype i = doc.entries.size() - 1; i >= 0; --i) {
        if (!doc.entries.at(i).lines.isEmpty()) {
            Line& last = doc.entries[i].lines.last();
            if (last.eol.isEmpty())
                last.eol = doc.eol;
            return;
        }
    }
}

// A list the end of the file left open would take the next line as data: it is closed
// first, written out whole (or, when it could not be read, commented out).
void closeOpenValue(Document& doc, qsizetype at)
{
    if (at < 0 || at >= doc.entries.size() || !doc.entries.at(at).openAtEnd)
        return;
    Entry& e = doc.entries[at];
    const QString eol = doc.eol;
    if (e.value) {
        e.lines = {Line{valueLine(e.name, *e.value), eol}};
    } else {
        for (Line& line : e.lines)
            line.text.prepend(QLatin1Char(';'));
    }
    e.openAtEnd = false;
}

void insertEntry(Document& doc, qsizetype at, Entry::Kind kind, const QString& text)
{
    closeOpenValue(doc, at - 1);
    if (at >= doc.entries.size())
        closeLastLine(doc);
    else if (at > 0 && !doc.entries.at(at - 1).lines.isEmpty() && doc.entries.at(at - 1).lines.last().eol.isEmpty())
        doc.entries[at - 1].lines.last().eol = doc.eol;
    Entry e;
    e.kind = kind;
    e.lines << Line{text, doc.eol};
    doc.entries.insert(at, e);
}

// A document for a file that is not there yet (or was empty): the header and a blank line.
void startDocument(Document& doc)
{
    if (doc.headerOk)
        return;
    doc = Document();
    doc.headerOk = true;
    doc.entries << makeEntry(Entry::Header, Line{kRegedit4, doc.eol});
    doc.entries << makeEntry(Entry::Trivia, Line{QString(), doc.eol});
}

// The key gets a [header] of its own (at the end) when it has none.
void ensureSection(Document& doc, RootKey root, const QString& path)
{
    startDocument(doc);
    if (buildHive(doc, root).find(path))
        return;
    const qsizetype at = doc.entries.size();
    insertEntry(doc, at, Entry::Section,
                QLatin1Char('[') + rootName(root) + (path.isEmpty() ? QString() : QLatin1Char('\\') + path)
                    + QLatin1Char(']'));
    doc.entries[at].root = root;
    doc.entries[at].path = path;
    insertEntry(doc, at + 1, Entry::Trivia, QString());
}

// The ";comment" ending a value line, with the blanks before it; empty when there is none.
// A ';' inside a quoted name or text is data.
QString trailingComment(const QString& line)
{
    bool inQuotes = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (inQuotes && c == QLatin1Char('\\')) {
            ++i;
        } else if (c == QLatin1Char('"')) {
            inQuotes = !inQuotes;
        } else if (!inQuotes && c == QLatin1Char(';')) {
            qsizetype start = i;
            while (start > 0 && isBlank(line.at(start - 1)))
                --start;
            return line.mid(start);
        }
    }
    return {};
}

void setValueIn(Document& doc, RootKey root, const QString& path, const QString& name, const RegistryValue& value)
{
    ensureSection(doc, root, path);
    const Hive hive = buildHive(doc, root);
    const Key* key = hive.find(path);
    const qsizetype v = key->indexOf(name);
    if (v >= 0) {
        // The value's own line is rewritten; the name keeps the case first written.
        const Val& val = key->values.at(v);
        if (val.value == value)
            return;
        Entry& e = doc.entries[val.entries.last()];
        const QString eol = e.lines.last().eol.isEmpty() ? QString() : e.lines.last().eol;
        // A comment the user wrote after the old data stays after the new.
        e.lines = {Line{valueLine(val.name, value) + trailingComment(e.lines.last().text), eol}};
        e.value = value;
        return;
    }
    insertEntry(doc, key->lastEntry + 1, Entry::Value, valueLine(name, value));
    doc.entries[key->lastEntry + 1].name = name;
    doc.entries[key->lastEntry + 1].value = value;
}

void deleteValueIn(Document& doc, RootKey root, const QString& path, const QString& name)
{
    const Hive hive = buildHive(doc, root);
    const Key* key = hive.find(path);
    const qsizetype v = key ? key->indexOf(name) : -1;
    if (v < 0)
        return;
    QList<qsizetype> entries = key->values.at(v).entries;
    std::sort(entries.begin(), entries.end(), std::greater<>());
    for (const qsizetype i : entries)
        doc.entries.removeAt(i);
}

// [-KEY]: the key's sections and those of every key below it go, with their values.
void removeTreeIn(Document& doc, RootKey root, const QString& path)
{
    bool dropping = false;
    doc.entries.removeIf([&](const Entry& e) {
        if (e.kind == Entry::Section)
            dropping = e.root == root && !e.deleteKey && (samePath(e.path, path) || isBelow(e.path, path));
        return dropping;
    });
}

// ---- the files on disk -----------------------------------------------------------------

enum class FileState { Missing, Read, Unreadable };

struct Loaded
{
    FileState state = FileState::Missing;
    QByteArray bytes;
    Document doc;
    Hive hive;
};

} // namespace

namespace registry_detail {

// The parse of the bytes last seen per root: a read that finds the very same bytes on disk
// skips the parse; anything else another process saved is parsed afresh.
struct Cache
{
    Loaded roots[2];
    bool valid[2] = {false, false};
    std::function<void(const QString&)> notice;

    const Loaded& load(RootKey root, const QString& file)
    {
        const int slot = root == RootKey::CurrentUser ? 0 : 1;
        Loaded& entry = roots[slot];
        const safefile::ReadResult read = safefile::readRegular(file);
        if (read.status == safefile::ReadStatus::Ok) {
            if (!valid[slot] || entry.state != FileState::Read || entry.bytes != read.bytes) {
                entry.state = FileState::Read;
                entry.bytes = read.bytes;
                entry.doc = parseDocument(read.bytes);
                entry.hive = buildHive(entry.doc, root);
            }
        } else {
            entry = Loaded();
            entry.state = read.status == safefile::ReadStatus::Missing ? FileState::Missing : FileState::Unreadable;
        }
        valid[slot] = true;
        return entry;
    }

    void store(RootKey root, const QByteArray& bytes, Document doc)
    {
        const int slot = root == RootKey::CurrentUser ? 0 : 1;
        Loaded& entry = roots[slot];
        entry.state = FileState::Read;
        entry.bytes = bytes;
        entry.hive = buildHive(doc, root);
        entry.doc = std::move(doc);
        valid[slot] = true;
    }
};

} // namespace registry_detail

namespace {

// An exclusive lock on <file>.lock held with flock(): the kernel lets go when its holder
// dies, so a lock file left behind by a killed writer never blocks anyone.
class RegistryLock
{
public:
    explicit RegistryLock(QString path) : m_path(std::move(path)) {}
    ~RegistryLock()
    {
        if (m_fd >= 0) {
            ::unlink(QFile::encodeName(m_path).constData());
            ::close(m_fd);
        }
    }

    bool acquire(int timeoutMs)
    {
        const QByteArray native = QFile::encodeName(m_path);
        QDeadlineTimer deadline(timeoutMs);
        while (true) {
            const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            if (fd < 0)
                return false;
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                // The file may have been removed by the holder we waited for: lock the one
                // that is there now.
                struct stat held {};
                struct stat there {};
                if (::fstat(fd, &held) == 0 && ::stat(native.constData(), &there) == 0 && held.st_ino == there.st_ino
                    && held.st_dev == there.st_dev) {
                    m_fd = fd;
                    return true;
                }
                ::close(fd);
                continue;
            }
            const int error = errno;
            ::close(fd);
            if (error != EWOULDBLOCK || deadline.hasExpired())
                return false;
            QThread::msleep(5);
        }
    }

private:
    QString m_path;
    int m_fd = -1;
};

// Temporary files an older writer named <file>.XXXXXX and left behind; under the lock no
// writer of this file is alive.
void removeOldTemporaries(const QString& file)
{
    const QFileInfo info(file);
    const QString base = info.fileName() + QLatin1Char('.');
    // Plain comparisons rather than name patterns: this runs at every save, and a pattern
    // would load and compile a regular expression engine for it. Exactly six letters or
    // digits follow the name, so the lock file and the backup never match.
    auto oldTemporary = [&base](const QString& name) {
        if (name.size() != base.size() + 6 || !name.startsWith(base))
            return false;
        return std::all_of(name.begin() + base.size(), name.end(), [](QChar c) {
            return c.unicode() < 0x80 && std::isalnum(static_cast<unsigned char>(c.unicode()));
        });
    };
    const QDir dir = info.absoluteDir();
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        if (oldTemporary(name))
            QFile::remove(dir.filePath(name));
    }
}

// The first free name of <file>.bad, <file>.bad2, ...
QString freeBadName(const QString& file)
{
    QString name = file + QStringLiteral(".bad");
    for (int n = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
        name = file + QStringLiteral(".bad") + QString::number(n);
    return name;
}

// Under the lock: re-read the file, let `change` edit the document, save atomically when
// it says so. False when the lock could not be taken, the file could not be read, or the
// new file not saved.
bool mutate(Cache& cache, const QString& dir, const QString& file, RootKey root,
            const std::function<bool(Document&, const Hive&)>& change)
{
    if (!QDir().mkpath(dir))
        return false;
    RegistryLock lock(file + QStringLiteral(".lock"));
    if (!lock.acquire(10000))
        return false;
    removeOldTemporaries(file);

    const Loaded& loaded = cache.load(root, file);
    if (loaded.state == FileState::Unreadable)
        return false; // never write over what could not be read
    Document doc = loaded.doc;
    const QByteArray original = loaded.bytes;
    QString badName;
    if (loaded.state == FileState::Read && loaded.doc.hasContent && !loaded.doc.headerOk) {
        // Not a registry file at all: keep it aside and start a new one.
        badName = freeBadName(file);
        if (::rename(QFile::encodeName(file).constData(), QFile::encodeName(badName).constData()) != 0)
            return false;
        doc = Document();
        cache.load(root, file);
        if (cache.notice) {
            cache.notice(QStringLiteral("The registry file '%1' could not be read as a registry file. "
                                        "It was kept as '%2' and a new one was started.")
                             .arg(QDir::toNativeSeparators(file), QDir::toNativeSeparators(badName)));
        }
    }
    const Hive hive = buildHive(doc, root);
    if (!change(doc, hive))
        return true;

    if (doc.encoding == Encoding::Cp1252 && !fitsCodePage(documentText(doc))) {
        // Keep the file as it was before it changes form.
        if (!original.isEmpty() && safefile::writeFile(file + QStringLiteral(".bak"), original) != 0)
            return false;
        convertToUtf16(doc);
    }
    const QByteArray bytes = encodeDocument(doc);
    if (safefile::writeFile(file, bytes) != 0)
        return false;
    cache.store(root, bytes, parseDocument(bytes));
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

void RegistryStore::setNoticeHandler(std::function<void(const QString&)> handler)
{
    m_cache->notice = std::move(handler);
}

bool RegistryStore::keyExists(RootKey root, const QString& path) const
{
    return m_cache->load(root, fileFor(root)).hive.exists(normalizeKeyPath(path));
}

bool RegistryStore::createKey(RootKey root, const QString& path)
{
    const QString p = normalizeKeyPath(path);
    bool existed = false;
    const bool saved = mutate(*m_cache, m_dir, fileFor(root), root, [&](Document& doc, const Hive& hive) {
        existed = hive.exists(p);
        if (existed)
            return false;
        ensureSection(doc, root, p);
        return true;
    });
    if (!saved)
        throw RuntimeError(Err::Registry, QStringLiteral("Unable to create the registry key"));
    return existed;
}

std::optional<RegistryValue> RegistryStore::value(RootKey root, const QString& path, const QString& name) const
{
    const Hive& hive = m_cache->load(root, fileFor(root)).hive;
    const Key* key = hive.find(normalizeKeyPath(path));
    if (!key)
        return std::nullopt;
    const qsizetype i = key->indexOf(name);
    if (i < 0)
        return std::nullopt;
    return key->values.at(i).value;
}

bool RegistryStore::setValue(RootKey root, const QString& path, const QString& name, const RegistryValue& value)
{
    const QString p = normalizeKeyPath(path);
    bool done = false;
    const bool saved = mutate(*m_cache, m_dir, fileFor(root), root, [&](Document& doc, const Hive& hive) {
        if (!hive.exists(p))
            return false;
        done = true;
        if (const Key* key = hive.find(p)) {
            const qsizetype i = key->indexOf(name);
            if (i >= 0 && key->values.at(i).value == value)
                return false;
        }
        setValueIn(doc, root, p, name, value);
        return true;
    });
    if (!saved)
        throw RuntimeError(Err::Registry, QStringLiteral("Unable to save the registry value"));
    return done;
}

bool RegistryStore::deleteValue(RootKey root, const QString& path, const QString& name)
{
    const QString p = normalizeKeyPath(path);
    bool done = false;
    const bool saved = mutate(*m_cache, m_dir, fileFor(root), root, [&](Document& doc, const Hive& hive) {
        const Key* key = hive.find(p);
        if (!key || key->indexOf(name) < 0)
            return false;
        deleteValueIn(doc, root, p, name);
        done = true;
        return true;
    });
    if (!saved)
        throw RuntimeError(Err::Registry, QStringLiteral("Unable to save the registry value"));
    return done;
}

QStringList RegistryStore::valueNames(RootKey root, const QString& path) const
{
    const Hive& hive = m_cache->load(root, fileFor(root)).hive;
    QStringList names;
    if (const Key* key = hive.find(normalizeKeyPath(path))) {
        for (const Val& v : key->values)
            names << v.name;
    }
    return names;
}

bool RegistryStore::importFile(const QString& hostPath)
{
    const safefile::ReadResult read = safefile::readRegular(hostPath);
    if (read.status != safefile::ReadStatus::Ok)
        return false;
    const Document script = parseDocument(read.bytes);
    if (!script.headerOk)
        return false;

    bool ok = true;
    for (const RootKey root : {RootKey::CurrentUser, RootKey::ClassesRoot}) {
        const bool touched = std::any_of(script.entries.begin(), script.entries.end(), [root](const Entry& e) {
            return e.kind == Entry::Section && e.root == root;
        });
        if (!touched)
            continue;
        ok = mutate(*m_cache, m_dir, fileFor(root), root,
                    [&](Document& doc, const Hive&) {
                        // The script's lines in order, as edits of the file.
                        std::optional<QString> current;
                        for (const Entry& e : script.entries) {
                            if (e.kind == Entry::Section
                                || (e.kind == Entry::Trivia && !e.lines.isEmpty()
                                    && trimmedLeft(e.lines.first().text).startsWith(QLatin1Char('[')))) {
                                current.reset();
                                if (e.kind != Entry::Section || e.root != root)
                                    continue;
                                if (e.deleteKey) {
                                    removeTreeIn(doc, root, e.path);
                                    continue;
                                }
                                ensureSection(doc, root, e.path);
                                current = e.path;
                                continue;
                            }
                            if (e.kind != Entry::Value || !current)
                                continue;
                            if (e.swallowedHeader) {
                                current.reset();
                                continue;
                            }
                            if (e.deleteValue)
                                deleteValueIn(doc, root, *current, e.name);
                            else if (e.value)
                                setValueIn(doc, root, *current, e.name, *e.value);
                        }
                        return true;
                    })
             && ok;
    }
    return ok;
}

} // namespace kv
