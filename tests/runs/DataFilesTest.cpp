/*
 * Tests the run commands that pick files through dialogs: submitting a data file with the open
 * code file, submitting a code file from the A: drive, and copying an output file to A:. Each test
 * scripts the dialogs it expects on the harness, in order and with their answers. It then calls
 * the menu handler with the harness context and checks the started command lines, the files on the
 * simulated drives and the run state. The DataFileSubmit and SubmitFromA fixtures put a
 * frmDocument in the main window first. Tests without a document check what the handlers do when
 * none is open.
 */
#include "RunsTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "runs/DataFiles.h"
#include "runs/SubmitCommand.h"

namespace kv::test {
namespace {

// Runs started from a document begin with this launcher, followed by the code file's lowercase
// name without .kv, UserRun and, for data submits, the data file name. The trailing space lets the
// next part be appended directly.
const QString LinuxLauncher = ProgramDir + QStringLiteral("\\run-KV-Linux.pif ");
// Description and pattern pairs separated by '|'. Each dialog below selects one entry by its
// index.
const QString CodeFilter =
    QStringLiteral("All Files (*.*)|*.*|Korvane (*.kv)|*.kv|KV Output (*.txt;*.out)|*.txt;*.out");
// The exact text of the prompt shown when drive A: has no medium. Both the submit and the output
// commands use it.
const QString FloppyPrompt = QStringLiteral("Put a floppy disk in the drive and cloce the drive door.");
// The lowercase user folder and two more arguments, exactly as the launcher's command line holds
// them. The trailing space lets a data file name follow.
const QString UserRun = QStringLiteral("c:\\bk-tools\\kv-win\\user c: c:\\bk-tools ");

FileDialogRequest dataDialog(const QString& initialDir)
{
    // Filter index 1 is the All Files entry. The dialog opens in the document's initial folder and
    // only accepts an existing file.
    return FileDialogRequest{FileDialogKind::Open, QStringLiteral("Submit KV Data File"), CodeFilter, 1,
                             QStringLiteral("*"), initialDir, OFN::FileMustExist};
}

// A document holding a saved code file in the main window.
class DataFileSubmit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        h.main.document = &doc;
        // Every data test starts with a saved Test1.kv in the user folder, which gives the "test1"
        // on the expected command lines.
        loadCode(UserDir + QStringLiteral("\\Test1.kv"));
    }

    void loadCode(const QString& path)
    {
        h.env.writeFile(path, "Find x\r\n");
        doc.LoadFile(path);
        // Setting the initial folder after loading makes the data dialog open in UserDir, matching
        // dataDialog(UserDir).
        doc.setDialogInitialDir(UserDir);
    }

    void expectMoveQuestion(MsgAnswer answer)
    {
        // Asked whenever the chosen data file is outside the code file's folder.
        h.env.dialogs.expectMessage(QStringLiteral("Data & Code files must be in same directory."),
                                    QStringLiteral("Okay to move Data file into your Code directory?"),
                                    MsgIcon::Question, MsgButtons::YesNo, answer);
    }

    RunsHarness h;
    // Built from h.ctx, so it must be declared after h.
    frmDocument doc{h.ctx};
};

struct SameFolderRow
{
    const char* name;
    QString chosen;
};

class DataBesideTheCode : public DataFileSubmit, public ::testing::WithParamInterface<SameFolderRow>
{
};

