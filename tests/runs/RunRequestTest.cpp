/*
 * Drives RunCodeFile through the harness. The tests check the launcher command line it builds, the
 * run state it rewrites, the boxes it refuses with, the launcher it picks by Windows version, and
 * the registry values PlotFileName hands to a plot viewer. Launchers are recorded, not started, so
 * each test inspects the started list, the built-in commands, the files and the fake registry
 * afterwards. The command line carries five arguments: the code file's lower-case base name, its
 * folder, its drive, the tools base folder and the data file name.
 */
#include "RunsTestSupport.h"

namespace kv::test {
namespace {

// The launcher path ends in a blank, so expected lines can append the arguments directly.
const QString LinuxLauncher = ProgramDir + QStringLiteral("\\run-KV-Linux.pif ");
const QString W9xLauncher = ProgramDir + QStringLiteral("\\run-KV-W9x.pif ");

struct CommandLineRow
{
    const char* name;
    QString fileOnDisk;   // the code file laid on disk
    QString codeFileName; // run state before the run
    QString codeFileDir;
    QString dataFileName;
    QString demoFlag;
    // Given in full, launcher included. With no data file, the line ends in a blank where the
    // empty fifth argument goes.
    QString expectedCommandLine;
    QString expectedDir;  // CodeFileDir afterwards
};

class RunCommandLine : public ::testing::TestWithParam<CommandLineRow>
{
};

TEST_P(RunCommandLine, StartsTheLauncherWithTheFiveArguments)
{
    const CommandLineRow& row = GetParam();
    RunsHarness h;
    h.env.writeFile(row.fileOnDisk, "Find x\r\n");
    h.state.CodeFileName = row.codeFileName;
    h.state.CodeFileDir = row.codeFileDir;
    h.state.DataFileName = row.dataFileName;
    h.state.DemoFlag = row.demoFlag;

    h.runs.RunCodeFile();

    ASSERT_EQ(h.env.processes->started.size(), 1);
    EXPECT_EQ(h.env.processes->started[0].commandLine, row.expectedCommandLine);
    // The launcher is asked to open in a normal window.
    EXPECT_EQ(h.env.processes->started[0].state, WindowState::Normal);
    // The base name stays behind; a caller that needs ".kv" must add it again.
    EXPECT_EQ(h.state.CodeFileName, QStringLiteral("test1"));
    // CodeFileDir is rewritten to the lower-case, short-form folder that appears on the command
    // line.
    EXPECT_EQ(h.state.CodeFileDir, row.expectedDir);
    EXPECT_EQ(h.state.DataFileName, row.dataFileName);
}

// Blanks in the program folder, the tools base folder, the code file's folder and name:
// every path of the command line is one word, by its short form.
TEST(RunRequestBlanks, EveryPathOfTheCommandLineIsOneWord)
{
    RunsHarness h;
    // The run refuses when the marker is missing from the program folder, so the marker must also
    // be laid in the folder with blanks.
    h.env.writeFile(QStringLiteral("C:\\BK Tools\\KV-Win\\DOSstart.bnk"), "marker\r\n");
    h.setProgramDir(QStringLiteral("C:\\BK Tools\\KV-Win"));
    h.env.writeFile(QStringLiteral("C:\\My Models\\my file.kv"), "Find x\r\n");
    h.state.CodeFileName = QStringLiteral("my file.kv");
    h.state.CodeFileDir = QStringLiteral("C:\\My Models");
    h.state.DataFileName = QStringLiteral("curve.dat");

    h.runs.RunCodeFile();

    ASSERT_EQ(h.env.processes->started.size(), 1);
    EXPECT_EQ(h.env.processes->started[0].commandLine,
              QStringLiteral("c:\\bktool~1\\kv-win\\run-KV-Linux.pif myfile~1 c:\\mymode~1 c: c:\\bktool~1 curve.dat"));
    // The base name kept is the short form, not 'my file'.
    EXPECT_EQ(h.state.CodeFileName, QStringLiteral("myfile~1"));
    EXPECT_EQ(h.state.CodeFileDir, QStringLiteral("c:\\mymode~1"));
    // The restart script and the marker copy were made in the folder with blanks.
    EXPECT_TRUE(h.env.exists(QStringLiteral("C:\\BK Tools\\re-start.reg")));
    EXPECT_EQ(h.env.readFile(QStringLiteral("C:\\BK Tools\\KV-Win\\DOSstart.tmp")), QByteArray("marker\r\n"));
}

// UpperCaseType shows that a .KV type is accepted. The folder row shows that the state's name may
// differ in case from the file on disk, and that capitals and blanks in the folder come out
// lower-case and short. The demo row shows that with DemoFlag set, the file is taken from
// demos\all under the program folder whatever CodeFileDir holds. In every row, the drive and tools
// base arguments are c: and c:\bk-tools.
INSTANTIATE_TEST_SUITE_P(
    Rows, RunCommandLine,
    ::testing::Values(
        CommandLineRow{"ExampleNoDataFile", UserDir + "\\Test1.kv", "Test1.kv", UserDir, "", "",
                       LinuxLauncher + "test1 c:\\bk-tools\\kv-win\\user c: c:\\bk-tools ",
                       "c:\\bk-tools\\kv-win\\user"},
        CommandLineRow{"ExampleWithDataFile", UserDir + "\\Test1.kv", "Test1.kv", UserDir, "curve.dat", "",
                       LinuxLauncher + "test1 c:\\bk-tools\\kv-win\\user c: c:\\bk-tools curve.dat",
                       "c:\\bk-tools\\kv-win\\user"},
        CommandLineRow{"UpperCaseType", UserDir + "\\Test1.KV", "Test1.KV", UserDir, "", "",
                       LinuxLauncher + "test1 c:\\bk-tools\\kv-win\\user c: c:\\bk-tools ",
                       "c:\\bk-tools\\kv-win\\user"},
        CommandLineRow{"FolderWithCapitalsAndBlanks", "C:\\My Models\\Run Two\\TEST1.kv", "test1.kv",
                       "C:\\My Models\\Run Two", "", "",
                       LinuxLauncher + "test1 c:\\mymode~1\\runtwo~1 c: c:\\bk-tools ",
                       "c:\\mymode~1\\runtwo~1"},
        CommandLineRow{"DemoIgnoresTheDocumentFolder", ProgramDir + "\\demos\\all\\Test1.kv", "Test1.kv",
                       UserDir, "", "demo",
                       LinuxLauncher + "test1 c:\\bk-tools\\kv-win\\demos\\all c: c:\\bk-tools ",
                       "c:\\bk-tools\\kv-win\\demos\\all"}),
    [](const auto& info) { return std::string(info.param.name); });

// With DemoFlag set, a file present only in the user folder is not found, and the missing file
// draws the same invalid-name box as a wrong type.
TEST(RunRequest, DemoModeFindsTheFileOnlyUnderTheDemoFolder)
{
    RunsHarness h;
    h.env.writeFile(UserDir + "\\Ball.kv", "Find x\r\n");
    h.state.CodeFileName = QStringLiteral("Ball.kv");
    h.state.CodeFileDir = UserDir;
    h.state.DemoFlag = QStringLiteral("demo");
    h.env.dialogs.expectMessage(QStringLiteral("An invalid file name. "),
                                QStringLiteral("File names must end with a '.kv' ... this one didn't!\r\n"
                                               "Re-save this file with '.kv' ending and try running it again."),
                                MsgIcon::Exclamation, MsgButtons::OK, MsgAnswer::OK);

    h.runs.RunCodeFile();

    EXPECT_TRUE(h.env.processes->started.isEmpty());
}

struct RefusalRow
{
    const char* name;
    QString fileOnDisk; // empty: none
    QString codeFileName;
    // Removes the DOSstart.bnk marker that the harness lays, to reach the missing-file box.
    bool removeMarker;
    QString title;
    QString text;
};

class RunRefusal : public ::testing::TestWithParam<RefusalRow>
{
};

// These refusals all come before the restart script: there is no regedit command, no script file,
// no marker copy and no RunOnce value.
TEST_P(RunRefusal, ShowsTheBoxAndWritesAndStartsNothing)
{
    const RefusalRow& row = GetParam();
    RunsHarness h;
    if (!row.fileOnDisk.isEmpty())
        h.env.writeFile(row.fileOnDisk, "Find x\r\n");
    if (row.removeMarker)
        h.ctx.fs.removeFile(ProgramDir + "\\DOSstart.bnk");
    h.state.CodeFileName = row.codeFileName;
    h.state.CodeFileDir = UserDir;
    h.env.dialogs.expectMessage(row.title, row.text, MsgIcon::Exclamation, MsgButtons::OK, MsgAnswer::OK);

    h.runs.RunCodeFile();

    EXPECT_TRUE(h.env.processes->started.isEmpty());
    EXPECT_TRUE(h.env.processes->builtins.isEmpty());
    EXPECT_FALSE(h.env.exists("C:\\BK-Tools\\re-start.reg"));
    EXPECT_FALSE(h.env.exists(ProgramDir + "\\DOSstart.tmp"));
    EXPECT_TRUE(h.env.registry->valueNames(RootKey::CurrentUser,
                                           "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce")
                    .isEmpty());
}

const QString InvalidTitle = QStringLiteral("An invalid file name. ");
const QString InvalidText = QStringLiteral("File names must end with a '.kv' ... this one didn't!\r\n"
                                           "Re-save this file with '.kv' ending and try running it again.");

// A .kv type must end the name, so model.kv.bak is refused. A code file that is not on disk gets
// the invalid-name box rather than a box of its own.
INSTANTIATE_TEST_SUITE_P(
    Rows, RunRefusal,
    ::testing::Values(
        RefusalRow{"TextFile", UserDir + "\\notes.txt", "notes.txt", false, InvalidTitle, InvalidText},
        RefusalRow{"KvInTheMiddle", UserDir + "\\model.kv.bak", "model.kv.bak", false, InvalidTitle, InvalidText},
        RefusalRow{"FileNotOnDisk", "", "gone.kv", false, InvalidTitle, InvalidText},
        RefusalRow{"MarkerMissing", UserDir + "\\Test1.kv", "Test1.kv", true,
                   QStringLiteral("A KV-Win File is missing!"),
                   QStringLiteral("Re-Install KV-Win Program; if this continues please contact us.  "
                                  "Try running a Demo and see if this error occurs.")}),
    [](const auto& info) { return std::string(info.param.name); });

struct VersionRow
{
    const char* name;
    QString winver;
    QString launcher; // empty: the version box, nothing started
};

class RunWindowsVersion : public ::testing::TestWithParam<VersionRow>
{
};

TEST_P(RunWindowsVersion, ChoosesTheLauncherOrRefuses)
{
    const VersionRow& row = GetParam();
    RunsHarness h;
    h.env.system.winver = row.winver;
    h.env.writeFile(UserDir + "\\Test1.kv", "Find x\r\n");
    h.state.CodeFileName = QStringLiteral("Test1.kv");
    h.state.CodeFileDir = UserDir;
    // Only a refused version queues the box, whose title carries the version text, for example
    // 'GetWindowsVer = 4.00'.
    if (row.launcher.isEmpty())
        h.env.dialogs.expectMessage(QStringLiteral("GetWindowsVer = ") + row.winver,
                                    QStringLiteral("Sorry, requires Windows 3.3 or newer!"), MsgIcon::Exclamation,
                                    MsgButtons::OK, MsgAnswer::OK);

    h.runs.RunCodeFile();

    if (row.launcher.isEmpty()) {
        EXPECT_TRUE(h.env.processes->started.isEmpty());
    } else {
        EXPECT_EQ(h.startedCommandLines(),
                  QStringList{row.launcher + "test1 c:\\bk-tools\\kv-win\\user c: c:\\bk-tools "});
    }
    // The restart script comes before the version check.
    EXPECT_TRUE(h.env.exists("C:\\BK-Tools\\re-start.reg"));
}

// Per the rows: 4.00 is refused, 4.10 and 4.11 take the W9x launcher, and 4.90, 5.00 and 5.01 take
// the Linux one.
INSTANTIATE_TEST_SUITE_P(Rows, RunWindowsVersion,
                         ::testing::Values(VersionRow{"Win95", "4.00", ""},
                                           VersionRow{"Win98", "4.10", W9xLauncher},
                                           VersionRow{"Win98Upper", "4.11", W9xLauncher},
                                           VersionRow{"WinMe", "4.90", LinuxLauncher},
                                           VersionRow{"Win2000", "5.00", LinuxLauncher},
                                           VersionRow{"WinXP", "5.01", LinuxLauncher}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RunRequest, LauncherThatCannotStartIsNamedInTheStatusBar)
{
    RunsHarness h;
    // With missing programs no longer allowed, the launch fails. The failure is reported in the
    // status bar with the full launcher path rather than in a message box, and nothing is recorded
    // as started.
    h.env.processes->allowMissingPrograms = false;
    h.env.writeFile(UserDir + "\\Test1.kv", "Find x\r\n");
    h.state.CodeFileName = QStringLiteral("Test1.kv");
    h.state.CodeFileDir = UserDir;

    h.runs.RunCodeFile();

    EXPECT_TRUE(h.env.processes->started.isEmpty());
    EXPECT_EQ(h.main.statusMessages,
              QStringList{QStringLiteral("Could not start C:\\BK-Tools\\KV-Win\\run-KV-Linux.pif")});
    EXPECT_EQ(h.env.dialogs.requestCount(), 0);
}

// A stale DOSstart.tmp is overwritten with the marker's bytes. The regedit import and its single
// RunOnce value are still there after the run.
TEST(RunRequest, LeavesTheRestartScriptAndTheMarkerCopy)
{
    RunsHarness h;
    h.env.writeFile(ProgramDir + "\\DOSstart.bnk", "marker\r\n");
    h.env.writeFile(ProgramDir + "\\DOSstart.tmp", "stale copy from an earlier run\r\n");
    h.env.writeFile(UserDir + "\\Test1.kv", "Find x\r\n");
    h.state.CodeFileName = QStringLiteral("Test1.kv");
    h.state.CodeFileDir = UserDir;

    h.runs.RunCodeFile();

    EXPECT_EQ(h.env.readFile(ProgramDir + "\\DOSstart.tmp"), QByteArray("marker\r\n"));
    EXPECT_TRUE(h.env.processes->builtins.contains(QStringLiteral("regedit /s C:\\BK-Tools\\re-start.reg")));
    EXPECT_EQ(h.env.registry->valueNames(RootKey::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce"),
              QStringList{QStringLiteral("KV-Win startup")});
}

struct PlotRow
{
    const char* name;
    QString in;
    QString plot;
};

class PlotFileNames : public ::testing::TestWithParam<PlotRow>
{
};

TEST_P(PlotFileNames, HandsThePlotFileToTheViewer)
{
    const PlotRow& row = GetParam();
    RunsHarness h;
    const QString answers = ProgramDir + "\\demos\\all\\answers\\";

    // PlotFileName writes three values under a current-user key: the plot file name as fileIn, the
    // answers folder as ActivePath and the program folder as ProgramPath.
    h.runs.PlotFileName(row.in, answers);

    auto text = [&](const char* name) {
        const auto v = h.env.registry->value(RootKey::CurrentUser, "Software\\Brannock", name);
        // '<missing>' marks an absent value, so a failure tells it apart from an empty one.
        return v ? v->text : QStringLiteral("<missing>");
    };
    EXPECT_EQ(text("fileIn"), row.plot);
    EXPECT_EQ(text("ActivePath"), answers);
    EXPECT_EQ(text("ProgramPath"), ProgramDir);
    // The viewer reads them in the order they were handed over.
    EXPECT_EQ(h.env.registry->valueNames(RootKey::CurrentUser, "Software\\Brannock"),
              QStringList({"ActivePath", "ProgramPath", "fileIn"}));
}

// A name ending in lower-case .gif or .plt passes unchanged, case and all. Any other name has its
// last dot turned into an underscore, is lower-cased and gets .plt: Curve.dat gives curve_dat.plt,
// a.b.c gives a.b_c.plt, and a name without a dot just gets .plt. Upper-case .PLT is treated as
// any other type. An empty name is stored as an empty value.
INSTANTIATE_TEST_SUITE_P(Rows, PlotFileNames,
                         ::testing::Values(PlotRow{"DataFile", "Curve.dat", "curve_dat.plt"},
                                           PlotRow{"TwoDots", "a.b.c", "a.b_c.plt"},
                                           PlotRow{"NoDot", "run1", "run1.plt"},
                                           PlotRow{"GifUnchanged", "pic.gif", "pic.gif"},
                                           PlotRow{"PltUnchanged", "Wave.plt", "Wave.plt"},
                                           PlotRow{"UpperCasePltIsNotAPlot", "X.PLT", "x_plt.plt"},
                                           PlotRow{"Empty", "", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kv::test
