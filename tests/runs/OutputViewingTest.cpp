/*
 * Tests for the menu actions that show run results: mnuKV_Output_Click opening ~kv-out.txt,
 * mnuKV_Plots_Click starting the plot viewer on the answers folder, and viewPlotFile starting it
 * on one plot file. Each test builds a RunsHarness and runs one action. The checks then look at
 * what the environment's process service recorded as opened, executed or started, and at the
 * dialogs, status messages and registry values the action left.
 */
#include "RunsTestSupport.h"

#include "runs/OutputViewing.h"
#include "services/RegistryApi.h"

#include <QFile>
#include <QFileInfo>

namespace kv::test {
namespace {

// A viewer program the start can resolve and run, as a real start would.
void installViewer(RunsHarness& h, const char* dosPath)
{
    // With missing programs disallowed, the start has to resolve the viewer to a real file, so the
    // viewer is written as a shell script and made executable.
    h.env.processes->allowMissingPrograms = false;
    h.env.writeFile(dosPath, "#!/bin/sh\n");
    QFile::setPermissions(h.env.host(dosPath), QFile::ReadOwner | QFile::ExeOwner);
}

TEST(ViewLastOutput, OpensTheOutputFileMaximized)
{
    RunsHarness h;
    h.env.writeFile(UserDir + "\\~kv-out.txt", "answer\r\n");

    mnuKV_Output_Click(h.ctx);

    // The file is opened through the desktop with the Open operation and a maximized window, and
    // no program is started.
    ASSERT_EQ(h.env.processes->opened.size(), 1);
    EXPECT_EQ(h.env.processes->opened[0].first, QStringLiteral("C:\\BK-Tools\\KV-Win\\user\\~kv-out.txt"));
    EXPECT_EQ(h.env.processes->opened[0].second, WindowState::Maximized);
    ASSERT_EQ(h.env.processes->executed.size(), 1);
    EXPECT_EQ(h.env.processes->executed[0].operation, QStringLiteral("Open"));
    EXPECT_TRUE(h.env.processes->started.isEmpty());
}

// An output file the desktop will not open (no program for text files here) is shown in
// the Output pane; only without one is it named in the status bar. Never a box.
TEST(ViewLastOutput, ADesktopRefusalIsNamedInTheStatusBar)
{
    // Each row sets whether the desktop refuses and whether the main window has an Output pane. It
    // then gives the expected status messages and how often the pane was shown; no row may raise a
    // dialog.
    struct Row { const char* name; bool refuses; bool pane; QStringList statuses; int paneShown; } rows[] = {
        {"opened", false, true, {}, 0},
        {"refused, shown in the Output pane", true, true, {}, 1},
        {"refused, no pane", true, false, {QStringLiteral("Could not open C:\\BK-Tools\\KV-Win\\user\\~kv-out.txt")}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RunsHarness h;
        h.env.writeFile(UserDir + "\\~kv-out.txt", "answer\r\n");
        h.env.processes->desktopRefuses = row.refuses;
        h.main.hasOutputPane = row.pane;

        mnuKV_Output_Click(h.ctx);

        EXPECT_EQ(h.main.statusMessages, row.statuses);
        EXPECT_EQ(h.main.outputPaneShown, row.paneShown);
        EXPECT_EQ(h.env.dialogs.requestCount(), 0);
    }
}

TEST(ViewLastOutput, WithoutOutputShowsTheThreeLineWarning)
{
    RunsHarness h;
    // A saved *.out answer does not count as output; only ~kv-out.txt would, so the warning is
    // expected.
    h.env.writeFile(UserDir + "\\test1.out", "old answer\r\n");
    h.env.dialogs.expectMessage(QStringLiteral("'~kv-out.txt' output file not found."),
                                QStringLiteral("No output file (~kv-out.txt) exists at this time.\r\n"
                                               "Previous answer files are saved under file names '*.out'.\r\n"
                                               "Open these answer files with the File | Open menu."),
                                MsgIcon::Exclamation, MsgButtons::OK, MsgAnswer::OK);

    mnuKV_Output_Click(h.ctx);

    EXPECT_TRUE(h.env.processes->opened.isEmpty());
    EXPECT_TRUE(h.env.processes->started.isEmpty());
}

TEST(ViewOldPlots, StartsTheViewerOnTheAnswersFolder)
{
    RunsHarness h;
    installViewer(h, "C:\\BK-Tools\\plots.exe");

    mnuKV_Plots_Click(h.ctx);

    ASSERT_EQ(h.env.processes->started.size(), 1);
    // Both paths are made canonical, since the command line reaches the viewer through KV-Win\..
    // rather than directly.
    EXPECT_EQ(QFileInfo(h.env.processes->started[0].hostProgram).canonicalFilePath(),
              QFileInfo(h.env.host("C:\\BK-Tools\\plots.exe")).canonicalFilePath());
    // The viewer sits one folder above the program folder, and it gets the answers folder with a
    // trailing backslash.
    EXPECT_EQ(h.env.processes->started[0].commandLine,
              QStringLiteral("C:\\BK-Tools\\KV-Win\\..\\plots.exe C:\\BK-Tools\\KV-Win\\demos\\all\\answers\\"));
    EXPECT_EQ(h.env.processes->started[0].state, WindowState::Normal);
}

// Blanks in the tools folder: the viewer and its folder argument are one word each.
TEST(ViewOldPlots, BlanksInTheToolsFolderKeepTheCommandLineInTwoWords)
{
    RunsHarness h;
    installViewer(h, "C:\\BK Tools\\plots.exe");
    // The answers folder is made under the new program folder, which setProgramDir then points at.
    h.env.makeDir("C:\\BK Tools\\KV-Win\\demos\\all\\Answers");
    h.setProgramDir(QStringLiteral("C:\\BK Tools\\KV-Win"));

    mnuKV_Plots_Click(h.ctx);

    ASSERT_EQ(h.env.processes->started.size(), 1);
    EXPECT_EQ(QFileInfo(h.env.processes->started[0].hostProgram).canonicalFilePath(),
              QFileInfo(h.env.host("C:\\BK Tools\\plots.exe")).canonicalFilePath());
    // Both words use the alias c:\bktool~1 for "C:\BK Tools", so neither holds a blank.
    EXPECT_EQ(h.env.processes->started[0].commandLine,
              QStringLiteral("c:\\bktool~1\\plots.exe c:\\bktool~1\\kv-win\\demos\\all\\answers\\"));
}

TEST(ViewOldPlots, ViewerInsideTheProgramFolderDoesNotCount)
{
    RunsHarness h;
    // A viewer in the program folder itself is not the one looked for, so the missing-file warning
    // is still expected.
    h.env.writeFile(ProgramDir + "\\plots.exe", "MZ");
    h.env.dialogs.expectMessage(QStringLiteral("Plots.exe file not found."),
                                QStringLiteral("Plots File missing! Did you re-boot since installing this software?\r\n"
                                               "If not, please re-boot.  Otherwise you must re-install the KV-Win program."),
                                MsgIcon::Exclamation, MsgButtons::OK, MsgAnswer::OK);

    mnuKV_Plots_Click(h.ctx);

    EXPECT_TRUE(h.env.processes->started.isEmpty());
}

// A plot line of the Output pane: the viewer opens on that plot file, handed over as a
// stored answer's plot is; a plot the run did not leave is named in the status bar.
TEST(ViewPlotFile, StartsTheViewerOnThePlotOfTheRun)
{
    RunsHarness h;
    installViewer(h, "C:\\BK-Tools\\plots.exe");
    h.env.writeFile(UserDir + "\\damped_2.plt", "             t             x\r\n");

    // The second call names a plot file that was never written.
    viewPlotFile(h.ctx, UserDir + QStringLiteral("\\damped_2.plt"));
    viewPlotFile(h.ctx, UserDir + QStringLiteral("\\gone.plt"));

    ASSERT_EQ(h.env.processes->started.size(), 1);
    EXPECT_EQ(h.env.processes->started[0].commandLine,
              QStringLiteral("C:\\BK-Tools\\KV-Win\\..\\plots.exe C:\\BK-Tools\\KV-Win\\User\\damped_2.plt"));
    EXPECT_EQ(h.env.processes->started[0].state, WindowState::Maximized);
    // The plot's bare file name is handed to the viewer through the fileIn value under MakerKey.
    const auto handOver = h.env.registry->value(RootKey::CurrentUser, mdlRegistryAPI::MakerKey, QStringLiteral("fileIn"));
    ASSERT_TRUE(handOver.has_value());
    EXPECT_EQ(handOver->text, QStringLiteral("damped_2.plt"));
    // The missing plot only yields a status message, and started still holds a single entry.
    EXPECT_EQ(h.main.statusMessages,
              QStringList{UserDir + QStringLiteral("\\gone.plt is not there; the run may have been stopped first.")});
}

} // namespace
} // namespace kv::test
