// Reading and writing files when the file, the disk or the folder is not what a plain
// program expects: FIFOs, devices, huge files, failed flushes, full disks, hard links,
// ownership, read-only files and leftovers of killed writers.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/FileSystem.h"
#include "platform/RuntimeError.h"
#include "platform/SafeFile.h"
#include "support/Errors.h"
#include "support/TestEnvironment.h"

using namespace kv;
using kv::test::errorOf;
using kv::test::TestEnvironment;

namespace {

const QString kFile = QStringLiteral("C:\\Work\\notes.kv");

struct stat statOf(const QString& host)
{
    struct stat st {};
    ::lstat(QFile::encodeName(host).constData(), &st);
    return st;
}

QStringList folderOf(const TestEnvironment& env)
{
    return QDir(env.host(QStringLiteral("C:\\Work")))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

struct Guard
{
    ~Guard() { safefile::testing::reset(); }
};

} // namespace

// Only regular files are read: a FIFO or a device (also behind a symbolic link) is refused
// at once, and so is a file above the size limit, before a byte of it is read.
TEST(FileSafety, OnlyRegularFilesOfBoundedSizeAreRead)
{
    TestEnvironment env;
    env.makeDir(QStringLiteral("C:\\Work"));
    const QString fifo = env.host(QStringLiteral("C:\\Work\\pipe.kv"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), env.host(QStringLiteral("C:\\Work\\zero.kv"))));
    const QString huge = env.host(QStringLiteral("C:\\Work\\huge.kv"));
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(200LL * 1024 * 1024)); // sparse: no disk space used
    }

    struct Row { const char* name; QString path; QString description; } rows[] = {
        {"FIFO", QStringLiteral("C:\\Work\\pipe.kv"), QStringLiteral("Path/File access error (not a regular file)")},
        {"device behind a link", QStringLiteral("C:\\Work\\zero.kv"),
         QStringLiteral("Path/File access error (not a regular file)")},
        {"200 MB file", QStringLiteral("C:\\Work\\huge.kv"),
         QStringLiteral("Path/File access error (the file is larger than 64 MB)")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            env.fs->readFile(row.path);
            ADD_FAILURE() << "read";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number(), Err::PathFileAccess);
            EXPECT_EQ(e.description(), row.description);
        }
    }

    env.writeFile(QStringLiteral("C:\\Work\\small.kv"), "abc");
    EXPECT_EQ(env.fs->readFile(QStringLiteral("C:\\Work\\small.kv")), QByteArray("abc"));
    EXPECT_EQ(safefile::readRegular(huge, 300LL * 1024 * 1024).status, safefile::ReadStatus::Ok);
}

// A save is done only when the data and the folder entry are on disk; otherwise the old
// file stays whole and no temporary file is left. A full disk says so.
TEST(FileSafety, AFailedWriteKeepsTheOldFileAndNamesAFullDisk)
{
    Guard guard;
    TestEnvironment env;
    env.writeFile(kFile, "old contents\r\n");
    using safefile::testing::Step;
    struct Row { const char* name; Step step; int error; int number; QString description; } rows[] = {
        {"flush fails", Step::Sync, EIO, Err::PathFileAccess, QStringLiteral("Path/File access error")},
        {"disk full while writing", Step::Write, ENOSPC, Err::DiskFull, QStringLiteral("Disk full")},
        {"disk full while flushing", Step::Sync, ENOSPC, Err::DiskFull, QStringLiteral("Disk full")},
        {"quota exceeded", Step::Write, EDQUOT, Err::DiskFull, QStringLiteral("Disk full")},
        {"rename fails", Step::Rename, EIO, Err::PathFileAccess, QStringLiteral("Path/File access error")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        safefile::testing::failNext(row.step, row.error);
        try {
            env.fs->writeFile(kFile, "new contents\r\n");
            ADD_FAILURE() << "no error raised";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number(), row.number);
            EXPECT_EQ(e.description(), row.description);
        }
        EXPECT_EQ(env.readFile(kFile), QByteArray("old contents\r\n"));
        EXPECT_EQ(folderOf(env), QStringList{QStringLiteral("notes.kv")});
    }
    // A folder entry that cannot be flushed fails the save too (the new contents are in place).
    safefile::testing::failNext(Step::SyncFolder, EIO);
    EXPECT_EQ(errorOf([&] { env.fs->writeFile(kFile, "x"); }), Err::PathFileAccess);
}

