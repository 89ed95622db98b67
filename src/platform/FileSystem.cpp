#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

#include <dirent.h>

#include "platform/RuntimeError.h"
#include "platform/SafeFile.h"

#include <cerrno>

namespace kv {

namespace {

QString hostJoin(const QString& dir, const QString& name)
{
    // Avoids a doubled slash when dir is the host root: "/" and "x" give "/x".
    return dir.endsWith(QLatin1Char('/')) ? dir + name : dir + QLatin1Char('/') + name;
}

bool isDriveLetter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

bool hasWildcard(const QString& s)
{
    return s.contains(QLatin1Char('*')) || s.contains(QLatin1Char('?'));
}

// Characters no DOS name may hold (wildcards are checked separately).
bool hasBadNameCharacter(const QString& s)
{
    // Colons and backslashes are not rejected here because callers pass full paths such as
    // C:\DIR\NAME that contain them.
    for (const QChar c : s) {
        if (c.unicode() < 0x20 || c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('|')
            || c == QLatin1Char('"'))
            return true;
    }
    return false;
}

bool entryExists(const QString& host)
{
    const QFileInfo fi(host);
    // exists() follows links, so a link whose target is gone would otherwise look absent; it still
    // counts as an entry.
    return fi.exists() || fi.isSymLink();
}

// Every name in a host folder, hidden ones included, in a stable order.
QStringList listFolder(const QString& hostDir)
{
    // Sorted by name ignoring case, so a wildcard search returns the same first match every time.
    return QDir(hostDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                   QDir::Name | QDir::IgnoreCase);
}

// Every name in a host folder but "." and "..", hidden ones included. readdir, not QDir:
// no stat per entry, and this runs for components of every path. nullopt: not listable.
std::optional<QStringList> folderNames(const QString& hostDir)
{
    DIR* dir = ::opendir(QFile::encodeName(hostDir).constData());
    if (!dir)
        return std::nullopt;
    QStringList names;
    // readdir returns names in no set order. Callers that need stability choose the least name or
    // sort the list themselves.
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            names << name;
    }
    ::closedir(dir);
    return names;
}

// Characters an 8.3 name may hold besides letters and digits.
bool isShortNameCharacter(QChar c)
{
    // Non-ASCII letters are refused here even though isLetterOrNumber would accept them.
    if (c.unicode() >= 0x80)
        return false;
    return c.isLetterOrNumber() || QStringLiteral("!#$%&'()-@^_`{}~").contains(c);
}

// NAME.EXT with 1-8 and 0-3 such characters and no blank: a name that is its own short form.
bool isShortName(const QString& name)
{
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    // A name with two or more dots, such as A.B.C, cannot be its own short form.
    if (dot != name.lastIndexOf(QLatin1Char('.')))
        return false;
    const QString base = dot < 0 ? name : name.left(dot);
    const QString ext = dot < 0 ? QString() : name.mid(dot + 1);
    // Examples: README.TXT and readme.md pass. LONGFILENAME.TXT fails on its 12-character base,
    // and NAME. fails on its empty extension.
    if (base.isEmpty() || base.size() > 8 || ext.size() > 3 || (dot >= 0 && ext.isEmpty()))
        return false;
    for (const QChar c : base + ext) {
        if (!isShortNameCharacter(c))
            return false;
    }
    return true;
}

// Upper-cased, blanks and dots dropped, any other character an 8.3 name cannot hold as "_".
QString shortNamePart(const QString& part)
{
    QString out;
    for (const QChar c : part) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('.'))
            continue;
        out += isShortNameCharacter(c) ? c.toUpper() : QLatin1Char('_');
    }
    return out;
}

// The alias "STEM~N.EXT" of a long name with the number n: up to six characters of the
// name before its last dot (fewer once ~N needs more room), up to three after it.
QString aliasWithNumber(const QString& longName, int n)
{
    QString name = longName;
    // Leading dots go first, so .profile is handled as profile with no extension and becomes
    // PROFIL~1.
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    QString stem = shortNamePart(dot < 0 ? name : name.left(dot)).left(6);
    const QString ext = dot < 0 ? QString() : shortNamePart(name.mid(dot + 1)).left(3);
    if (stem.isEmpty())
        stem = QStringLiteral("_");
    const QString tail = QLatin1Char('~') + QString::number(n);
    // Example: "My Long Document.text" with n=1 gives stem MYLONG and ext TEX, so the result is
    // MYLONG~1.TEX. With n=10 the tail ~10 leaves room for five stem characters: MYLON~10.TEX.
    return stem.left(8 - tail.size()) + tail + (ext.isEmpty() ? QString() : QLatin1Char('.') + ext);
}

