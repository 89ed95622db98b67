/*
 * End-to-end tests that start the shipped launcher scripts as real processes under a test
 * installation and check what they leave behind. Each test builds a TestEnvironment from the
 * sample installation and points KV_COMPILER either at nothing or at a small shell script. It then
 * either drives RunRequest::RunCodeFile through a real PosixProcessService or runs a script
 * directly with QProcess. RunCodeFile's launcher runs detached, so those tests poll for the file
 * it writes; the report ~kv-out.txt, the compiler's argument log or the simulation's log are the
 * only results read back. The kvpath tool is also run once per row, with KVWIN_PREFIX set to the
 * environment's prefix.
 */
#include "RunsTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include "platform/Processes.h"
#include "support/EnvGuard.h"
#include "support/Wait.h"

namespace kv::test {
namespace {

// One launcher case: the folder the code file Test1.kv is written to, and the lines the report is
// expected to contain for it.
struct LauncherRow
{
    const char* name;
    QString codeFileDir;
    QByteArray fileToCompile; // the report's lines that name the file
    // Host path, below the environment prefix, that the report must mark as "(found)".
    QByteArray hostFile;
    // Expected argument line, as in the rows below: the lower-case base name without extension,
    // the folder, the drive and the tools folder.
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
    // An empty KV_COMPILER leaves the launcher without a compiler, so it writes its "No Korvane
    // compiler" report instead of compiling.
    EnvGuard noCompiler("KV_COMPILER", QByteArray());
    TestEnvironment env;
    env.copySampleInstallation();
    // Install paths are recomputed for the program directory; value() presumes the computation
    // succeeds.
    env.state.paths = computeInstallPaths(env.system.programDir, QStringLiteral("1")).value();
    env.writeFile(row.codeFileDir + "\\Test1.kv", "Find x\r\n");
    env.makeDir(UserDir);
    env.ctx->fs.changeDirectory(UserDir);
    // A real process service rather than the environment's own, so that RunCodeFile actually
    // starts the launcher script.
    PosixProcessService processes(*env.fs, *env.registry);
    Context ctx{*env.fs, *env.registry, *env.settings, processes, env.system, env.dialogs, env.state,
                nullptr, nullptr, {}};
    RunRequest runs(ctx);
    // CodeFileName and CodeFileDir together name the file that RunCodeFile asks the launcher to
    // compile.
    env.state.CodeFileName = QStringLiteral("Test1.kv");
    env.state.CodeFileDir = row.codeFileDir;

    runs.RunCodeFile();

    // The launcher runs detached; wait for its report with a generous bound.
    QFile out(env.host(UserDir + "\\~kv-out.txt"));
    ASSERT_TRUE(eventually([&] { return out.exists(); }, 60000)) << "the launcher left no ~kv-out.txt";
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QByteArray report = out.readAll();
    EXPECT_TRUE(report.startsWith("No Korvane compiler is installed on this computer")) << report.constData();
    // The expected file name is the lower-case DOS form, while the host path checked next keeps
    // the case the file was written with.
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
        // The folder goes by its alias, one word; the launcher names it by its long name.
        LauncherRow{"FolderWithBlanks", "C:\\My Models", "c:\\my models\\test1.kv", "/drive_c/My Models/Test1.kv",
                    "test1 c:\\mymode~1 c: c:\\bk-tools"}),
    [](const auto& info) { return std::string(info.param.name); });

// One case for blanks or long names: the tools folder directly under C:, the full DOS path of the
// code file, and the arguments the compiler must receive, one per entry.
struct BlanksRow
{
    const char* name;
    QString toolsFolder; // below C:
    QString codeFile;
    QStringList compilerArguments;
};

class BlanksInPaths : public ::testing::TestWithParam<BlanksRow>
{
};

// Blanks in the code file's name, its folder or the program folder: the run request's
// command line stays clean words, the restart script and DOSstart.tmp are written, and
// the compiler behind the real launcher receives each path whole.
TEST_P(BlanksInPaths, ReachTheCompilerAsWholePaths)
{
    const BlanksRow& row = GetParam();
    TestEnvironment env;
    env.copySampleInstallation();
    // Any other tools folder is made by renaming the sample's BK-Tools, so the whole installation
    // sits below that name.
    if (row.toolsFolder != QLatin1String("BK-Tools")) {
        ASSERT_TRUE(QDir().rename(env.prefix() + "/drive_c/BK-Tools", env.prefix() + "/drive_c/" + row.toolsFolder));
    }
    const QString programDir = QStringLiteral("C:\\") + row.toolsFolder + QStringLiteral("\\KV-Win");
    env.system.programDir = programDir;
    env.state.paths = computeInstallPaths(programDir, QStringLiteral("1")).value();
    env.writeFile(row.codeFile, "Find x\r\n");
    env.makeDir(programDir + "\\User");
    env.ctx->fs.changeDirectory(programDir + "\\User");

    const QString compilerLog = env.prefix() + QStringLiteral("/compiler-arguments.txt");
    const QString compiler = env.prefix() + QStringLiteral("/compiler.sh");
    QFile script(compiler);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The compiler script writes each argument on its own line to a .tmp file and then moves it
    // into place, so the poll below sees the log only once it is complete.
    script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + QFile::encodeName(compilerLog) + ".tmp\"\n"
                 "mv \"" + QFile::encodeName(compilerLog) + ".tmp\" \"" + QFile::encodeName(compilerLog) + "\"\n");
    script.close();
    // Owner execute permission lets the launcher run the script as a program.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EnvGuard withCompiler("KV_COMPILER", QFile::encodeName(compiler));

