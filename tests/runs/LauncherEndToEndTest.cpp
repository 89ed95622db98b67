#include "RunsTestSupport.h"

#include <QFile>
#include <QProcess>

#include "platform/Processes.h"
#include "support/EnvGuard.h"
#include "support/Wait.h"

namespace kv::test {
namespace {

struct LauncherRow
{
    const char* name;
    QString codeFileDir;
    QByteArray fileToCompile; // the report's lines that name the file
    QByteArray hostFile;
    QByteArray arguments;
};

class ShippedLauncher : public ::testing::TestWithParam<LauncherRow>
{
};

// The shipped launcher, started for real, reports that no compiler is installed and
// names the file it was asked to compile.
TEST_P(ShippedLauncher, WritesTheOutputFileNamingTheCodeFile)
{
    const LauncherRow& row = GetParam();
    EnvGuard noCompiler("KV_COMPILER", QByteArray());
    TestEnvironment env;
    env.copySampleInstallation();
    env.state.paths = computeInstallPaths(env.system.programDir, QStringLiteral("1")).value();
    env.writeFile(row.codeFileDir + "\\Test1.kv", "Find x\r\n");
    env.makeDir(UserDir);
    env.ctx->fs.changeDirectory(UserDir);
    PosixProcessService processes(*env.fs, *env.registry);
    Context ctx{*env.fs, *env.registry, *env.settings, processes, env.system, env.dialogs, env.state,
                nullptr, nullptr, {}};
    RunRequest runs(ctx);
    env.state.CodeFileName = QStringLiteral("Test1.kv");
    env.state.CodeFileDir = row.codeFileDir;

    runs.RunCodeFile();

    // The launcher runs detached; wait for its report with a generous bound.
    QFile out(env.host(UserDir + "\\~kv-out.txt"));
    ASSERT_TRUE(eventually([&] { return out.exists(); }, 60000)) << "the launcher left no ~kv-out.txt";
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QByteArray report = out.readAll();
    EXPECT_TRUE(report.startsWith("No Korvane compiler is installed on this computer")) << report.constData();
    EXPECT_TRUE(report.contains("File to compile: " + row.fileToCompile + "\r\n")) << report.constData();
    EXPECT_TRUE(report.contains(row.hostFile + " (found)\r\n")) << report.constData();
    EXPECT_TRUE(report.contains("Arguments: " + row.arguments + "\r\n")) << report.constData();
    EXPECT_TRUE(report.contains("Launcher: run-KV-Linux.pif\r\n")) << report.constData();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ShippedLauncher,
    ::testing::Values(
        LauncherRow{"UserFolder", UserDir, "c:\\bk-tools\\kv-win\\user\\test1.kv",
                    "/drive_c/BK-Tools/KV-Win/User/Test1.kv", "test1 c:\\bk-tools\\kv-win\\user c: c:\\bk-tools"},
        // The folder's blanks split it over several arguments; the launcher joins them again.
        LauncherRow{"FolderWithBlanks", "C:\\My Models", "c:\\my models\\test1.kv", "/drive_c/My Models/Test1.kv",
                    "test1 c:\\my models c: c:\\bk-tools"}),
    [](const auto& info) { return std::string(info.param.name); });

// run-sim.pif starts the simulation program a compiler run left behind, never the compiler.
TEST(SimulationLauncher, RunsTheSimulationProgramNotTheCompiler)
{
    TestEnvironment env;
    env.copySampleInstallation();
    const QString programDir = env.host(QStringLiteral("C:\\BK-Tools\\KV-Win"));
    const QString compilerLog = env.prefix() + QStringLiteral("/compiler-ran.txt");
    const QString compiler = env.prefix() + QStringLiteral("/compiler.sh");
    QFile script(compiler);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho \"$@\" > \"" + QFile::encodeName(compilerLog) + "\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EnvGuard withCompiler("KV_COMPILER", QFile::encodeName(compiler));

    // Without MySim.exe: the report says so, and the compiler is left alone.
    ASSERT_EQ(QProcess::execute(programDir + QStringLiteral("/run-sim.pif"), {QStringLiteral("curve.dat")}), 0);
    EXPECT_FALSE(QFile::exists(compilerLog));
    const QByteArray report = env.readFile(QStringLiteral("C:\\BK-Tools\\KV-Win\\User\\~kv-out.txt"));
    EXPECT_TRUE(report.startsWith("No Korvane run-time is installed on this computer, so MySim.exe was not run."))
        << report.constData();
    EXPECT_TRUE(report.contains("Data file: curve.dat\r\n")) << report.constData();

    // With it: MySim.exe runs with the data file.
    const QString simLog = env.prefix() + QStringLiteral("/sim-ran.txt");
    QFile sim(programDir + QStringLiteral("/MySim.exe"));
    ASSERT_TRUE(sim.open(QIODevice::WriteOnly));
    sim.write("#!/bin/sh\necho \"$@\" > \"" + QFile::encodeName(simLog) + "\"\n");
    sim.close();
    sim.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_EQ(QProcess::execute(programDir + QStringLiteral("/run-sim.pif"), {QStringLiteral("curve.dat")}), 0);
    EXPECT_FALSE(QFile::exists(compilerLog));
    QFile ran(simLog);
    ASSERT_TRUE(ran.open(QIODevice::ReadOnly));
    EXPECT_EQ(ran.readAll(), QByteArray("curve.dat\n"));
}

} // namespace
} // namespace kv::test