// The aliases of a folder's names that are not short names themselves. The names are taken
// in code-unit order, each given the lowest ~N that neither a short name of the folder
// (in any case) nor an earlier alias holds, so the same folder always gives the same aliases.
QHash<QString, QString> folderAliases(QStringList names)
{
    // Sorting makes the result independent of the order readdir listed the names in.
    std::sort(names.begin(), names.end());
    QSet<QString> taken;
    for (const QString& name : std::as_const(names)) {
        // Stored upper-case so a real file named mylong~1.tex blocks the alias MYLONG~1.TEX.
        if (isShortName(name))
            taken.insert(name.toUpper());
    }
    QHash<QString, QString> aliases;
    for (const QString& name : std::as_const(names)) {
        if (isShortName(name))
            continue;
        // The loop ends because only finitely many names are taken.
        for (int n = 1;; ++n) {
            const QString alias = aliasWithNumber(name, n);
            if (!taken.contains(alias)) {
                taken.insert(alias);
                aliases.insert(name, alias);
                break;
            }
        }
    }
    return aliases;
}

// The entry of hostDir that name means: the exact name first, then any case (the first
// such name in sort order, should the host folder hold several), then the entry whose
// alias it is.
std::optional<QString> resolveName(const QString& hostDir, const QString& name)
{
    // The exact name costs a single lookup and spares the folder listing in the common case.
    if (entryExists(hostJoin(hostDir, name)))
        return name;
    const std::optional<QStringList> names = folderNames(hostDir);
    if (!names)
        return std::nullopt;
    std::optional<QString> found;
    for (const QString& candidate : *names) {
        // Among names that differ only in case, the least in code-unit order wins, whatever order
        // readdir gave.
        if (candidate.compare(name, Qt::CaseInsensitive) == 0 && (!found || candidate < *found))
            found = candidate;
    }
    // A name without '~' cannot be an alias, so the alias table is not built for it.
    if (found || !name.contains(QLatin1Char('~')))
        return found;
    const QHash<QString, QString> aliases = folderAliases(*names);
    for (auto it = aliases.cbegin(); it != aliases.cend(); ++it) {
        if (it.value().compare(name, Qt::CaseInsensitive) == 0)
            return it.key();
    }
    return std::nullopt;
}

// A DOS wildcard pattern as a case-insensitive regular expression.
QRegularExpression dosPattern(const QString& pattern)
{
    QString p = pattern;
    QString tail;
    // The pattern *.* matches every name, with or without a dot.
    if (p == QLatin1String("*.*")) {
        p = QStringLiteral("*");
    } else if (p.endsWith(QLatin1String(".*"))) {
        // "name.*" matches "name" without any extension too.
        p.chop(2);
        tail = QStringLiteral("(\\..*)?");
    }
    QString rx;
    // Each '*' becomes ".*", each '?' becomes ".", and anything else is escaped. Example: NAME?.KV
    // becomes the anchored pattern NAME.\.KV, matched ignoring case.
    for (const QChar c : p) {
        if (c == QLatin1Char('*'))
            rx += QLatin1String(".*");
        else if (c == QLatin1Char('?'))
            rx += QLatin1Char('.');
        else
            rx += QRegularExpression::escape(QString(c));
    }
    return QRegularExpression(QRegularExpression::anchoredPattern(rx + tail),
                              QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
}

int attributesOf(const QString& name, const QFileInfo& fi)
{
    int attrs = FileSystem::Normal;
    // Hidden is derived only from a leading dot in the host name; no other DOS attribute is
    // reported.
    if (name.startsWith(QLatin1Char('.')))
        attrs |= FileSystem::Hidden;
    if (fi.isDir())
        attrs |= FileSystem::Directory;
    return attrs;
}

bool attributesAllowed(int attrs, int allowed)
{
    // An entry passes only when each of its attribute bits is among allowed, so a folder is
    // skipped unless Directory is allowed.
    return (attrs & ~allowed) == 0;
}

QString cleanAbsolute(const QString& hostPath)
{
    return QDir::cleanPath(QFileInfo(hostPath).absoluteFilePath());
}

// "X:\rest" when host lies at or below root, else nullopt.
std::optional<QString> dosBelow(const QString& host, const QString& root, QChar letter)
{
    const QString drive = QString(letter.toUpper()) + QStringLiteral(":\\");
    // Comparing against root plus a slash keeps /p/drive_cc from counting as a folder below
    // /p/drive_c.
    if (host == root)
        return drive;
    const QString rootSlash = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    if (host.startsWith(rootSlash))
        return drive + host.mid(rootSlash.size()).replace(QLatin1Char('/'), QLatin1Char('\\'));
    return std::nullopt;
}

} // namespace

