#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/RunStore.h"

namespace kv {
namespace {

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class RunStoreFixture : public ::testing::Test
{
protected:
    QString user(const QString& name) const { return dir.filePath("User/" + name); }
    void SetUp() override { QDir(dir.path()).mkpath("User"); }

    QTemporaryDir dir;
};

// Two runs of one file are kept side by side, each with the text it ran, its output, its
// plot and a record of when, how long and how it ended; the newest is listed first.
TEST_F(RunStoreFixture, KeepsEachRunWithItsOwnText)
{
    RunStore store(user("Runs"));
    const QDateTime first(QDate(2026, 3, 1), QTime(9, 15, 30, 250));
    const struct {
        QDateTime started;
        QByteArray code, output, plot;
        double seconds;
        QString result;
        int exit;
    } runs[] = {
        {first, "x = 1\r\n", " first output\r\n", "t y\r\n0 1\r\n", 1.25, "finished", 0},
        {first.addSecs(75), "x = 2\r\n", " second output\r\n", "t y\r\n0 2\r\n", 2, "stopped: 1 error, see Output", 1},
    };
    for (const auto& r : runs) {
        std::optional<RunRecord> kept = store.begin("C:\\BK-Tools\\KV-Win\\User\\My Model.kv", r.code, r.started);
        ASSERT_TRUE(kept);
        write(user("~kv-out.txt"), r.output);
        write(user("my model.plt"), r.plot);
        EXPECT_EQ(store.finish(*kept, user("~kv-out.txt"), {user("my model.plt")}, r.seconds, r.result, r.exit), QString());
    }

    const QList<RunRecord> listed = store.runs();
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(QFileInfo(listed[0].folder).fileName(), QStringLiteral("20260301-091645-My_Model"));
    EXPECT_EQ(QFileInfo(listed[1].folder).fileName(), QStringLiteral("20260301-091530-My_Model"));
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const auto& r = runs[1 - i];
        const RunRecord& record = listed[i];
        EXPECT_EQ(record.codeFile, QStringLiteral("C:\\BK-Tools\\KV-Win\\User\\My Model.kv"));
        EXPECT_EQ(record.started, r.started.addMSecs(-250));
        EXPECT_DOUBLE_EQ(record.seconds, r.seconds == 1.25 ? 1.3 : r.seconds);
        EXPECT_EQ(record.result, r.result);
        EXPECT_EQ(record.exitCode, r.exit);
        EXPECT_EQ(contents(record.folder + "/My Model.kv"), r.code);
        EXPECT_EQ(contents(record.folder + "/~kv-out.txt"), r.output);
        EXPECT_EQ(contents(record.folder + "/my model.plt"), r.plot);
        EXPECT_EQ(record.plotPaths(), QStringList{record.folder + "/my model.plt"});
    }
    EXPECT_EQ(listed[0].label(), QStringLiteral("run 09:16:45"));
    // The record is a small text a person can read.
    EXPECT_EQ(contents(listed[1].folder + "/run.txt"),
              QByteArray("KV-Win run record 1\r\n"
                         "code = C:\\BK-Tools\\KV-Win\\User\\My Model.kv\r\n"
                         "started = 2026-03-01T09:15:30\r\n"
                         "seconds = 1.3\r\n"
                         "result = finished\r\n"
                         "exit = 0\r\n"));
}

// Over its limit, the store lets the oldest runs go first, never the one just kept.
TEST_F(RunStoreFixture, TheLimitRemovesTheOldestFirst)
{
    RunStore store(user("Runs"), 2500);
    const QDateTime start(QDate(2026, 3, 1), QTime(10, 0));
    QStringList folders;
    for (int i = 0; i < 4; ++i) {
        std::optional<RunRecord> kept = store.begin("C:\\m.kv", QByteArray(1000, 'x'), start.addSecs(i * 60));
        ASSERT_TRUE(kept);
        folders.append(kept->folder);
        EXPECT_EQ(store.finish(*kept, {}, {}, 1, "finished", 0), QString());
    }
    QStringList left;
    for (const RunRecord& r : store.runs())
        left.append(r.folder);
    EXPECT_EQ(left, (QStringList{folders[3], folders[2]}));
    EXPECT_FALSE(QFileInfo::exists(folders[0]));
    EXPECT_FALSE(QFileInfo::exists(folders[1]));

    // A run larger than the whole limit is still kept: the one just made is never removed.
    RunStore tiny(user("Runs"), 10);
    std::optional<RunRecord> big = tiny.begin("C:\\m.kv", QByteArray(5000, 'y'), start.addSecs(600));
    ASSERT_TRUE(big);
    tiny.finish(*big, {}, {}, 1, "finished", 0);
    ASSERT_EQ(tiny.runs().size(), 1);
    EXPECT_EQ(tiny.runs().first().folder, big->folder);
}

// Folders that are not runs, and records this version cannot read, are passed over.
TEST_F(RunStoreFixture, OnlyReadableRecordsAreRuns)
{
    const QString root = user("Runs");
    QDir(root).mkpath("notes");
    QDir(root).mkpath("broken");
    write(root + "/broken/run.txt", "something else\r\ncode = x\r\n");
    QDir(root).mkpath("later");
    write(root + "/later/run.txt", "KV-Win run record 2\r\ncode = C:\\a.kv\r\nstarted = 2026-01-02T03:04:05\r\n"
                                   "colour = teal\r\nresult = finished\r\n");
    const QList<RunRecord> runs = RunStore(root).runs();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].codeFile, QStringLiteral("C:\\a.kv"));
    EXPECT_EQ(runs[0].result, QStringLiteral("finished"));
    EXPECT_FALSE(readRunRecord(root + "/notes"));
}

} // namespace
} // namespace kv