    PosixProcessService processes(*env.fs, *env.registry);
    Context ctx{*env.fs, *env.registry, *env.settings, processes, env.system, env.dialogs, env.state,
                nullptr, nullptr, {}};
    RunRequest runs(ctx);
    // Splits the code file at its last backslash: "C:\my models\my file.kv" gives CodeFileDir
    // "C:\my models" and CodeFileName "my file.kv". These should reach the compiler as the two
    // whole words "my file" and "c:\my models".
    const qsizetype cut = row.codeFile.lastIndexOf(QLatin1Char('\\'));
    env.state.CodeFileName = row.codeFile.mid(cut + 1);
    env.state.CodeFileDir = row.codeFile.left(cut);

    runs.RunCodeFile();

    QFile log(compilerLog);
    ASSERT_TRUE(eventually([&] { return log.exists(); }, 60000)) << "the compiler was not run";
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // SkipEmptyParts drops the empty piece after the final newline, so the list holds exactly the
    // arguments.
    EXPECT_EQ(QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts), row.compilerArguments);
    // RunCodeFile is expected to leave DOSstart.tmp identical to DOSstart.bnk in the program
    // folder.
    EXPECT_EQ(env.readFile(programDir + "\\DOSstart.tmp"), env.readFile(programDir + "\\DOSstart.bnk"));
    // The RunOnce value must name KV-Win.exe in the program folder, renamed or not.
    const auto value = env.registry->value(RootKey::CurrentUser,
                                           QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce"),
                                           QStringLiteral("KV-Win startup"));
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->text, programDir + QStringLiteral("\\KV-Win.exe"));
}

// The third row has no blanks, but its names are longer than eight characters. They still reach
// the compiler in long form, lower-cased, with the .KV extension dropped from the base name.
INSTANTIATE_TEST_SUITE_P(
    Rows, BlanksInPaths,
    ::testing::Values(
        BlanksRow{"FileAndFolder", QStringLiteral("BK-Tools"), QStringLiteral("C:\\my models\\my file.kv"),
                  {QStringLiteral("my file"), QStringLiteral("c:\\my models"), QStringLiteral("c:"),
                   QStringLiteral("c:\\bk-tools")}},
        BlanksRow{"ProgramFolder", QStringLiteral("BK Tools"), QStringLiteral("C:\\BK Tools\\KV-Win\\User\\Test1.kv"),
                  {QStringLiteral("test1"), QStringLiteral("c:\\bk tools\\kv-win\\user"), QStringLiteral("c:"),
                   QStringLiteral("c:\\bk tools")}},
        BlanksRow{"LongNameWithoutBlanks", QStringLiteral("BK-Tools"), QStringLiteral("C:\\Models2024\\CurveFit3L.KV"),
                  {QStringLiteral("curvefit3l"), QStringLiteral("c:\\models2024"), QStringLiteral("c:"),
                   QStringLiteral("c:\\bk-tools")}}),
    [](const auto& info) { return std::string(info.param.name); });

