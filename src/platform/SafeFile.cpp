#include "platform/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::safefile {

namespace {

int g_failAt[6] = {0, 0, 0, 0, 0, 0};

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

// ".<name>.<pid>.kvtmp": hidden, and names the writer so a leftover can be told from a
// file still being written.
QString temporaryFor(const QString& name, qint64 pid)
{
    return QLatin1Char('.') + name + QLatin1Char('.') + QString::number(pid) + QStringLiteral(".kvtmp");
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

// Writes over the file itself (its other names see the change), keeping a backup copy
// until the new contents are flushed. On failure the old contents are put back.
int writeInPlace(const QString& target, const QString& dir, const QString& name, const QByteArray& bytes)
{
    const int fd = ::open(native(target).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return errno;
    QByteArray old;
    int error = readAllFd(fd, std::numeric_limits<qint64>::max(), old);
    const QString backup = dir + QLatin1Char('/') + temporaryFor(name, ::getpid());
    if (!error) {
        const int bfd = ::open(native(backup).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (bfd < 0) {
            error = errno;
        } else {
            error = writeAll(bfd, old, 0, false);
            if (!error)
                error = syncData(bfd);
            ::close(bfd);
            if (error)
                ::unlink(native(backup).constData());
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
        // Put the old contents back; the backup stays only if even that fails.
        const bool restored = writeAll(fd, old, 0, true) == 0 && ::ftruncate(fd, off_t(old.size())) == 0
                              && ::fdatasync(fd) == 0;
        if (restored)
            ::unlink(native(backup).constData());
        else
            ::rename(native(backup).constData(), native(target + QStringLiteral(".bak")).constData());
        ::close(fd);
        return error;
    }
    ::close(fd);
    ::unlink(native(backup).constData());
    return 0;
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
long long temporaryWriter(QStringView name)
{
    const QLatin1StringView suffix(".kvtmp");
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
        if (const long long pid = temporaryWriter(name); pid >= 0 && !processAlive(pid))
            stale << name;
    }
    ::closedir(dir);
    for (const QString& name : stale)
        ::unlink(native(hostDir + QLatin1Char('/') + name).constData());
}

int writeFile(const QString& hostPath, const QByteArray& bytes)
{
    // Write through a symbolic link so the link itself stays.
    QString target = hostPath;
    const QFileInfo info(hostPath);
    if (info.isSymLink()) {
        const QString canonical = info.canonicalFilePath();
        if (!canonical.isEmpty())
            target = canonical;
    }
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

} // namespace testing

} // namespace kv::safefile