TEST_P(DataBesideTheCode, IsUsedWithoutAQuestion)
{
    h.env.writeFile(UserDir + "\\curve.dat", "1 2\r\n");
    // One row picks the exact path and the other a lowercase spelling of it. Both count as the
    // code's folder, so no move question is scripted and the run starts at once.
    h.env.dialogs.expectFileDialog(dataDialog(UserDir), GetParam().chosen);

    mnuKV_Data_Click(h.ctx);

    EXPECT_EQ(h.startedCommandLines(), QStringList{LinuxLauncher + "test1 " + UserRun + "curve.dat"});
    EXPECT_EQ(h.state.DataFileName, QStringLiteral("curve.dat"));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DataBesideTheCode,
    ::testing::Values(SameFolderRow{"SameFolder", UserDir + "\\curve.dat"},
                      SameFolderRow{"SameFolderOtherCase", QStringLiteral("c:\\bk-tools\\kv-win\\user\\curve.dat")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DataFileSubmit, DeclinedMoveShowsTheMergeMessageAndTheNextSubmitPassesTheName)
{
    h.env.writeFile("C:\\Data\\curve.dat", "1 2\r\n");
    h.env.dialogs.expectFileDialog(dataDialog(UserDir), QStringLiteral("C:\\Data\\curve.dat"));
    // Declining the move leads to a second message asking the user to merge the files and submit
    // again.
    expectMoveQuestion(MsgAnswer::No);
    h.env.dialogs.expectMessage(QStringLiteral("KV-Win"),
                                QStringLiteral("Please merge your Data & Code files into the\r\n"
                                               "same sub-directory and then re-submit them."),
                                MsgIcon::None, MsgButtons::OK, MsgAnswer::OK);

    mnuKV_Data_Click(h.ctx);

    EXPECT_TRUE(h.startedCommandLines().isEmpty());
    EXPECT_FALSE(h.env.exists(UserDir + "\\curve.dat"));
    // Although nothing runs and nothing is copied, the chosen name and folder are still kept in
    // the run state.
    EXPECT_EQ(h.state.DataFileName, QStringLiteral("curve.dat"));
    EXPECT_EQ(h.state.DataFileDir, QStringLiteral("C:\\Data"));

    // The plain submit reuses the kept data file name on its command line.
    mnuKV_Submit_Click(h.ctx);

    EXPECT_EQ(h.startedCommandLines(), QStringList{LinuxLauncher + "test1 " + UserRun + "curve.dat"});
}

TEST_F(DataFileSubmit, AcceptedMoveCopiesTheDataFileAndRuns)
{
    h.env.writeFile("C:\\Data\\curve.dat", "1 2\r\n3 4\r\n");
    h.env.dialogs.expectFileDialog(dataDialog(UserDir), QStringLiteral("C:\\Data\\curve.dat"));
    expectMoveQuestion(MsgAnswer::Yes);

    mnuKV_Data_Click(h.ctx);

    EXPECT_EQ(h.env.readFile(UserDir + "\\curve.dat"), QByteArray("1 2\r\n3 4\r\n"));
    EXPECT_TRUE(h.env.exists("C:\\Data\\curve.dat")); // a copy, not a move
    // After the copy the data file's folder is the user folder, so later submits look for it
    // there.
    EXPECT_EQ(h.state.DataFileDir, UserDir);
    EXPECT_EQ(h.startedCommandLines(), QStringList{LinuxLauncher + "test1 " + UserRun + "curve.dat"});
}

TEST_F(DataFileSubmit, DataFileFromDriveAIsCopiedIntoTheUserFolder)
{
    // A data file from A: is copied without a move question, and the copy keeps the file's own
    // case, Curve.DAT.
    h.env.addDrive(QLatin1Char('a'));
    h.env.writeFile("A:\\Curve.DAT", "5 6\r\n");
    h.env.dialogs.expectFileDialog(dataDialog(UserDir), QStringLiteral("A:\\Curve.DAT"));

    mnuKV_Data_Click(h.ctx);

    EXPECT_EQ(h.env.readFile(UserDir + "\\Curve.DAT"), QByteArray("5 6\r\n"));
    EXPECT_EQ(h.state.DataFileName, QStringLiteral("Curve.DAT"));
    EXPECT_EQ(h.state.DataFileDir, UserDir);
    EXPECT_EQ(h.startedCommandLines(), QStringList{LinuxLauncher + "test1 " + UserRun + "Curve.DAT"});
}

TEST_F(DataFileSubmit, CancelledDialogSubmitsNothing)
{
    // A name set beforehand shows that cancelling leaves the run state untouched. An empty
    // builtins list shows that no shell command ran either.
    h.state.DataFileName = QStringLiteral("old.dat");
    h.env.dialogs.expectFileDialog(dataDialog(UserDir), std::nullopt);

    mnuKV_Data_Click(h.ctx);

    EXPECT_TRUE(h.startedCommandLines().isEmpty());
    EXPECT_TRUE(h.env.processes->builtins.isEmpty());
    EXPECT_EQ(h.state.DataFileName, QStringLiteral("old.dat"));
}

// A different file of the data file's name where the copy goes is replaced only when the
// user agrees; declining submits nothing. The same file there asks nothing.
struct ReplaceDataRow
{
    const char* name;
    QString chosen;       // the data file picked
    QByteArray existing;  // already at UserDir\curve.dat
    QString replaceWith;  // end of the question; empty: no question
    MsgAnswer answer;
};

class DataFileReplace : public DataFileSubmit, public ::testing::WithParamInterface<ReplaceDataRow>
{
};

TEST_P(DataFileReplace, AsksBeforeReplacingAnotherFile)
{
    const ReplaceDataRow& row = GetParam();
    // A file from A: gets no move question, while one from C:\Data has its move accepted first.
    // The replace question appears only when UserDir\curve.dat holds different bytes, so
    // FromASameFile writes the same bytes and scripts no question.
    h.env.addDrive(QLatin1Char('a'));
    h.env.writeFile(row.chosen, "1 2\r\n");
    h.env.writeFile(UserDir + "\\curve.dat", row.existing);
    h.env.dialogs.expectFileDialog(dataDialog(UserDir), row.chosen);
    if (!row.chosen.startsWith(QLatin1String("A:")))
        expectMoveQuestion(MsgAnswer::Yes);
    if (!row.replaceWith.isEmpty())
        h.env.dialogs.expectMessage(QStringLiteral("File 'C:\\BK-Tools\\KV-Win\\User\\curve.dat' already exists!"),
                                    QStringLiteral("Okay to replace it with ") + row.replaceWith + QLatin1Char('?'),
                                    MsgIcon::Question, MsgButtons::YesNo, row.answer);

    mnuKV_Data_Click(h.ctx);

    // The rows without a question carry Yes, so "replaced" also covers a same-bytes copy that
    // runs.
    const bool replaced = row.answer == MsgAnswer::Yes;
    EXPECT_EQ(h.env.readFile(UserDir + "\\curve.dat"), replaced ? QByteArray("1 2\r\n") : row.existing);
    EXPECT_EQ(h.startedCommandLines(),
              replaced ? QStringList{LinuxLauncher + "test1 " + UserRun + "curve.dat"} : QStringList{});
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DataFileReplace,
    ::testing::Values(
        ReplaceDataRow{"FromADeclined", "A:\\curve.dat", "my own data\r\n", "the file from A: Drive", MsgAnswer::No},
        ReplaceDataRow{"FromAAccepted", "A:\\curve.dat", "my own data\r\n", "the file from A: Drive", MsgAnswer::Yes},
        ReplaceDataRow{"FromASameFile", "A:\\curve.dat", "1 2\r\n", "", MsgAnswer::Yes},
        ReplaceDataRow{"MovedDeclined", "C:\\Data\\curve.dat", "my own data\r\n", "'C:\\Data\\curve.dat'",
                       MsgAnswer::No},
        ReplaceDataRow{"MovedAccepted", "C:\\Data\\curve.dat", "my own data\r\n", "'C:\\Data\\curve.dat'",
                       MsgAnswer::Yes}),
    [](const auto& info) { return std::string(info.param.name); });

// The run would not find the data file: the failed copy is reported and nothing runs.
TEST_F(DataFileSubmit, FailedCopyIsReportedAndNothingRuns)
{
    loadCode(QStringLiteral("C:\\Work\\Test1.kv"));
    // The code now sits in C:\Work and that folder is deleted, so copying the data file beside the
    // code fails. The error is reported, nothing runs, and the main window stays open.
    ASSERT_TRUE(QDir(h.env.host("C:\\Work")).removeRecursively());
    h.env.writeFile("C:\\Data\\curve.dat", "1 2\r\n");
    h.env.dialogs.expectFileDialog(dataDialog(UserDir), QStringLiteral("C:\\Data\\curve.dat"));
    expectMoveQuestion(MsgAnswer::Yes);
    h.env.dialogs.expectMessage(QStringLiteral("In 'mnuKV_Data_Click' routine ..."),
                                QStringLiteral("Unexpected error # 76 occured: Path not found"), MsgIcon::Critical,
                                MsgButtons::OK, MsgAnswer::OK);

    mnuKV_Data_Click(h.ctx);

    EXPECT_TRUE(h.startedCommandLines().isEmpty());
    EXPECT_EQ(h.env.mainWindowCloses, 0);
}

TEST(DataFileWithoutDocument, RunsTheSimulationWithTheDataFile)
{
    RunsHarness h;
    // With no document, the command line is run-sim.pif in the program folder followed by the data
    // file name alone, with no code name or UserRun. The test sets a version string and writes
    // MySim.exe before the call.
    h.env.system.winver = QStringLiteral("4.10");
    h.env.writeFile(ProgramDir + "\\MySim.exe", "MZ");
    h.env.writeFile("C:\\Data\\curve.dat", "1 2\r\n");
    h.env.dialogs.expectFileDialog(dataDialog(UserDir), QStringLiteral("C:\\Data\\curve.dat"));

    mnuKV_Data_Click(h.ctx);

    EXPECT_EQ(h.startedCommandLines(), QStringList{ProgramDir + "\\run-sim.pif curve.dat"});
}

// --- Submit From A: Drive --------------------------------------------------------------

FileDialogRequest floppyOpenDialog()
{
    // Filter index 2 is the code file entry, and the dialog opens at A:.
    return FileDialogRequest{FileDialogKind::Open, QStringLiteral("Open KV Code File"), CodeFilter, 2,
                             QStringLiteral("*"), QStringLiteral("A:"), 0x40002 + 0x100000};
}

class SubmitFromA : public ::testing::Test
{
protected:
    // Unlike DataFileSubmit, nothing is loaded, so the document starts empty.
    SubmitFromA() { h.main.document = &doc; }

    void insertFloppy()
    {
        // Writes Floppy1.kv on a newly added A: drive. The no-medium tests call this from the
        // prompt's action to stand for inserting the disk while the prompt is up.
        h.env.addDrive(QLatin1Char('a'));
        h.env.writeFile("A:\\Floppy1.kv", "Find x\r\n");
    }

    // The floppy's file saved in the user folder and launched from there.
    void expectRunFromUserFolder(const CodeDocument& shown)
    {
        // The copy in the user folder holds the floppy's text plus one more CRLF. The document's
        // text stays as read and is not marked changed, and the command line has no data file
        // name.
        EXPECT_EQ(h.env.readFile(UserDir + "\\Floppy1.kv"), QByteArray("Find x\r\n\r\n"));
        EXPECT_EQ(shown.text(), QStringLiteral("Find x\r\n"));
        EXPECT_FALSE(shown.IsDirty());
        EXPECT_EQ(h.startedCommandLines(), QStringList{LinuxLauncher + "floppy1 " + UserRun});
    }

    RunsHarness h;
    frmDocument doc{h.ctx};
};

TEST_F(SubmitFromA, LoadsSavesInTheUserFolderAndRunsWithoutASaveCheck)
{
    insertFloppy();
    h.env.dialogs.expectFileDialog(floppyOpenDialog(), QStringLiteral("A:\\Floppy1.kv"));

    mnuKV_SubmitFromA_Click(h.ctx);

    expectRunFromUserFolder(doc);
    EXPECT_EQ(doc.Filename(), QStringLiteral("Floppy1.kv"));
    // The document keeps the bare file name, while its dialog folder remains A:, and the floppy's
    // file stays in place.
    EXPECT_EQ(doc.dialogInitialDir(), QStringLiteral("A:"));
    EXPECT_TRUE(h.env.exists("A:\\Floppy1.kv"));
}

TEST_F(SubmitFromA, NoMediumAsksForTheFloppyAndGoesOnOnceItIsIn)
{
    // The prompt's action inserts the disk, so after OK the handler finds the drive and goes on to
    // the file dialog.
    h.env.dialogs.expectMessage(QStringLiteral("In 'dirExists' routine ..."), FloppyPrompt, MsgIcon::Exclamation,
                                MsgButtons::OKCancel, MsgAnswer::OK, [this] { insertFloppy(); });
    h.env.dialogs.expectFileDialog(floppyOpenDialog(), QStringLiteral("A:\\Floppy1.kv"));

    mnuKV_SubmitFromA_Click(h.ctx);

    expectRunFromUserFolder(doc);
}

TEST_F(SubmitFromA, NoMediumCancelledEndsTheCommand)
{
    h.env.dialogs.expectMessage(QStringLiteral("In 'dirExists' routine ..."), FloppyPrompt, MsgIcon::Exclamation,
                                MsgButtons::OKCancel, MsgAnswer::Cancel);

    mnuKV_SubmitFromA_Click(h.ctx);

    EXPECT_TRUE(h.startedCommandLines().isEmpty());
    // Cancelling the prompt ends the command without closing the main window.
    EXPECT_EQ(h.env.mainWindowCloses, 0);
}

// Each ends without a word and without a run.
struct SilentRow
{
    const char* name;
    std::optional<QString> chosen;
};

class SubmitFromASilent : public SubmitFromA, public ::testing::WithParamInterface<SilentRow>
{
};

TEST_P(SubmitFromASilent, EndsQuietly)
{
    insertFloppy();
    h.env.writeFile(UserDir + "\\Mine.kv", "Find mine\r\n");
    // Both rows must leave Mine.kv loaded and untouched: a cancelled dialog, and a file that A:
    // does not hold.
    doc.LoadFile(UserDir + "\\Mine.kv");
    h.env.dialogs.expectFileDialog(floppyOpenDialog(), GetParam().chosen);

    mnuKV_SubmitFromA_Click(h.ctx);

    EXPECT_TRUE(h.startedCommandLines().isEmpty());
    EXPECT_EQ(doc.text(), QStringLiteral("Find mine\r\n"));
    EXPECT_FALSE(h.env.exists(UserDir + "\\Floppy1.kv"));
}

INSTANTIATE_TEST_SUITE_P(Rows, SubmitFromASilent,
                         ::testing::Values(SilentRow{"Cancelled", std::nullopt},
                                           SilentRow{"UnreadableFile", QStringLiteral("A:\\missing.kv")}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SubmitFromAWithoutDocument, DoesNothing)
{
    RunsHarness h;
    h.env.addDrive(QLatin1Char('a'));

    mnuKV_SubmitFromA_Click(h.ctx);

    // With no document, the handler shows no dialog at all.
    EXPECT_EQ(h.env.dialogs.requestCount(), 0);
    EXPECT_TRUE(h.startedCommandLines().isEmpty());
}

// Unsaved work in the active window is not replaced by the floppy's file.
TEST_F(SubmitFromA, DirtyDocumentKeepsItsTextAndTheFileGetsANewWindow)
{
    insertFloppy();
    // Setting text marks the document as changed, so the handler must open the floppy's file in
    // another window.
    doc.setText(QStringLiteral("Find unsaved"));
    ASSERT_TRUE(doc.IsDirty());
    frmDocument fresh(h.ctx);
    // The main window's new-document hook hands back a window the test owns, so its contents can
    // be checked afterwards.
    h.main.newDocument = [&fresh] { return &fresh; };
    h.env.dialogs.expectFileDialog(floppyOpenDialog(), QStringLiteral("A:\\Floppy1.kv"));

    mnuKV_SubmitFromA_Click(h.ctx);

    EXPECT_EQ(doc.text(), QStringLiteral("Find unsaved"));
    EXPECT_TRUE(doc.IsDirty());
    expectRunFromUserFolder(fresh);
}

// A different file of that name in the user folder is replaced only when the user agrees.
struct ReplaceRow
{
    const char* name;
    MsgAnswer answer;
    bool runs;
};

class SubmitFromAReplace : public SubmitFromA, public ::testing::WithParamInterface<ReplaceRow>
{
};

TEST_P(SubmitFromAReplace, AsksBeforeReplacingAnotherFile)
{
    insertFloppy();
    // Different content already in the user folder under the floppy file's name triggers the
    // replace question.
    h.env.writeFile(UserDir + "\\Floppy1.kv", "Find my own work\r\n");
    h.env.dialogs.expectFileDialog(floppyOpenDialog(), QStringLiteral("A:\\Floppy1.kv"));
    h.env.dialogs.expectMessage(QStringLiteral("File 'C:\\BK-Tools\\KV-Win\\user\\Floppy1.kv' already exists!"),
                                QStringLiteral("Okay to replace it with the file from A: Drive?"), MsgIcon::Question,
                                MsgButtons::YesNo, GetParam().answer);

    mnuKV_SubmitFromA_Click(h.ctx);

    // Accepting overwrites the user's file and runs. Declining keeps the old bytes and starts
    // nothing.
    if (GetParam().runs) {
        expectRunFromUserFolder(doc);
    } else {
        EXPECT_EQ(h.env.readFile(UserDir + "\\Floppy1.kv"), QByteArray("Find my own work\r\n"));
        EXPECT_TRUE(h.startedCommandLines().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, SubmitFromAReplace,
                         ::testing::Values(ReplaceRow{"Declined", MsgAnswer::No, false},
                                           ReplaceRow{"Accepted", MsgAnswer::Yes, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SubmitFromA, SameFileAlreadyInTheUserFolderRunsWithoutAQuestion)
{
    insertFloppy();
    // These bytes equal what a submit writes, the text plus one CRLF, so the file counts as the
    // same and no question is asked.
    h.env.writeFile(UserDir + "\\Floppy1.kv", "Find x\r\n\r\n"); // as an earlier submit saved it
    h.env.dialogs.expectFileDialog(floppyOpenDialog(), QStringLiteral("A:\\Floppy1.kv"));

    mnuKV_SubmitFromA_Click(h.ctx);

    expectRunFromUserFolder(doc);
}

// A load that leaves the document without a file name.
class NamelessLoad : public frmDocument
{
public:
    using frmDocument::frmDocument;
    void LoadFile(const QString& path) override { setFilename(path); }
};

TEST(SubmitFromANameless, AsksToTryAgain)
{
    RunsHarness h;
    h.env.addDrive(QLatin1Char('a'));
    NamelessLoad doc(h.ctx);
    h.main.document = &doc;
    // The chosen path ends in a backslash, so the overridden load leaves no file name. The handler
    // then offers "Try again?" with only an OK button, and no run follows.
    h.env.dialogs.expectFileDialog(floppyOpenDialog(), QStringLiteral("A:\\Floppy\\"));
    h.env.dialogs.expectMessage(QStringLiteral("KV-Win"), QStringLiteral("Unable to open file.  Try again?"),
                                MsgIcon::None, MsgButtons::OK, MsgAnswer::OK);

    mnuKV_SubmitFromA_Click(h.ctx);

    EXPECT_TRUE(h.startedCommandLines().isEmpty());
}

// --- Output To A: Drive ----------------------------------------------------------------

FileDialogRequest outputDialog()
{
    // Filter index 3 is the output entry with default pattern *.out. The dialog opens in the user
    // folder under the program folder.
    return FileDialogRequest{FileDialogKind::Open, QStringLiteral("Select File to be Copied to A: (Floppy Drive)"),
                             CodeFilter, 3, QStringLiteral("*.out"), ProgramDir + "\\user", 0};
}

// Shown when the output dialog is cancelled, where the other commands here end silently.
const QString CommandFailed = QStringLiteral("Command failed, not sure why.");

TEST(OutputToA, CopiesTheChosenFileToTheFloppy)
{
    RunsHarness h;
    h.env.addDrive(QLatin1Char('a'));
    h.env.writeFile(UserDir + "\\Run1.out", "x = 1\r\n");
    h.env.dialogs.expectFileDialog(outputDialog(), UserDir + "\\Run1.out");

    mnuKV_OutputToA_Click(h.ctx);

    EXPECT_EQ(h.env.readFile("A:\\Run1.out"), QByteArray("x = 1\r\n"));
    // The copy goes through one shell command line with both paths lowercased, and the source file
    // is left in place.
    EXPECT_EQ(h.env.processes->builtins,
              QStringList{QStringLiteral("COMMAND.COM /C COPY c:\\bk-tools\\kv-win\\user\\run1.out a:\\")});
    EXPECT_EQ(h.env.readFile(UserDir + "\\Run1.out"), QByteArray("x = 1\r\n"));
}

TEST(OutputToA, FileGoneAfterPickingIsReportedMissing)
{
    RunsHarness h;
    h.env.addDrive(QLatin1Char('a'));
    h.env.dialogs.expectFileDialog(outputDialog(), UserDir + "\\Gone.out");
    // A picked file that has gone by the time of the copy is named with "User" in its path, and no
    // copy command runs.
    h.env.dialogs.expectMessage(QStringLiteral("File 'C:\\BK-Tools\\KV-Win\\User\\Gone.out' is missing!"),
                                QStringLiteral("File not found."), MsgIcon::Exclamation, MsgButtons::OK,
                                MsgAnswer::OK);

    mnuKV_OutputToA_Click(h.ctx);

    EXPECT_TRUE(h.env.processes->builtins.isEmpty());
}

TEST(OutputToA, CancelledDialogSaysTheCommandFailed)
{
    RunsHarness h;
    h.env.dialogs.expectFileDialog(outputDialog(), std::nullopt);
    h.env.dialogs.expectMessage(QStringLiteral("KV-Win"), CommandFailed, MsgIcon::None, MsgButtons::OK, MsgAnswer::OK);

    mnuKV_OutputToA_Click(h.ctx);

    EXPECT_TRUE(h.env.processes->builtins.isEmpty());
}

TEST(OutputToA, NoMediumAsksForTheFloppy)
{
    RunsHarness h;
    h.env.writeFile(UserDir + "\\Run1.out", "x = 1\r\n");
    h.env.dialogs.expectFileDialog(outputDialog(), UserDir + "\\Run1.out");
    // The prompt's action adds drive A:, so after OK the copy proceeds.
    h.env.dialogs.expectMessage(QStringLiteral("In 'dirExists' routine ..."), FloppyPrompt, MsgIcon::Exclamation,
                                MsgButtons::OKCancel, MsgAnswer::OK, [&h] { h.env.addDrive(QLatin1Char('a')); });

    mnuKV_OutputToA_Click(h.ctx);

    EXPECT_EQ(h.env.readFile("A:\\Run1.out"), QByteArray("x = 1\r\n"));
}

// The floppy's medium may be any folder, a USB stick's mount point for example.
TEST(OutputToA, DriveAMayBeAnyFolder)
{
    RunsHarness h;
    QTemporaryDir stick;
    // The second FileSystem argument gives drive A: its own root folder. A separate process
    // recorder and Context reuse the rest of the harness, so the copy lands in the temporary
    // folder.
    FileSystem fs(h.env.prefix(), stick.path());
    RecordingProcesses processes(fs, *h.env.registry);
    Context ctx{fs, *h.env.registry, *h.env.settings, processes, h.env.system, h.env.dialogs,
                h.env.state, &h.main, &h.runs, {}};
    h.env.writeFile(UserDir + "\\Run1.out", "x = 1\r\n");
    h.env.dialogs.expectFileDialog(outputDialog(), UserDir + "\\Run1.out");

    mnuKV_OutputToA_Click(ctx);

    QFile copy(stick.path() + "/Run1.out");
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("x = 1\r\n"));
}

} // namespace
} // namespace kv::test
