// Stopping a run, and a second run started while one is going: against a compiler double
// that starts a program of its own, and against the real run-time on a long program.

#include "RunsTestSupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QThread>

#include "platform/Processes.h"
#include "runs/RunCommands.h"
#include "runs/RunWatch.h"
#include "support/EnvGuard.h"
#include "support/Wait.h"

namespace kv::test {
namespace {

const QString Code = QStringLiteral("C:\\BK-Tools\\KV-Win\\User\\Test1.kv");
const QString AskTitle = QStringLiteral("A run is still going");
const QString AskText = QStringLiteral("The run of c:\\bk-tools\\kv-win\\user\\test1.kv has not ended yet.\r\n"
                                       "Stop it and start this run?");

// A process that is still there (a zombie has ended; only its parent has not looked yet).
bool alive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) != "Z";
}

// The processes whose command line names this host program.
QList<qint64> processesOf(const QString& hostProgram)
{
    QList<qint64> pids;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().split('\0').contains(QFile::encodeName(hostProgram))
            && alive(pid))
            pids << pid;
    }
    return pids;
}

// The shipped launchers over a temporary installation, started for real, with the run
// request, the run watch and the Stop command wired as the program wires them.
class RunStop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env.copySampleInstallation();
        env.state.paths = computeInstallPaths(env.system.programDir, QStringLiteral("1")).value();
        env.makeDir(UserDir);
        env.ctx->fs.changeDirectory(UserDir);
        env.writeFile(Code, "Global all\r\n");
        processes.setObserver(&watch);
    }
    void TearDown() override { processes.stopFollowed(); }

    void submit()
    {
        env.state.CodeFileName = QStringLiteral("Test1.kv");
        env.state.CodeFileDir = UserDir;
        runs.RunCodeFile();
    }

    TestEnvironment env;
    PosixProcessService processes{*env.fs, *env.registry};
    Context ctx{*env.fs, *env.registry, *env.settings, processes, env.system, env.dialogs, env.state,
                nullptr, nullptr, {}};
    RunRequest runs{ctx};
    RunWatch watch;
};

// The double writes its own process id and that of a program it starts, then waits.
TEST_F(RunStop, ASecondSubmitAsksAndYesEndsTheFirstRunWithAllItStarted)
{
    const QString pids = env.prefix() + QStringLiteral("/pids");
    const QString compiler = env.prefix() + QStringLiteral("/compiler.sh");
    QFile script(compiler);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nsleep 300 &\nprintf '%s %s\\n' $$ $! >> \"" + QFile::encodeName(pids) + "\"\nwait\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EnvGuard withCompiler("KV_COMPILER", QFile::encodeName(compiler));
    auto started = [&] {
        QFile f(pids);
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                           : QStringList();
    };

    submit();
    ASSERT_TRUE(eventually([&] { return started().size() == 1; }));
    const QStringList first = started().first().split(QLatin1Char(' '));
    ASSERT_EQ(first.size(), 2);

    // No: the first run goes on and no second one starts.
    env.dialogs.expectMessage(AskTitle, AskText, MsgIcon::Question, MsgButtons::YesNo, MsgAnswer::No);
    submit();
    EXPECT_TRUE(env.dialogs.allUsed());
    EXPECT_EQ(processes.followedRunning().size(), 1);
    for (const QString& pid : first)
        EXPECT_TRUE(alive(pid.toLongLong())) << pid.toStdString();

    // Yes: the first run is gone, all of it, before the second starts.
    env.dialogs.expectMessage(AskTitle, AskText, MsgIcon::Question, MsgButtons::YesNo, MsgAnswer::Yes);
    submit();
    EXPECT_TRUE(env.dialogs.allUsed());
    for (const QString& pid : first)
        EXPECT_TRUE(eventually([&] { return !alive(pid.toLongLong()); })) << pid.toStdString();
    ASSERT_TRUE(eventually([&] { return started().size() == 2; }));
    EXPECT_EQ(processes.followedRunning().size(), 1);

    // Stop ends the second the same way, and the status line says so.
    const QStringList second = started().at(1).split(QLatin1Char(' '));
    mnuKV_Stop_Click(ctx);
    for (const QString& pid : second)
        EXPECT_TRUE(eventually([&] { return !alive(pid.toLongLong()); })) << pid.toStdString();
    EXPECT_TRUE(processes.followedRunning().isEmpty());
    EXPECT_FALSE(watch.isRunning());
    EXPECT_EQ(watch.statusText(), QStringLiteral("test1.kv: stopped by the user"));
}

// The real run-time on a program that would count for minutes: Stop ends it, and the
// output file it had not yet written stays unwritten.
TEST_F(RunStop, StopEndsTheRealRunTimeAndNothingIsWritten)
{
    EnvGuard noCompiler("KV_COMPILER", QByteArray());
    const QString kvrun = env.host(QStringLiteral("C:\\BK-Tools\\KV-Win\\kvrun"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KVRUN_PATH), kvrun));
    QFile::setPermissions(kvrun, QFile::permissions(kvrun) | QFileDevice::ExeOwner);
    // Loops within the run-time's own caps, nested to run far longer than the test.
    env.writeFile(Code, "Global all\r\nProblem Long\r\n   s = 0\r\n   Do i = 1, 100000\r\n      Do j = 1, 100000\r\n"
                        "         s = s + 1\r\n      End Do\r\n   End Do\r\n   Print s\r\nEnd Problem\r\n");
    QSignalSpy ended(&watch, &RunWatch::runEnded);

    submit();
    ASSERT_TRUE(eventually([&] { return !processesOf(kvrun).isEmpty(); }));
    const QList<qint64> pids = processesOf(kvrun);
    // Still counting a moment later: the program was read and runs.
    QThread::msleep(300);
    ASSERT_EQ(processesOf(kvrun), pids);
    EXPECT_TRUE(watch.isRunning());

    mnuKV_Stop_Click(ctx);

    for (qint64 pid : pids)
        EXPECT_TRUE(eventually([&] { return !alive(pid); })) << pid;
    ASSERT_EQ(ended.count(), 1);
    EXPECT_TRUE(ended.at(0).at(1).value<RunEnd>().stoppedByUser);
    EXPECT_EQ(watch.statusText(), QStringLiteral("test1.kv: stopped by the user"));
    EXPECT_FALSE(env.exists(UserDir + QStringLiteral("\\~kv-out.txt")));
}

} // namespace
} // namespace kv::test
