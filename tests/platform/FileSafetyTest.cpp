// Reading and writing files when the file, the disk or the folder is not what a plain
// program expects: FIFOs, devices, huge files, failed flushes, full disks, hard links,
// ownership, read-only files and leftovers of killed writers.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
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