// A save keeps the file's mode, hard links and owner, and never makes a read-only file writable.
TEST(FileSafety, ASaveKeepsModeLinksAndOwner)
{
    TestEnvironment env;
    env.writeFile(kFile, "one");
    const QString host = env.host(kFile);
    ASSERT_EQ(::chmod(QFile::encodeName(host).constData(), 0640), 0);
    env.fs->writeFile(kFile, "two");
    EXPECT_EQ(statOf(host).st_mode & 07777, 0640u);

    // Hard links: every name sees the new contents.
    const QString other = env.host(QStringLiteral("C:\\Work\\linked.kv"));
    ASSERT_EQ(::link(QFile::encodeName(host).constData(), QFile::encodeName(other).constData()), 0);
    env.fs->writeFile(kFile, "three");
    EXPECT_EQ(env.readFile(QStringLiteral("C:\\Work\\linked.kv")), QByteArray("three"));
    EXPECT_EQ(statOf(host).st_nlink, 2u);
    EXPECT_EQ(statOf(host).st_ino, statOf(other).st_ino);
    EXPECT_EQ(folderOf(env), (QStringList{QStringLiteral("linked.kv"), QStringLiteral("notes.kv")}));
    ::unlink(QFile::encodeName(other).constData());

    // Symbolic links stay links.
    const QString alias = env.host(QStringLiteral("C:\\Work\\alias.kv"));
    ASSERT_TRUE(QFile::link(host, alias));
    env.fs->writeFile(QStringLiteral("C:\\Work\\alias.kv"), "four");
    EXPECT_TRUE(QFileInfo(alias).isSymLink());
    EXPECT_EQ(env.readFile(kFile), QByteArray("four"));
    QFile::remove(alias);

    // Read-only stays read-only, whoever saves.
    ASSERT_EQ(::chmod(QFile::encodeName(host).constData(), 0444), 0);
    EXPECT_EQ(errorOf([&] { env.fs->writeFile(kFile, "five"); }), Err::PathFileAccess);
    EXPECT_EQ(statOf(host).st_mode & 07777, 0444u);
    EXPECT_EQ(env.readFile(kFile), QByteArray("four"));
    ::chmod(QFile::encodeName(host).constData(), 0644);

    // Owner and group of a shared file stay (only root may give a file away).
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(host).constData(), 4321, 4322), 0);
        env.fs->writeFile(kFile, "six");
        EXPECT_EQ(statOf(host).st_uid, 4321u);
        EXPECT_EQ(statOf(host).st_gid, 4322u);
        EXPECT_EQ(env.readFile(kFile), QByteArray("six"));
    }
}

// A writer killed between writing its temporary file and renaming it leaves a file that the
// next write in that folder removes; a live writer's file is left alone.
TEST(FileSafety, LeftoversOfKilledWritersAreRemovedOnTheNextWrite)
{
    TestEnvironment env;
    env.writeFile(kFile, "one");
    QProcess gone;
    gone.start(QStringLiteral("true"), {});
    gone.waitForFinished();
    const QString dead = safefile::testing::temporaryName(QStringLiteral("notes.kv"), gone.processId());
    const QString alive = safefile::testing::temporaryName(QStringLiteral("other.kv"), 1);
    env.writeFile(QStringLiteral("C:\\Work\\") + dead, "half");
    env.writeFile(QStringLiteral("C:\\Work\\") + alive, "busy");
    // Names only like a temporary's are the user's own files.
    const QString pid = QString::number(gone.processId());
    const QStringList others{QStringLiteral("notes.kv.") + pid + QStringLiteral(".kvtmp"),
                             QStringLiteral(".notes.kv.") + pid + QStringLiteral("x.kvtmp"),
                             QStringLiteral(".notes.kv..kvtmp"), QStringLiteral(".") + pid + QStringLiteral(".kvtmp"),
                             QStringLiteral(".notes.kv.") + pid + QStringLiteral(".kvtmp.kv")};
    for (const QString& name : others)
        env.writeFile(QStringLiteral("C:\\Work\\") + name, "mine");

    env.fs->writeFile(QStringLiteral("C:\\Work\\other.kv"), "two");
    QStringList left = others + QStringList{alive, QStringLiteral("notes.kv"), QStringLiteral("other.kv")};
    left.sort();
    EXPECT_EQ(folderOf(env), left);
}

