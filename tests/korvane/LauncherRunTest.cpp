// The shipped launcher with kvrun installed beside it, on a temporary prefix: without
// KV_COMPILER it runs the program, fills ~kv-out.txt and writes the plot file; a set
// KV_COMPILER still wins.

#include "support/EnvGuard.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace kv::test {
namespace {

// Windows-style install directory that every path in these tests is built from; env.host and
// env.readFile turn it into a file under the test environment's temporary prefix.
const QString kKvDir = QStringLiteral("C:\\BK-Tools\\KV-Win");

// Runs the launcher script through /bin/sh with the inherited environment plus KVWIN_PREFIX, waits
// up to 60 s, and returns its exit code; a timeout is recorded as a test failure before the code
// is read.
int runLauncher(TestEnvironment &env, const QStringList &args)
{
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("KVWIN_PREFIX"), env.prefix());
    p.setProcessEnvironment(e);
    // Arguments follow the script path in the order the tests give them: program base name, its
    // directory, then "c:" and the tools root.
    p.start(QStringLiteral("/bin/sh"), QStringList{env.host(kKvDir + "\\run-KV-Linux.pif")} + args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return p.exitCode();
}

// Order matters: the sample installation is copied first, so the install directory exists when the
// built kvrun (KVRUN_PATH) is copied beside the launcher; a failed copy ends this helper with a
// fatal failure.
void installKvrun(TestEnvironment &env)
{
    env.copySampleInstallation();
    const QString target = env.host(kKvDir + "\\kvrun");
    ASSERT_TRUE(QFile::copy(QStringLiteral(KVRUN_PATH), target));
    // The owner's execute bit is added to whatever permissions the copy has, so the launcher can
    // start kvrun.
    QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::ExeOwner);
}

TEST(LauncherRun, RunsTheDemoAndWritesOutputAndPlot)
{
    // KV_COMPILER is held by the guard for the whole test, so the launcher takes the kvrun path.
    EnvGuard noCompiler("KV_COMPILER", QByteArray());
    TestEnvironment env;
    installKvrun(env);
    EXPECT_EQ(runLauncher(env, {"pendulum", "c:\\bk-tools\\kv-win\\demos\\all", "c:", "c:\\bk-tools"}), 0);

    // The arguments are lower case, but the files are read back under the installed mixed-case
    // names, and the report echoes the path as it was passed.
    const QByteArray out = env.readFile(kKvDir + "\\User\\~kv-out.txt");
    EXPECT_TRUE(out.startsWith(" Korvane\x99 5.12 compiler and run-time\r\n"
                               " Program : c:\\bk-tools\\kv-win\\demos\\all\\pendulum.kv\r\n"
                               " Levels  : 01    Solver: Tavrun\r\n")) << out.constData();
    EXPECT_TRUE(out.contains("\r\n              t         theta         omega\r\n"
                             "              0           2.5             0\r\n")) << out.constData();
    EXPECT_TRUE(out.contains("\r\n Plot t, theta, omega  (1001 points)  Pendulum released at 2.5 rad\r\n"))
        << out.constData();
    EXPECT_TRUE(out.endsWith(" Normal end of Pendulum.\r\n")) << out.constData();

    const QByteArray plot = env.readFile(kKvDir + "\\User\\pendulum.plt");
    // The Plot statement's title, for the viewer, then the columns.
    EXPECT_TRUE(plot.startsWith("# Title: Pendulum released at 2.5 rad\r\n"
                                "             t         theta         omega\r\n"
                                "             0           2.5             0\r\n")) << plot.constData();
    // Every second of the 1001 points, and the last.
    EXPECT_EQ(plot.count("\r\n"), 2 + 501);
    // 1001 points run t = 0, 0.01, ..., 10; keeping every second gives t = 0, 0.02, ..., 10, which
    // is 501 rows, so 0.02 appears and 0.01 does not.
    EXPECT_TRUE(plot.contains("\r\n          0.02 ")) << plot.constData();
    EXPECT_FALSE(plot.contains("\r\n          0.01 ")) << plot.constData();
    // The last row, t = 10, must be present; on failure only the file's last 60 bytes are printed.
    EXPECT_TRUE(plot.contains("\r\n            10 ")) << plot.right(60).constData();
}

TEST(LauncherRun, ProgramErrorsGoToTheOutputWithTheirLines)
{
    EnvGuard noCompiler("KV_COMPILER", QByteArray());
    TestEnvironment env;
    installKvrun(env);
    env.writeFile(kKvDir + "\\User\\Test1.kv", "Global all\r\nProblem Test1\r\n  x = (1\r\nEnd Problem\r\n");
    EXPECT_EQ(runLauncher(env, {"test1", "c:\\bk-tools\\kv-win\\user", "c:", "c:\\bk-tools"}), 1);
    const QByteArray out = env.readFile(kKvDir + "\\User\\~kv-out.txt");
    EXPECT_TRUE(out.contains("\r\nc:\\bk-tools\\kv-win\\user\\test1.kv(3): expected ')', found the end of the statement\r\n"))
        << out.constData();
    // Nothing ran, so no plot file may exist.
    EXPECT_FALSE(env.exists(kKvDir + "\\User\\test1.plt"));
}

// The same environment is reused for each name, so each run's report replaces the previous one and
// the checks include the name to tell them apart.
TEST(LauncherRun, FileNamesThatLookLikeOptionsRun)
{
    EnvGuard noCompiler("KV_COMPILER", QByteArray());
    TestEnvironment env;
    installKvrun(env);
    for (const QString &base : {QStringLiteral("--help"), QStringLiteral("--out"), QStringLiteral("-x")}) {
        SCOPED_TRACE(base.toStdString());
        env.writeFile(kKvDir + "\\User\\" + base + ".kv",
                      "Global all\r\nProblem Named\r\n  Print \"ran\"\r\nEnd Problem\r\n");
        EXPECT_EQ(runLauncher(env, {base, "c:\\bk-tools\\kv-win\\user", "c:", "c:\\bk-tools"}), 0);
        const QByteArray out = env.readFile(kKvDir + "\\User\\~kv-out.txt");
        EXPECT_TRUE(out.contains(" Program : c:\\bk-tools\\kv-win\\user\\" + base.toLatin1() + ".kv\r\n"))
            << out.constData();
        EXPECT_TRUE(out.contains("\r\n ran\r\n")) << out.constData();
        EXPECT_TRUE(out.endsWith(" Normal end of Named.\r\n")) << out.constData();
    }
}

// With KV_COMPILER set to the shell command true, the launcher runs it instead of kvrun; true
// succeeds and writes nothing, so the absence of both files shows kvrun did not run.
TEST(LauncherRun, ASetCompilerStillWins)
{
    EnvGuard compiler("KV_COMPILER", QByteArray("true"));
    TestEnvironment env;
    installKvrun(env);
    EXPECT_EQ(runLauncher(env, {"pendulum", "c:\\bk-tools\\kv-win\\demos\\all", "c:", "c:\\bk-tools"}), 0);
    EXPECT_FALSE(env.exists(kKvDir + "\\User\\~kv-out.txt"));
    EXPECT_FALSE(env.exists(kKvDir + "\\User\\pendulum.plt"));
}

} // namespace
} // namespace kv::test
