#include "platform/SafeFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace kv::safefile {

namespace {

int g_failAt[int(testing::Step::Count)] = {};

// 0, or the errno a test asked this step to fail with (once).
int injected(testing::Step step)
{
    int& slot = g_failAt[int(step)];
    const int error = slot;
    slot = 0;
    return error;
}

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

const QLatin1StringView TemporarySuffix(".kvtmp");
const QLatin1StringView KeptSuffix(".kvbak");

// ".<name>.<pid><suffix>": hidden, and names the writer so a leftover can be told from a
// file still being written. The name must fit the folder's limit whatever the file's own
// length, so a long name is cut and a hash of the whole name keeps it apart from others
// cut the same way.
QString sideName(const QString& name, qint64 pid, QLatin1StringView suffix)
{
    const QString tail = QLatin1Char('.') + QString::number(pid) + suffix;
    const qsizetype room = NAME_MAX - 1 - QFile::encodeName(tail).size();
    QString stem = name;
    if (QFile::encodeName(stem).size() > room) {
        const QString hash = QString::fromLatin1(
            QCryptographicHash::hash(QFile::encodeName(name), QCryptographicHash::Sha1).toHex().left(8));
        const qsizetype keep = room - 1 - hash.size();
        while (!stem.isEmpty() && QFile::encodeName(stem).size() > keep)
            stem.chop(stem.size() >= 2 && stem.at(stem.size() - 1).isLowSurrogate() ? 2 : 1);
        stem += QLatin1Char('~') + hash;
    }
    return QLatin1Char('.') + stem + tail;
}

QString temporaryFor(const QString& name, qint64 pid)
{
    return sideName(name, pid, TemporarySuffix);
}

QString keptCopyFor(const QString& name, qint64 pid)
{
    return sideName(name, pid, KeptSuffix);
}

// The file a write goes to: through a symbolic link, to the file it names.
QString writeTarget(const QString& hostPath)
{
    const QFileInfo info(hostPath);
    if (info.isSymLink()) {
        const QString canonical = info.canonicalFilePath();
        if (!canonical.isEmpty())
            return canonical;
    }
    return hostPath;
}

bool processAlive(qint64 pid)
{
    if (pid <= 0)
        return false;
    if (pid == ::getpid())
        return false; // our own leftover: we never keep one across calls
    return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}

int writeAll(int fd, const QByteArray& bytes, off_t offset, bool positioned)
{
    if (const int e = injected(testing::Step::Write))
        return e;
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t n = positioned ? ::pwrite(fd, data, size_t(left), offset) : ::write(fd, data, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;
        data += n;
        left -= n;
        offset += n;
    }
    return 0;
}

int syncData(int fd)
{
    if (const int e = injected(testing::Step::Sync))
        return e;
    return ::fdatasync(fd) == 0 ? 0 : errno;
}

int syncFolder(const QString& dir)
{
    if (const int e = injected(testing::Step::SyncFolder))
        return e;
    const int fd = ::open(native(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int result = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    // Some file systems cannot flush a folder; their entries are on disk already.
    if (result == EINVAL || result == ENOTSUP)
        result = 0;
    return result;
}

// The whole contents of an open file.
int readAllFd(int fd, qint64 limit, QByteArray& out)
{
    out.clear();
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return 0;
        if (out.size() + n > limit)
            return EFBIG;
        out.append(buffer, n);
    }
}

// Writes over the file itself (its other names see the change). The old contents are
// first kept whole in a copy beside it, flushed and named before the file is touched, and
// that copy goes only once the new contents are flushed: a writer killed in between
// leaves the copy for keptCopies() to offer back, and the cleaner never takes it.
int writeInPlace(const QString& target, const QString& dir, const QString& name, const QByteArray& bytes)
{
    const int fd = ::open(native(target).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return errno;
    QByteArray old;
    int error = readAllFd(fd, std::numeric_limits<qint64>::max(), old);
    const QByteArray temp = native(dir + QLatin1Char('/') + temporaryFor(name, ::getpid()));
    const QByteArray kept = native(dir + QLatin1Char('/') + keptCopyFor(name, ::getpid()));
    if (!error) {
        const int bfd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (bfd < 0) {
            error = errno;
        } else {
            error = writeAll(bfd, old, 0, false);
            if (!error)
                error = syncData(bfd);
            if (::close(bfd) != 0 && !error)
                error = errno;
            // Only a whole copy ever carries the kept name.
            if (!error && ::rename(temp.constData(), kept.constData()) != 0)
                error = errno;
            if (error)
                ::unlink(temp.constData());
            else
                error = syncFolder(dir);
            if (error)
                ::unlink(kept.constData());
        }
    }
    if (error) {
        ::close(fd);
        return error;
    }

    error = writeAll(fd, bytes, 0, true);
    if (!error && ::ftruncate(fd, off_t(bytes.size())) != 0)
        error = errno;
    if (!error)
        error = syncData(fd);
    if (error) {
        // Put the old contents back; the kept copy stays when even that fails.
        const bool restored = writeAll(fd, old, 0, true) == 0 && ::ftruncate(fd, off_t(old.size())) == 0
                              && ::fdatasync(fd) == 0;
        if (restored)
            ::unlink(kept.constData());
        ::close(fd);
        return error;
    }
    ::close(fd);
    ::unlink(kept.constData());
    return 0;
}

// Keeps the old file's extended attributes (a POSIX ACL among them) on the new one.
// False when one cannot be given: the file is then written in place, which keeps all.
bool copyAttributes(const QByteArray& from, int toFd)
{
    ssize_t size = ::listxattr(from.constData(), nullptr, 0);
    if (size < 0)
        return errno == ENOTSUP;
    if (size == 0)
        return true;
    QByteArray names(size, '\0');
    size = ::listxattr(from.constData(), names.data(), size_t(names.size()));
    if (size < 0)
        return false;
    names.truncate(size);
    for (const QByteArray& attrName : names.split('\0')) {
        if (attrName.isEmpty())
            continue;
        const ssize_t valueSize = ::getxattr(from.constData(), attrName.constData(), nullptr, 0);
        if (valueSize < 0)
            return false;
        QByteArray value(valueSize, '\0');
        const ssize_t got = ::getxattr(from.constData(), attrName.constData(), value.data(), size_t(value.size()));
        if (got < 0)
            return false;
        value.truncate(got);
        if (injected(testing::Step::Attributes) != 0
            || ::fsetxattr(toFd, attrName.constData(), value.constData(), size_t(value.size()), 0) != 0)
            return false;
    }
    return true;
}

} // namespace

ReadResult readRegular(const QString& hostPath, qint64 limit)
{
    ReadResult result;
    if (const int e = injected(testing::Step::Open)) {
        result.error = e;
        return result;
    }
    // Non-blocking: opening a FIFO for reading must not wait for a writer.
    const int fd = ::open(native(hostPath).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        result.error = errno;
        if (errno == ENOENT || errno == ENOTDIR)
            result.status = ReadStatus::Missing;
        return result;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        result.error = errno;
        ::close(fd);
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        result.status = ReadStatus::NotRegular;
        return result;
    }
    if (st.st_size > limit) {
        ::close(fd);
        result.status = ReadStatus::TooLarge;
        return result;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    result.bytes.reserve(qsizetype(st.st_size));
    int error = injected(testing::Step::Read);
    if (!error)
        error = readAllFd(fd, limit, result.bytes);
    ::close(fd);
    if (error == EFBIG) {
        result.bytes.clear();
        result.status = ReadStatus::TooLarge;
    } else if (error) {
        result.bytes.clear();
        result.error = error;
    } else {
        result.status = ReadStatus::Ok;
    }
    return result;
}

ReadStatus probeRegular(const QString& hostPath, qint64 limit)
{
    const int fd = ::open(native(hostPath).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? ReadStatus::Missing : ReadStatus::Failed;
    struct stat st {};
    ReadStatus status = ReadStatus::Ok;
    if (::fstat(fd, &st) != 0)
        status = ReadStatus::Failed;
    else if (!S_ISREG(st.st_mode))
        status = ReadStatus::NotRegular;
    else if (st.st_size > limit)
        status = ReadStatus::TooLarge;
    ::close(fd);
    return status;
}

namespace {

// The writer's process number in a temporary's name, .<name>.<pid>.kvtmp; -1 for any
// other name. Read by hand: a regular expression engine would be loaded for it at every save.
long long sideFileWriter(QStringView name, QLatin1StringView suffix)
{
    if (!name.startsWith(QLatin1Char('.')) || !name.endsWith(suffix))
        return -1;
    const QStringView stem = name.chopped(suffix.size());
    const qsizetype dot = stem.lastIndexOf(QLatin1Char('.'));
    const QStringView digits = stem.mid(dot + 1);
    if (dot < 2 || digits.isEmpty()
        || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return -1;
    bool ok = false;
    const long long pid = digits.toLongLong(&ok);
    return ok ? pid : -1;
}

} // namespace

void removeStaleTemporaries(const QString& hostDir)
{
    DIR* dir = ::opendir(native(hostDir).constData());
    if (!dir)
        return;
    QStringList stale;
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        // Kept copies are never taken here: one may be the only whole copy of a text.
        if (const long long pid = sideFileWriter(name, TemporarySuffix); pid >= 0 && !processAlive(pid))
            stale << name;
    }
    ::closedir(dir);
    for (const QString& name : stale)
        ::unlink(native(hostDir + QLatin1Char('/') + name).constData());
}

int writeFile(const QString& hostPath, const QByteArray& bytes)
{
    // Write through a symbolic link so the link itself stays.
    const QString target = writeTarget(hostPath);
    const QFileInfo targetInfo(target);
    const QString dir = targetInfo.absolutePath();
    const QString name = targetInfo.fileName();

    removeStaleTemporaries(dir);

    struct stat st {};
    const bool exists = ::stat(native(target).constData(), &st) == 0;
    if (exists) {
        if (S_ISDIR(st.st_mode))
            return EISDIR;
        if (!S_ISREG(st.st_mode))
            return EINVAL;
        if ((st.st_mode & 0222) == 0)
            return EACCES; // read-only stays read-only, whoever saves
        if (st.st_nlink > 1)
            return writeInPlace(target, dir, name, bytes);
    }

    const QString temp = dir + QLatin1Char('/') + temporaryFor(name, ::getpid());
    const QByteArray tempNative = native(temp);
    const int fd = ::open(tempNative.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
    if (fd < 0)
        return errno;
    const auto fail = [&](int error) {
        ::close(fd);
        ::unlink(tempNative.constData());
        return error;
    };

    if (exists) {
        if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
            if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
                // The owner or group cannot be given to a new file: write the old one in place.
                ::close(fd);
                ::unlink(tempNative.constData());
                return writeInPlace(target, dir, name, bytes);
            }
        }
        if (::fchmod(fd, st.st_mode & 07777) != 0)
            return fail(errno);
        // After the mode: an access list sets the mode's group bits as its mask.
        if (!copyAttributes(native(target), fd)) {
            ::close(fd);
            ::unlink(tempNative.constData());
            return writeInPlace(target, dir, name, bytes);
        }
    }
    if (const int e = writeAll(fd, bytes, 0, false))
        return fail(e);
    if (const int e = syncData(fd))
        return fail(e);
    if (::close(fd) != 0) {
        const int e = errno;
        ::unlink(tempNative.constData());
        return e;
    }
    int error = injected(testing::Step::Rename);
    if (!error && ::rename(tempNative.constData(), native(target).constData()) != 0)
        error = errno;
    if (error) {
        ::unlink(tempNative.constData());
        return error;
    }
    return syncFolder(dir);
}

QList<KeptCopy> keptCopies(const QString& hostPath)
{
    const QFileInfo targetInfo(writeTarget(hostPath));
    const QString dir = targetInfo.absolutePath();
    const QString name = targetInfo.fileName();
    QList<KeptCopy> found;
    DIR* folder = ::opendir(native(dir).constData());
    if (!folder)
        return found;
    QStringList names;
    while (const dirent* entry = ::readdir(folder))
        names << QFile::decodeName(entry->d_name);
    ::closedir(folder);
    const ReadResult current = readRegular(targetInfo.filePath(), std::numeric_limits<qint64>::max());
    for (const QString& entry : names) {
        const long long pid = sideFileWriter(entry, KeptSuffix);
        if (pid < 0 || processAlive(pid) || entry != keptCopyFor(name, pid))
            continue;
        const QString path = dir + QLatin1Char('/') + entry;
        ReadResult copy = readRegular(path, std::numeric_limits<qint64>::max());
        if (copy.status != ReadStatus::Ok)
            continue;
        // A copy equal to the file holds nothing the file does not.
        if (current.status == ReadStatus::Ok && current.bytes == copy.bytes) {
            ::unlink(native(path).constData());
            continue;
        }
        found.append({path, QFileInfo(path).lastModified(), std::move(copy.bytes)});
    }
    std::sort(found.begin(), found.end(), [](const KeptCopy& a, const KeptCopy& b) { return a.saved > b.saved; });
    return found;
}

bool discardKeptCopy(const QString& copyPath)
{
    if (sideFileWriter(QFileInfo(copyPath).fileName(), KeptSuffix) < 0)
        return false; // only ever a kept copy
    return ::unlink(native(copyPath).constData()) == 0;
}

namespace testing {

void failNext(Step step, int error)
{
    g_failAt[int(step)] = error;
}

void reset()
{
    for (int& slot : g_failAt)
        slot = 0;
}

QString temporaryName(const QString& fileName, qint64 pid)
{
    return temporaryFor(fileName, pid);
}

QString keptCopyName(const QString& fileName, qint64 pid)
{
    return keptCopyFor(fileName, pid);
}

} // namespace testing

} // namespace kv::safefile