namespace {

// Runs the save helper under strace, killed at the `when`-th call of `call` (0: never);
// `refuseOwner` makes giving the owner to a new file fail, as it does for a user saving
// a file that someone else owns. True when the helper was killed.
bool saveKilledAt(const QString& file, const QString& contents, const QString& call, int when, bool refuseOwner)
{
    QStringList args{QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"), QStringLiteral("/dev/null")};
    QString traced = call;
    if (refuseOwner) {
        traced += QStringLiteral(",fchown");
        args << QStringLiteral("-e") << QStringLiteral("inject=fchown:error=EPERM");
    }
    args << QStringLiteral("-e") << QStringLiteral("trace=") + traced;
    if (when > 0)
        args << QStringLiteral("-e") << QStringLiteral("inject=%1:signal=KILL:when=%2").arg(call).arg(when);
    args << QCoreApplication::applicationDirPath() + QStringLiteral("/safe_writer") << file << contents;
    QProcess strace;
    // The leak checker cannot stop a traced process's threads; a killed helper leaks nothing.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) + QStringLiteral("detect_leaks=0"));
    strace.setProcessEnvironment(environment);
    strace.start(QStringLiteral("strace"), args);
    EXPECT_TRUE(strace.waitForFinished(60000));
    const bool killed = strace.exitStatus() == QProcess::CrashExit || strace.exitCode() == 128 + SIGKILL;
    if (!killed) {
        EXPECT_EQ(strace.exitCode(), 0) << strace.readAllStandardError().toStdString();
    }
    return killed;
}

} // namespace

// A save killed at any system call leaves the old text or the new one whole, or, for a file
// written in place, the old text whole in a kept copy that the next save's cleaning leaves
// alone and that is found for the user. A hard-linked file and a file whose owner cannot be
// given to a new file are written in place; a plain file is swapped.
TEST(FileSafety, ASaveKilledAtAnyCallLeavesAWholeText)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
        << "strace is needed (scripts/setup-deps installs it)";
    const QString helper = QCoreApplication::applicationDirPath() + QStringLiteral("/safe_writer");
    ASSERT_TRUE(QFileInfo(helper).isExecutable()) << "build the safe_writer target";
    const QByteArray oldText = "Ambrel = 1\r\nPrint Ambrel\r\nsecond line of the old text\r\n";
    const QByteArray newText = "x = 2\r\nPrint x\r\n"; // shorter: a mix shows the old tail

    enum class Kind { Plain, HardLinked, ForeignOwner };
    struct Row { const char* name; Kind kind; } rows[] = {
        {"plain file", Kind::Plain},
        {"hard-linked file", Kind::HardLinked},
        {"owner cannot be given", Kind::ForeignOwner},
    };
    const QStringList calls{QStringLiteral("ftruncate"), QStringLiteral("pwrite64"), QStringLiteral("write"),
                            QStringLiteral("fdatasync"),  QStringLiteral("fsync"),    QStringLiteral("rename"),
                            QStringLiteral("unlink"),     QStringLiteral("fchmod"),   QStringLiteral("fsetxattr")};
    for (const Row& row : rows) {
        if (row.kind == Kind::ForeignOwner && ::geteuid() != 0)
            continue; // only root can lay a file of another owner to save
        for (const QString& call : calls) {
            for (int when = 1;; ++when) {
                SCOPED_TRACE(QStringLiteral("%1, killed at %2 #%3").arg(QLatin1String(row.name), call).arg(when).toStdString());
                ASSERT_LT(when, 100) << "the helper was never left to finish";
                TestEnvironment env;
                env.writeFile(kFile, oldText);
                env.writeFile(QStringLiteral("C:\\Work\\new.txt"), newText);
                const QString host = env.host(kFile);
                if (row.kind == Kind::HardLinked) {
                    ASSERT_EQ(::link(QFile::encodeName(host).constData(),
                                     QFile::encodeName(env.host(QStringLiteral("C:\\other.kv"))).constData()),
                              0);
                }
                if (row.kind == Kind::ForeignOwner) {
                    ASSERT_EQ(::chown(QFile::encodeName(host).constData(), 4321, 4321), 0);
                }

                const bool killed = saveKilledAt(host, env.host(QStringLiteral("C:\\Work\\new.txt")), call, when,
                                                 row.kind == Kind::ForeignOwner);
                // The next save in the folder cleans up after the dead writer.
                env.fs->writeFile(QStringLiteral("C:\\Work\\later.kv"), "later");
                const QByteArray left = env.readFile(kFile);
                const QList<safefile::KeptCopy> kept = safefile::keptCopies(host);
                if (left != oldText && left != newText) {
                    ASSERT_EQ(kept.size(), 1) << "mixed text and no kept copy: " << left.toStdString();
                    EXPECT_EQ(kept.first().bytes, oldText);
                } else if (left == oldText) {
                    EXPECT_TRUE(kept.isEmpty()) << "a kept copy equal to the file is not offered";
                }
                if (row.kind == Kind::HardLinked) {
                    EXPECT_EQ(statOf(host).st_nlink, 2u);
                }
                if (row.kind == Kind::ForeignOwner) {
                    EXPECT_EQ(statOf(host).st_uid, 4321u);
                }
                if (!killed) {
                    EXPECT_EQ(left, newText);
                    break;
                }
            }
        }
    }
}

