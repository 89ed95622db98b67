#include "PlotsTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <sys/types.h>

#include "demos/DemoTestSupport.h"
#include "platform/Processes.h"
#include "plots/PlotView.h"
#include "plots/ViewerWindow.h"
#include "runs/OutputViewing.h"
#include "support/Wait.h"

namespace kv::test {
namespace {

const QString Viewer = QStringLiteral("C:\\BK-Tools\\plots.exe");
const QString AnswersArg = QStringLiteral("C:\\BK-Tools\\KV-Win\\demos\\all\\answers\\");

// Puts the built viewer where the installation keeps it.
void layRealViewer(TestEnvironment& env)
{
    const QString to = env.host(Viewer);
    QFile::remove(to);
    ASSERT_TRUE(QFile::copy(QStringLiteral(PLOTS_PROGRAM), to));
}

// The processes running the program at hostProgram, by id.
QList<pid_t> processesOf(const QString& hostProgram)
{
    QList<pid_t> found;
    const QString wanted = QFileInfo(hostProgram).canonicalFilePath();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        if (isPid && QFileInfo(QStringLiteral("/proc/%1/exe").arg(entry)).symLinkTarget() == wanted)
            found.append(pid);
    }
    return found;
}

QStringList commandLineOf(pid_t pid)
{
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList words;
    for (const QByteArray& w : f.readAll().split('\0'))
        if (!w.isEmpty())
            words.append(QString::fromLocal8Bit(w));
    return words;
}

// `cmake --install` lays the program under the name KV-Win starts, and the script it
// replaces is gone from the shipped files.
TEST(InstalledViewer, IsTheBuiltProgramBesideTheProgramFolder)
{
    EXPECT_FALSE(QFile::exists(QStringLiteral(KVWIN_INSTALLATION_DIR "/drive_c/BK-Tools/plots.exe")));
    QTemporaryDir prefix;
    QProcess install;
    install.start(QStringLiteral("cmake"), {"--install", KVWIN_BINARY_DIR, "--prefix", prefix.path()});
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();

    const QString installed = prefix.path() + "/drive_c/BK-Tools/plots.exe";
    QFile program(installed);
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    EXPECT_EQ(program.read(4), QByteArray("\x7f" "ELF"));
    EXPECT_TRUE(QFileInfo(installed).isExecutable());

    // The installed program finds its prefix from its own place and maps the DOS path.
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("KVWIN_PREFIX"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    run.setProcessEnvironment(env);
    const QString png = prefix.path() + "/pendulum.png";
    run.start(installed, {"--export", png, "c:\\bk-tools\\kv-win\\demos\\all\\answers\\pendulum.plt", "--size", "400x300"});
    ASSERT_TRUE(run.waitForFinished(60000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    EXPECT_EQ(QImage(png).size(), QSize(400, 300));
}

class ViewAnswerStartsTheViewer : public DemoFixture
{
};

// View Answer, through the recording process double, starts the real viewer on the stored
// plot; the viewer, given that very argument, shows the run's curves.
TEST_F(ViewAnswerStartsTheViewer, OnThePendulumPlot)
{
    env.copySampleInstallation();
    layRealViewer(env);
    host = std::make_unique<DemoBrowserHost>(*env.ctx);
    frmDemo& window = open();
    int tab = -1;
    for (int t = 0; t < tabs(window).count() && tab < 0; ++t) {
        if (!list(window, t).findItems(QStringLiteral("Pendulum"), Qt::MatchExactly, 0).isEmpty())
            tab = t;
    }
    ASSERT_GE(tab, 0) << "no demo Pendulum in the browser";
    clickRow(window, tab, QStringLiteral("Pendulum"));

    QTest::mouseClick(&button(window, "cmdViewAnswer"), Qt::LeftButton);

    ASSERT_EQ(env.processes->started.size(), 1);
    const auto& started = env.processes->started.first();
    EXPECT_EQ(QFileInfo(started.hostProgram).canonicalFilePath(), QFileInfo(env.host(Viewer)).canonicalFilePath());
    ASSERT_EQ(started.arguments.size(), 1);
    EXPECT_EQ(started.arguments.first().toLower(), QStringLiteral("c:\\bk-tools\\kv-win\\demos\\all\\answers\\pendulum.plt"));

    plots::ViewerWindow viewer(*env.fs, env.dialogs);
    ASSERT_TRUE(viewer.openArgument(started.arguments.first()));
    ASSERT_EQ(viewer.page(), plots::ViewerWindow::Page::Plot);
    EXPECT_EQ(viewer.plotView()->title(), QStringLiteral("Pendulum released at 2.5 rad"));
    EXPECT_EQ(viewer.plotView()->curveCount(), 2);
}

// View Old Plots, end to end: the real process service starts the real viewer on the
// answers folder, and it keeps running.
TEST(ViewOldPlotsStartsTheViewer, EndToEnd)
{
    TestEnvironment env;
    env.copySampleInstallation();
    layRealViewer(env);
    env.state.paths = computeInstallPaths(env.system.programDir, QStringLiteral("1")).value();
    env.fs->changeDirectory(env.system.programDir);
    PosixProcessService processes(*env.fs, *env.registry);
    Context ctx{*env.fs, *env.registry, *env.settings, processes, env.system, env.dialogs, env.state,
                nullptr, nullptr, {}};

    mnuKV_Plots_Click(ctx);

    const QString program = env.host(Viewer);
    QList<pid_t> running;
    ASSERT_TRUE(eventually([&] { return !(running = processesOf(program)).isEmpty(); }, 20000))
        << "the viewer was not started";
    const pid_t pid = running.first();
    const auto stop = qScopeGuard([pid] { ::kill(pid, SIGTERM); });
    EXPECT_EQ(commandLineOf(pid).mid(1), QStringList{AnswersArg});
    // Given time to read the folder and draw, it is still there: no crash, no early exit.
    QThread::msleep(1500);
    EXPECT_TRUE(processesOf(program).contains(pid));
}

} // namespace
} // namespace kv::test