FileSystem::FileSystem(QString prefix, QString driveAHost)
    : m_prefix(cleanAbsolute(prefix))
    , m_driveAHost(driveAHost.isEmpty() ? QString() : cleanAbsolute(driveAHost))
{
}

QString FileSystem::discoverPrefix(const QString& executableDir)
{
    // A non-empty environment variable decides the prefix before any search.
    const QString fromEnv = qEnvironmentVariable("KVWIN_PREFIX");
    if (!fromEnv.isEmpty())
        return cleanAbsolute(fromEnv);

    QString dir = cleanAbsolute(executableDir);
    // Climbs from the executable's folder. The parent of the first folder named drive_c is the
    // prefix, so /h/pfx/drive_c/bin gives /h/pfx.
    while (true) {
        const QFileInfo fi(dir);
        if (fi.fileName() == QLatin1String("drive_c"))
            return fi.absolutePath();
        const QString parent = fi.absolutePath();
        // Stops once the host root is reached without finding drive_c.
        if (parent == dir || dir == QLatin1String("/"))
            break;
        dir = parent;
    }

    // Falls back to the XDG data folder, or ~/.local/share when that is unset.
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty())
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(dataHome + QStringLiteral("/kv-win"));
}

QString FileSystem::fullPath(const QString& dosPath) const
{
    QString path = dosPath;
    // Forward slashes are accepted as separators.
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));

    QChar drive = m_currentDrive;
    QString rest = path;
    // A leading letter and colon select the drive; otherwise the current drive applies.
    if (path.size() >= 2 && path.at(1) == QLatin1Char(':') && isDriveLetter(path.at(0))) {
        drive = path.at(0).toUpper();
        rest = path.mid(2);
    }

    QStringList parts;
    // A path not starting with a backslash continues from the drive's current folder, without its
    // "X:\".
    if (!rest.startsWith(QLatin1Char('\\')))
        parts = currentDirectory(drive).mid(3).split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    for (const QString& part : rest.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            // ".." at the root stays at the root: C:\..\A gives C:\A.
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts << part;
    }
    // The result is always "X:\" followed by the parts, with no trailing backslash unless it is
    // the root.
    return QString(drive) + QStringLiteral(":\\") + parts.join(QLatin1Char('\\'));
}

QString FileSystem::driveRoot(QChar drive) const
{
    drive = drive.toUpper();
    // Z is the whole host file system.
    if (drive == QLatin1Char('Z'))
        return QStringLiteral("/");
    if (drive == QLatin1Char('A') && !m_driveAHost.isEmpty())
        return m_driveAHost;
    return m_prefix + QStringLiteral("/drive_") + drive.toLower();
}

// The drive's host folder, or the error a DOS program would get for that drive.
static QString checkedRoot(QChar drive, const QString& root)
{
    const QFileInfo fi(root);
    // A missing root gives DiskNotReady for A and DeviceUnavailable for any other drive.
    if (!fi.exists())
        throw RuntimeError(drive.toUpper() == QLatin1Char('A') ? Err::DiskNotReady : Err::DeviceUnavailable);
    if (!fi.isDir())
        throw RuntimeError(Err::PathFileAccess);
    return root;
}