namespace {

// An access list in the kernel's attribute form: owner rw, user 4321 rw, group r, mask rw, others r.
QByteArray accessListGrantingUser4321()
{
    QByteArray acl;
    const auto put32 = [&](quint32 v) { for (int i = 0; i < 4; ++i) acl.append(char((v >> (8 * i)) & 0xff)); };
    const auto put16 = [&](quint16 v) { acl.append(char(v & 0xff)); acl.append(char(v >> 8)); };
    const auto entry = [&](quint16 tag, quint16 perm, quint32 id) { put16(tag); put16(perm); put32(id); };
    put32(2); // version
    entry(0x01, 6, 0xffffffffu);
    entry(0x02, 6, 4321);
    entry(0x04, 4, 0xffffffffu);
    entry(0x10, 6, 0xffffffffu);
    entry(0x20, 4, 0xffffffffu);
    return acl;
}

QByteArray attributeOf(const QString& host, const char* name)
{
    QByteArray value(4096, '\0');
    const ssize_t n = ::getxattr(QFile::encodeName(host).constData(), name, value.data(), size_t(value.size()));
    return n < 0 ? QByteArray("<none>") : value.left(n);
}

} // namespace

// A save keeps the file's extended attributes and its access list, on the swapped file
// and on one written in place.
TEST(FileSafety, ASaveKeepsExtendedAttributesAndTheAccessList)
{
    const QByteArray acl = accessListGrantingUser4321();
    struct Row { const char* name; const char* attribute; QByteArray value; } rows[] = {
        {"user attribute", "user.note", QByteArray("measured on the 3rd")},
        {"POSIX access list", "system.posix_acl_access", acl},
    };
    for (const bool linked : {false, true}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (linked ? ", hard-linked" : ""));
            TestEnvironment env;
            env.writeFile(kFile, "one");
            const QString host = env.host(kFile);
            if (linked) {
                ASSERT_EQ(::link(QFile::encodeName(host).constData(),
                                 QFile::encodeName(env.host(QStringLiteral("C:\\other.kv"))).constData()),
                          0);
            }
            if (::setxattr(QFile::encodeName(host).constData(), row.attribute, row.value.constData(),
                           size_t(row.value.size()), 0)
                != 0) {
                const int error = errno;
                if (error == ENOTSUP || error == EOPNOTSUPP)
                    GTEST_SKIP() << "the file system of the temporary folder refuses " << row.attribute;
                FAIL() << "setxattr: " << std::strerror(error);
            }
            const mode_t mode = statOf(host).st_mode & 07777;
            env.fs->writeFile(kFile, "two");
            EXPECT_EQ(env.readFile(kFile), QByteArray("two"));
            EXPECT_EQ(attributeOf(host, row.attribute), row.value);
            EXPECT_EQ(statOf(host).st_mode & 07777, mode);
        }
    }
}

// Temporary and kept-copy names fit the folder's limit of 255 bytes whatever the file's
// own name: names of 242 bytes and more are saved too, swapped or written in place.
TEST(FileSafety, FilesWithTheLongestNamesAreSaved)
{
    struct Row { const char* name; QString fileName; } rows[] = {
        {"242 bytes", QString(239, QLatin1Char('a')) + QStringLiteral(".kv")},
        {"255 bytes", QString(252, QLatin1Char('b')) + QStringLiteral(".kv")},
        {"255 bytes of two-byte characters", QString(126, QChar(0x00e9)) + QStringLiteral(".kv")},
    };
    for (const bool linked : {false, true}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (linked ? ", hard-linked" : ""));
            TestEnvironment env;
            const QString dos = QStringLiteral("C:\\Work\\") + row.fileName;
            env.writeFile(dos, "one");
            if (linked) {
                ASSERT_EQ(::link(QFile::encodeName(env.host(dos)).constData(),
                                 QFile::encodeName(env.host(QStringLiteral("C:\\other.kv"))).constData()),
                          0);
            }
            EXPECT_NO_THROW(env.fs->writeFile(dos, "two"));
            EXPECT_EQ(env.readFile(dos), QByteArray("two"));
            EXPECT_EQ(folderOf(env), QStringList{row.fileName});
            for (const QString& side : {safefile::testing::temporaryName(row.fileName, 99999999),
                                        safefile::testing::keptCopyName(row.fileName, 99999999)})
                EXPECT_LE(QFile::encodeName(side).size(), 255);
        }
    }
    // Two long names alike in their first 240 bytes get side files of their own.
    const QString stem(240, QLatin1Char('c'));
    EXPECT_NE(safefile::testing::temporaryName(stem + QStringLiteral("1.kv"), 7),
              safefile::testing::temporaryName(stem + QStringLiteral("2.kv"), 7));
}