// kvpath, as the launcher scripts call it: a DOS path to its host path, or to its long form.
TEST(Kvpath, MapsDosPathsAsTheProgramDoes)
{
    TestEnvironment env;
    env.writeFile(QStringLiteral("C:\\My Models\\my file.kv"), "x");
    env.writeFile(QStringLiteral("C:\\My Models\\Test1.KV"), "x");
    // Each row gives kvpath's arguments, its exact standard output and its exit code. Without
    // --long the result is a host path under the prefix, with the case found on disk, aliases such
    // as mymode~1 resolved and a name not on disk kept as given. With --long only aliases are
    // replaced. A drive that is not there gives no output and exit code 2; no argument gives 64.
    struct Row { const char* name; QStringList arguments; QByteArray output; int exitCode; } rows[] = {
        {"host path of aliases", {QStringLiteral("c:\\mymode~1\\myfile~1.kv")},
         QFile::encodeName(env.prefix()) + "/drive_c/My Models/my file.kv\n", 0},
        {"host path in any case", {QStringLiteral("C:\\MY MODELS\\test1.kv")},
         QFile::encodeName(env.prefix()) + "/drive_c/My Models/Test1.KV\n", 0},
        {"new name kept as given", {QStringLiteral("c:\\mymode~1\\New.kv")},
         QFile::encodeName(env.prefix()) + "/drive_c/My Models/New.kv\n", 0},
        {"long form replaces aliases only", {QStringLiteral("--long"), QStringLiteral("c:\\mymode~1\\myfile~1.kv")},
         "c:\\my models\\my file.kv\n", 0},
        {"long form keeps other names as given", {QStringLiteral("--long"), QStringLiteral("c:\\MY MODELS\\test1.kv")},
         "c:\\MY MODELS\\test1.kv\n", 0},
        {"long form of a data file name", {QStringLiteral("--long"), QStringLiteral("curve.dat")}, "curve.dat\n", 0},
        {"drive that is not there", {QStringLiteral("Q:\\x.kv")}, "", 2},
        {"no path", {}, "", 64},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        // kvpath finds the drive folders through KVWIN_PREFIX, so it must name this environment's
        // prefix for the expected host paths to match.
        e.insert(QStringLiteral("KVWIN_PREFIX"), env.prefix());
        p.setProcessEnvironment(e);
        p.start(QStringLiteral(KVPATH_PATH), row.arguments);
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.readAllStandardOutput(), row.output);
        EXPECT_EQ(p.exitCode(), row.exitCode);
    }
}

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
    // This compiler script writes its log directly, because QProcess::execute waits for
    // run-sim.pif to finish before the checks below.
    script.write("#!/bin/sh\necho \"$@\" > \"" + QFile::encodeName(compilerLog) + "\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EnvGuard withCompiler("KV_COMPILER", QFile::encodeName(compiler));

    // Without MySim.exe: the report says so, and the compiler is left alone.
    ASSERT_EQ(QProcess::execute(programDir + QStringLiteral("/run-sim.pif"), {QStringLiteral("curve.dat")}), 0);
    // The absent compiler log shows the compiler was never started.
    EXPECT_FALSE(QFile::exists(compilerLog));
    const QByteArray report = env.readFile(QStringLiteral("C:\\BK-Tools\\KV-Win\\User\\~kv-out.txt"));
    EXPECT_TRUE(report.startsWith("No Korvane run-time is installed on this computer, so MySim.exe was not run."))
        << report.constData();
    EXPECT_TRUE(report.contains("Data file: curve.dat\r\n")) << report.constData();

    // With it: MySim.exe runs with the data file.
    const QString simLog = env.prefix() + QStringLiteral("/sim-ran.txt");
    QFile sim(programDir + QStringLiteral("/MySim.exe"));
    ASSERT_TRUE(sim.open(QIODevice::WriteOnly));
    // A shell script under the name MySim.exe, made executable, records the arguments it is given.
    sim.write("#!/bin/sh\necho \"$@\" > \"" + QFile::encodeName(simLog) + "\"\n");
    sim.close();
    sim.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_EQ(QProcess::execute(programDir + QStringLiteral("/run-sim.pif"), {QStringLiteral("curve.dat")}), 0);
    EXPECT_FALSE(QFile::exists(compilerLog));
    QFile ran(simLog);
    ASSERT_TRUE(ran.open(QIODevice::ReadOnly));
    // echo "$@" puts the single argument curve.dat on one line.
    EXPECT_EQ(ran.readAll(), QByteArray("curve.dat\n"));
}

} // namespace
} // namespace kv::test