QString FileSystem::toHost(const QString& dosPath) const
{
    const QString full = fullPath(dosPath);
    const QChar drive = full.at(0);
    // Only reached when the current drive is not a letter, since fullPath takes an explicit drive
    // only when it is one.
    if (!isDriveLetter(drive))
        throw RuntimeError(Err::DeviceUnavailable);
    QString current = checkedRoot(drive, driveRoot(drive));

    bool resolving = true;
    for (const QString& component : full.mid(3).split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        if (resolving) {
            if (const auto found = resolveName(current, component)) {
                current = hostJoin(current, *found);
                continue;
            }
            // Once a component is missing, later ones cannot exist either. They are appended as
            // given, so the result names a path a write or mkdir can create.
            resolving = false; // the rest cannot exist: keep it as given
        }
        current = hostJoin(current, component);
    }
    return current;
}

QString FileSystem::toDos(const QString& hostPath) const
{
    const auto tryMap = [this](const QString& host, const QString& prefix,
                               const QString& driveA) -> std::optional<QString> {
        // A is tried first, so an A folder lying inside another drive's folder maps to A:.
        if (!driveA.isEmpty()) {
            if (auto dos = dosBelow(host, driveA, QLatin1Char('A')))
                return dos;
        }
        const QString drivePrefix = prefix + QStringLiteral("/drive_");
        if (host.startsWith(drivePrefix) && host.size() > drivePrefix.size()) {
            const QChar letter = host.at(drivePrefix.size());
            // The letter must be followed by '/' or the end of the path, so /p/drive_cx is not
            // drive C.
            const bool ends = host.size() == drivePrefix.size() + 1
                              || host.at(drivePrefix.size() + 1) == QLatin1Char('/');
            // Z is excluded because it is the host root, which is handled last.
            if (isDriveLetter(letter) && letter.toUpper() != QLatin1Char('Z') && ends)
                return dosBelow(host, drivePrefix + letter, letter);
        }
        return std::nullopt;
    };

    const QString host = cleanAbsolute(hostPath);
    if (auto dos = tryMap(host, m_prefix, m_driveAHost))
        return *dos;

    // The same folders reached through symbolic links (a dialog hands back canonical paths).
    const auto canonical = [](const QString& p) {
        const QString c = QFileInfo(p).canonicalFilePath();
        return c.isEmpty() ? p : c;
    };
    const QString canonicalHost = canonical(host);
    if (auto dos = tryMap(canonicalHost, canonical(m_prefix),
                          m_driveAHost.isEmpty() ? QString() : canonical(m_driveAHost)))
        return *dos;

    // Every cleaned absolute host path starts with "/", so mapping it below Z always succeeds: "/"
    // itself gives Z:\.
    return *dosBelow(host, QStringLiteral("/"), QLatin1Char('Z'));
}

