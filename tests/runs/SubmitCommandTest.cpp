/*
 * Tests the submit command and its simulator branch through a harness that stands in for dialogs,
 * processes, files and the Windows version. With no open document the command looks for the
 * simulator executable in the program folder and, when it is there, starts the run-sim launcher
 * only on Windows version strings up to 4.10; otherwise it shows a box. A launcher that cannot be
 * started is reported on the status bar, never in a box. Each expected box is registered with its
 * answer before the command runs.
 */
#include "RunsTestSupport.h"

#include "runs/OutputViewing.h"
#include "runs/SubmitCommand.h"

namespace kv::test {
namespace {

TEST(SubmitWithoutDocument, NoMySimNamesTheProgramFolder)
{
    RunsHarness h;
    // The text quotes the harness's default program folder, so it has to follow any change to
    // ProgramDir.
    h.env.dialogs.expectMessage(QStringLiteral("No active file & No MySim.exe file."),
                                QStringLiteral("No MySim.exe file was found in your C:\\BK-Tools\\KV-Win directory."),
                                MsgIcon::Exclamation, MsgButtons::OK, MsgAnswer::OK);

    mnuKV_Submit_Click(h.ctx);

    // The box offers only OK, and after it nothing is launched.
    EXPECT_TRUE(h.env.processes->started.isEmpty());
}

// One row per Windows version; name also labels the generated test case.
struct MySimRow
{
    const char* name;
    QString winver;
    QString dataFileName;
    QString commandLine; // empty: the invalid-system box
};

class SubmitMySim : public ::testing::TestWithParam<MySimRow>
{
};

TEST_P(SubmitMySim, RunsTheSimulationOnOldWindowsOnly)
{
    const MySimRow& row = GetParam();
    RunsHarness h;
    h.env.system.winver = row.winver;
    h.state.DataFileName = row.dataFileName;
    // Writing the executable moves the command past the missing-simulator box to the version
    // check.
    h.env.writeFile(ProgramDir + "\\MySim.exe", "MZ");
    // The refusal box is queued only for rows that expect no launch.
    if (row.commandLine.isEmpty())
        h.env.dialogs.expectMessage(QStringLiteral("An invalid Operating System. "),
                                    QStringLiteral("MySim.exe requires Windows 95 or 98 in order to execute."),
                                    MsgIcon::Exclamation, MsgButtons::OK, MsgAnswer::OK);

    mnuKV_Submit_Click(h.ctx);

    // The launcher line is the .pif path, a blank and the data file name, so an empty DataFileName
    // still leaves the trailing blank seen in the Win95 and Win98NoDataFile rows.
    EXPECT_EQ(h.startedCommandLines(), row.commandLine.isEmpty() ? QStringList{} : QStringList{row.commandLine});
    if (!row.commandLine.isEmpty()) {
        EXPECT_EQ(h.env.processes->started[0].state, WindowState::Normal);
    }
}

// "4.00" and "4.10" launch while "4.11" and "5.01" are refused, so the accepted versions end at
// 4.10.
INSTANTIATE_TEST_SUITE_P(
    Rows, SubmitMySim,
    ::testing::Values(MySimRow{"Win98NoDataFile", "4.10", "", ProgramDir + "\\run-sim.pif "},
                      MySimRow{"Win98WithDataFile", "4.10", "curve.dat", ProgramDir + "\\run-sim.pif curve.dat"},
                      MySimRow{"Win95", "4.00", "", ProgramDir + "\\run-sim.pif "},
                      MySimRow{"Win98Upper", "4.11", "", ""},
                      MySimRow{"WinXP", "5.01", "curve.dat", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RunMySim, BlanksInTheProgramFolderKeepTheLauncherOneWord)
{
    RunsHarness h;
    h.env.system.winver = QStringLiteral("4.10");
    h.env.writeFile("C:\\BK Tools\\KV-Win\\MySim.exe", "MZ");
    // The executable was written under the new folder first, so the existence check finds it
    // there.
    h.setProgramDir(QStringLiteral("C:\\BK Tools\\KV-Win"));
    h.state.DataFileName = QStringLiteral("curve.dat");

    mnuKV_Submit_Click(h.ctx);

    // The folder with a blank comes out as its lower-cased short form, so the launcher stays the
    // first word and curve.dat the second.
    EXPECT_EQ(h.startedCommandLines(), QStringList{QStringLiteral("c:\\bktool~1\\kv-win\\run-sim.pif curve.dat")});
}

// Called directly, RunMySim without the executable neither asks anything nor starts anything; the
// missing-executable box comes only from the submit command.
TEST(RunMySim, WithoutMySimReturnsQuietly)
{
    RunsHarness h;
    h.env.system.winver = QStringLiteral("4.10");

    RunMySim(h.ctx, QStringLiteral("curve.dat"));

    EXPECT_EQ(h.env.dialogs.requestCount(), 0);
    EXPECT_TRUE(h.env.processes->started.isEmpty());
}

// A launcher that is missing or cannot be executed is named in the status bar; no box, nothing recorded.
struct MissingRow
{
    const char* name;
    // Runs the menu action under test against the prepared harness.
    std::function<void(RunsHarness&)> command;
    QString status;
};

class MissingProgram : public ::testing::TestWithParam<MissingRow>
{
};

TEST_P(MissingProgram, IsReportedInTheStatusBar)
{
    RunsHarness h;
    // With a document loaded, submit takes the document branch and tries the Linux launcher.
    frmDocument doc(h.ctx);
    h.main.document = &doc;
    // Starting a program that does not exist now fails instead of being recorded as started.
    h.env.processes->allowMissingPrograms = false;
    h.env.writeFile(UserDir + "\\Test1.kv", "Find x\r\n");
    doc.LoadFile(UserDir + "\\Test1.kv");

    GetParam().command(h);

    // Exactly one status message, naming the full launcher path.
    EXPECT_EQ(h.main.statusMessages, QStringList{GetParam().status});
    EXPECT_TRUE(h.env.processes->started.isEmpty());
    EXPECT_EQ(h.env.dialogs.requestCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, MissingProgram,
    ::testing::Values(
        MissingRow{"SubmitDocument", [](RunsHarness& h) { mnuKV_Submit_Click(h.ctx); },
                   "Could not start C:\\BK-Tools\\KV-Win\\run-KV-Linux.pif"},
        MissingRow{"SubmitMySim",
                   [](RunsHarness& h) {
                       // Clearing the document sends submit to the simulator branch.
                       h.main.document = nullptr;
                       h.env.system.winver = QStringLiteral("4.10");
                       h.env.writeFile(ProgramDir + "\\MySim.exe", "MZ");
                       mnuKV_Submit_Click(h.ctx);
                   },
                   "Could not start C:\\BK-Tools\\KV-Win\\run-sim.pif"},
        MissingRow{"PlotViewerNotExecutable",
                   [](RunsHarness& h) {
                       // The viewer file exists, yet the start still fails, and the message keeps
                       // the unresolved "..\\" form of the viewer path.
                       h.env.writeFile("C:\\BK-Tools\\plots.exe", "MZ");
                       mnuKV_Plots_Click(h.ctx);
                   },
                   "Could not start C:\\BK-Tools\\KV-Win\\..\\plots.exe"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kv::test