std::optional<QString> FileSystem::findFirst(const QString& dosPattern_, int allowedAttributes) const
{
    // A blank pattern finds nothing and is not treated as the current folder.
    if (dosPattern_.trimmed().isEmpty())
        return std::nullopt;

    const QString full = fullPath(dosPattern_);
    const qsizetype cut = full.lastIndexOf(QLatin1Char('\\'));
    const QString folder = cut == 2 ? full.left(3) : full.left(cut);
    const QString name = full.mid(cut + 1);

    // Wildcards are allowed only in the last component; bad characters are checked anywhere in the
    // path.
    if (hasWildcard(folder) || hasBadNameCharacter(full))
        throw RuntimeError(Err::BadFileName);

    const QString hostFolder = toHost(folder);
    const QFileInfo folderInfo(hostFolder);
    // An empty name, from a pattern ending in a backslash, finds nothing.
    if (!folderInfo.isDir() || name.isEmpty())
        return std::nullopt; // nothing to find in a folder that does not exist

    // The DOS device "nul" is in every folder.
    if (name.compare(QLatin1String("nul"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("nul");

    // Listing the folder needs both read and search permission.
    if (!folderInfo.isReadable() || !folderInfo.isExecutable())
        throw RuntimeError(Err::PathFileAccess);

    // Without wildcards a single resolveName lookup also finds case variants and ~N aliases.
    if (!hasWildcard(name)) {
        const auto found = resolveName(hostFolder, name);
        if (!found)
            return std::nullopt;
        if (!attributesAllowed(attributesOf(*found, QFileInfo(hostJoin(hostFolder, *found))), allowedAttributes))
            return std::nullopt;
        return found;
    }

    const QRegularExpression rx = dosPattern(name);
    // The first match in case-insensitive name order that passes the attribute filter wins.
    for (const QString& entry : listFolder(hostFolder)) {
        if (!rx.match(entry).hasMatch())
            continue;
        if (attributesAllowed(attributesOf(entry, QFileInfo(hostJoin(hostFolder, entry))), allowedAttributes))
            return entry;
    }
    return std::nullopt;
}

QString FileSystem::shortPath(const QString& dosPath) const
{
    if (dosPath.trimmed().isEmpty())
        return {};
    try {
        const QString full = fullPath(dosPath);
        const QChar drive = full.at(0);
        if (!isDriveLetter(drive))
            return {};
        QString host = checkedRoot(drive, driveRoot(drive));
        QStringList shortParts;
        for (const QString& component : full.mid(3).split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
            const auto found = resolveName(host, component);
            if (!found)
                return {};
            // Each component is written as itself when it is already short, otherwise as its alias
            // in that folder; the aliases are rebuilt for every folder along the path.
            shortParts << (isShortName(*found) ? *found : folderAliases(folderNames(host).value_or(QStringList())).value(*found));
            host = hostJoin(host, *found);
        }
        if (!entryExists(host))
            return {};
        // Lower-cased, as in c:\mylong~1.tex.
        return (full.left(3) + shortParts.join(QLatin1Char('\\'))).toLower();
    } catch (const RuntimeError&) {
        return {};
    }
}

bool FileSystem::exists(const QString& dosPath) const
{
    try {
        return entryExists(toHost(dosPath));
    } catch (const RuntimeError&) {
        return false;
    }
}

bool FileSystem::isDirectory(const QString& dosPath) const
{
    try {
        return QFileInfo(toHost(dosPath)).isDir();
    } catch (const RuntimeError&) {
        return false;
    }
}

void FileSystem::setCurrentDrive(QChar drive)
{
    if (!isDriveLetter(drive))
        throw RuntimeError(Err::DeviceUnavailable);
    drive = drive.toUpper();
    // Throws before the current drive changes when the drive's root is missing.
    checkedRoot(drive, driveRoot(drive));
    m_currentDrive = drive;
    // Moves the process working folder to the drive's remembered DOS folder, so relative host
    // operations agree with the DOS view.
    try {
        const QString host = toHost(currentDirectory());
        if (QFileInfo(host).isDir())
            QDir::setCurrent(host);
    } catch (const RuntimeError&) {
        // The drive's remembered folder is gone; the DOS view stays as it was.
    }
}

QString FileSystem::currentDirectory(QChar drive) const
{
    drive = drive.toUpper();
    // A drive never given a folder by changeDirectory starts at its root.
    return m_currentDirs.value(drive, QString(drive) + QStringLiteral(":\\"));
}

void FileSystem::changeDirectory(const QString& dosPath)
{
    const QString full = fullPath(dosPath);
    const QString host = toHost(full);
    if (!QFileInfo(host).isDir())
        throw RuntimeError(Err::PathNotFound);
    const QChar drive = full.at(0);
    // The full path is stored, so later relative paths on that drive resolve from it.
    m_currentDirs.insert(drive, full);
    // Only a change on the current drive moves the process working folder.
    if (drive == m_currentDrive)
        QDir::setCurrent(host);
}

// Error for a file that is not there: 53 in an existing folder, 76 when the folder is missing too.
static RuntimeError missingFileError(const QString& host)
{
    // Example: C:\DIR\X.TXT missing with C:\DIR present gives FileNotFound; with C:\DIR missing
    // too it gives PathNotFound.
    return RuntimeError(QFileInfo(QFileInfo(host).absolutePath()).isDir() ? Err::FileNotFound : Err::PathNotFound);
}

// The error for a file readRegular would not read.
static RuntimeError readError(safefile::ReadStatus status, const QString& host)
{
    switch (status) {
    case safefile::ReadStatus::Missing:
        return missingFileError(host);
    case safefile::ReadStatus::NotRegular:
        // A folder gets the plain access error; any other non-regular entry gets a note saying so.
        if (QFileInfo(host).isDir())
            return RuntimeError(Err::PathFileAccess);
        return RuntimeError(Err::PathFileAccess,
                            Err::description(Err::PathFileAccess) + QStringLiteral(" (not a regular file)"));
    case safefile::ReadStatus::TooLarge:
        return RuntimeError(Err::PathFileAccess,
                            Err::description(Err::PathFileAccess)
                                + QStringLiteral(" (the file is larger than %1 MB)").arg(safefile::MaxReadSize >> 20));
    case safefile::ReadStatus::Ok:
    case safefile::ReadStatus::Failed:
        break;
    }
    // Failed, and Ok should it reach here, give the generic access error.
    return RuntimeError(Err::PathFileAccess);
}

void FileSystem::checkReadable(const QString& dosPath) const
{
    const QString host = toHost(dosPath);
    // Checks the file as readRegular would, without reading its bytes.
    const safefile::ReadStatus status = safefile::probeRegular(host);
    if (status != safefile::ReadStatus::Ok)
        throw readError(status, host);
}

QByteArray FileSystem::readFile(const QString& dosPath) const
{
    const QString host = toHost(dosPath);
    safefile::ReadResult read = safefile::readRegular(host);
    if (read.status != safefile::ReadStatus::Ok)
        throw readError(read.status, host);
    return std::move(read.bytes);
}

// The error of a failed write: a full disk says so.
static RuntimeError writeError(int error)
{
    // Both "no space" and "quota exceeded" are reported as a full disk.
    if (error == ENOSPC || error == EDQUOT)
        return RuntimeError(Err::DiskFull);
    return RuntimeError(Err::PathFileAccess);
}

void FileSystem::writeFile(const QString& dosPath, const QByteArray& bytes)
{
    const QString host = toHost(dosPath);
    const QFileInfo fi(host);
    // The parent folder must already exist; no folders are created.
    if (!QFileInfo(fi.absolutePath()).isDir())
        throw RuntimeError(Err::PathNotFound);
    if (fi.isDir() || (fi.exists() && !fi.isWritable()))
        throw RuntimeError(Err::PathFileAccess);
    if (const int error = safefile::writeFile(host, bytes))
        throw writeError(error);
}

std::optional<FileSystem::KeptCopy> FileSystem::keptCopy(const QString& dosPath) const
{
    QString host;
    try {
        host = toHost(dosPath);
    } catch (const RuntimeError&) {
        return std::nullopt;
    }
    // Of the kept copies, only the first is returned, with its path doubling as the id for
    // discardKeptCopy.
    QList<safefile::KeptCopy> copies = safefile::keptCopies(host);
    if (copies.isEmpty())
        return std::nullopt;
    return KeptCopy{copies.first().path, std::move(copies.first().bytes)};
}

void FileSystem::discardKeptCopy(const QString& id)
{
    safefile::discardKeptCopy(id);
}

void FileSystem::copyFile(const QString& sourceDos, const QString& destDos)
{
    // The whole source is read first, so a read failure leaves the destination untouched.
    const QByteArray bytes = readFile(sourceDos);
    writeFile(destDos, bytes);
    // The copy keeps the source's permissions (a launcher stays executable).
    QFile::setPermissions(toHost(destDos), QFile::permissions(toHost(sourceDos)));
}

void FileSystem::removeFile(const QString& dosPath)
{
    const QString host = toHost(dosPath);
    const QFileInfo fi(host);
    // A link whose target is gone still counts, so it can be removed.
    if (!entryExists(host))
        throw missingFileError(host);
    // A folder is refused; removing one needs a different call.
    if (fi.isDir() || !QFile::remove(host))
        throw RuntimeError(Err::PathFileAccess);
}

void FileSystem::makeDirectory(const QString& dosPath)
{
    const QString host = toHost(dosPath);
    const QFileInfo fi(host);
    // Any existing entry, file or folder, is an access error.
    if (entryExists(host))
        throw RuntimeError(Err::PathFileAccess);
    if (!QFileInfo(fi.absolutePath()).isDir())
        throw RuntimeError(Err::PathNotFound);
    // Creates only the last level; its parent was checked to exist above.
    if (!QDir().mkdir(host))
        throw RuntimeError(Err::PathFileAccess);
}

} // namespace kv
