/*
 * Tests the file commands on the fixture's files object: Open, Save, Save As, Close and Delete,
 * plus the active-child checks. env simulates a file system with Windows-style paths mapped to
 * host paths. Each test scripts dialogs() beforehand with the file dialogs and message boxes it
 * expects, in order, and the answer to give each; allUsed confirms that every scripted dialog was
 * shown. The commands record the code file and last picked file in ctx().state and the folder in
 * the default dialog directory, which the tests check afterwards.
 */
#include <QPointer>

#include "DocumentFixture.h"

namespace kv::test {
namespace {

using FileCommandsTest = DocumentFixture;

TEST_F(FileCommandsTest, OpenReusesAnEmptyActiveDocument)
{
    // An empty active document is reused for the opened file instead of a new window being made.
    // The code file's name and folder are stored apart in state.
    env.writeFile(QStringLiteral("C:\\Work\\model.kv"), "x = 1\r\n");
    frmDocument* empty = newDocument();
    dialogs().expectFileDialog(codeDialog(FileDialogKind::Open, QString()), QStringLiteral("C:\\Work\\model.kv"));

    files.mnuFileOpen_Click();

    ASSERT_EQ(windowCount(), 1);
    EXPECT_EQ(files.activeDocument(), empty);
    EXPECT_EQ(empty->text(), QStringLiteral("x = 1\r\n"));
    EXPECT_EQ(empty->windowTitle(), QStringLiteral("C:\\Work\\model.kv"));
    EXPECT_EQ(ctx().state.CodeFileName, QStringLiteral("model.kv"));
    EXPECT_EQ(ctx().state.CodeFileDir, QStringLiteral("C:\\Work"));
}

// After setDefaultDialogDir, the Open dialog must start in that folder; a non-empty active
// document is left as it was.
TEST_F(FileCommandsTest, OpenBesideANonEmptyDocumentMakesANewWindow)
{
    frmDocument* first = documentWith(QStringLiteral("C:\\Work\\a.kv"), "a\r\n");
    env.writeFile(QStringLiteral("C:\\Work\\b.kv"), "b\r\n");
    files.setDefaultDialogDir(QStringLiteral("C:\\Work"));
    dialogs().expectFileDialog(codeDialog(FileDialogKind::Open, QStringLiteral("C:\\Work")),
                               QStringLiteral("C:\\Work\\b.kv"));

    files.mnuFileOpen_Click();

    ASSERT_EQ(windowCount(), 2);
    EXPECT_NE(files.activeDocument(), first);
    EXPECT_EQ(files.activeDocument()->text(), QStringLiteral("b\r\n"));
    EXPECT_EQ(first->text(), QStringLiteral("a\r\n"));
}

// Which window is open before Open runs: none, an empty one or one holding text.
enum class Start { NoWindow, EmptyWindow, FullWindow };

struct OpenNothingCase
{
    const char* name;
    Start start;
    // nullopt answers the dialog with Cancel.
    std::optional<QString> answer;
    QString errorText; // the Open box's text, empty for none
    int windowsAfter;
};

class OpenLeavesNoEmptyWindow : public DocumentFixture, public ::testing::WithParamInterface<OpenNothingCase> {};

// Whether the user cancels, picks an empty file or picks a missing one, no empty window may be
// left behind: a reused empty window is closed, while a window holding text stays and stays
// active.
TEST_P(OpenLeavesNoEmptyWindow, WindowsAfterOpen)
{
    const OpenNothingCase& c = GetParam();
    env.writeFile(QStringLiteral("C:\\Work\\empty.kv"), "");
    if (c.start == Start::EmptyWindow)
        newDocument();
    if (c.start == Start::FullWindow)
        documentWith(QStringLiteral("C:\\Work\\full.kv"), "full\r\n");
    // Any Open dialog is accepted here; only its kind is checked, whatever its folder or title.
    dialogs().expectFileDialogMatching([](const FileDialogRequest& r) { EXPECT_EQ(r.kind, FileDialogKind::Open); },
                                       c.answer);
    // The error box is scripted only for rows that expect one; an unscripted box would not match
    // the script.
    if (!c.errorText.isEmpty())
        dialogs().expectMessage(QStringLiteral("Open"), c.errorText, MsgIcon::Exclamation, MsgButtons::OK,
                                MsgAnswer::OK);

    files.mnuFileOpen_Click();

    EXPECT_TRUE(dialogs().allUsed());
    EXPECT_EQ(windowCount(), c.windowsAfter);
    if (c.start == Start::FullWindow) {
        EXPECT_EQ(files.activeDocument()->Filename(), QStringLiteral("C:\\Work\\full.kv"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenLeavesNoEmptyWindow,
    ::testing::Values(
        OpenNothingCase{"CancelWithoutWindow", Start::NoWindow, std::nullopt, {}, 0},
        OpenNothingCase{"CancelClosesReusedWindow", Start::EmptyWindow, std::nullopt, {}, 0},
        OpenNothingCase{"CancelKeepsOtherWindow", Start::FullWindow, std::nullopt, {}, 1},
        OpenNothingCase{"EmptyFile", Start::NoWindow, QStringLiteral("C:\\Work\\empty.kv"), {}, 0},
        OpenNothingCase{"EmptyFileInReusedWindow", Start::EmptyWindow, QStringLiteral("C:\\Work\\empty.kv"), {}, 0},
        OpenNothingCase{"MissingFile", Start::EmptyWindow, QStringLiteral("C:\\Work\\gone.kv"),
                        QStringLiteral("Can't open 'C:\\Work\\gone.kv'.\r\nError # 53: File not found"), 0},
        OpenNothingCase{"MissingFileBesideAnother", Start::FullWindow, QStringLiteral("C:\\Work\\gone.kv"),
                        QStringLiteral("Can't open 'C:\\Work\\gone.kv'.\r\nError # 53: File not found"), 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileCommandsTest, SaveOnAnUntitledDocumentCancelledWritesNothing)
{
    frmDocument* doc = newDocument();
    doc->setText(QStringLiteral("text"));
    // Save on an untitled document must ask through a Save dialog; cancelling it keeps the
    // document dirty and untitled.
    dialogs().expectFileDialog(codeDialog(FileDialogKind::Save, QString()), std::nullopt);

    files.mnuFileSave_Click();

    EXPECT_TRUE(doc->IsDirty());
    EXPECT_EQ(doc->windowTitle(), QStringLiteral("(untitled)"));
    EXPECT_EQ(QDir(env.host(QStringLiteral("C:\\"))).entryList(QDir::Files), QStringList());
}

TEST_F(FileCommandsTest, SaveWritesAnUnchangedDocumentAgain)
{
    frmDocument* doc = documentWith(QStringLiteral("C:\\Work\\model.kv"), "x\r\n");
    files.mnuFileSave_Click();
    // Save writes even an unchanged document; the file is expected to read "x\r\n\r\n" afterwards,
    // and the title becomes the bare file name.
    EXPECT_EQ(env.readFile(QStringLiteral("C:\\Work\\model.kv")), QByteArray("x\r\n\r\n"));
    EXPECT_EQ(doc->windowTitle(), QStringLiteral("model.kv"));
}

TEST_F(FileCommandsTest, CommandsWithoutAChildDoNothing)
{
    // With no child window, Save, Save As and Close must return without asking anything or
    // touching the code file name; ChildFormType 0 stands for no child.
    ctx().state.CodeFileName = QStringLiteral("keep.kv");
    files.mnuFileSave_Click();
    files.mnuFileSaveAs_Click();
    files.mnuFileClose_Click();
    EXPECT_EQ(ctx().state.CodeFileName, QStringLiteral("keep.kv"));
    EXPECT_EQ(dialogs().requestCount(), 0);
    EXPECT_EQ(files.ChildFormType(), 0);
}

TEST_F(FileCommandsTest, CloseClosesTheActiveChildAndForgetsTheCodeFile)
{
    documentWith(QStringLiteral("C:\\Work\\model.kv"), "x\r\n");
    ctx().state.CodeFileName = QStringLiteral("model.kv");
    files.mnuFileClose_Click();
    EXPECT_EQ(windowCount(), 0);
    EXPECT_EQ(ctx().state.CodeFileName, QString());
    EXPECT_EQ(files.ChildFormType(), 0);
}

TEST_F(FileCommandsTest, ChildFormTypeOfAnotherKindOfWindow)
{
    // An active sub-window that is not a document gives ChildFormType -1 and no active document.
    QMdiSubWindow* other = area.addSubWindow(new QWidget);
    other->show();
    area.setActiveSubWindow(other);
    EXPECT_EQ(files.ChildFormType(), -1);
    EXPECT_EQ(files.activeDocument(), nullptr);
}

// Builds the request that Delete's file dialog is expected to send: an Open-kind dialog over all
// files, with the pattern *.* and the given starting folder.
inline FileDialogRequest deleteDialog(const QString& initialDir)
{
    FileDialogRequest r;
    r.kind = FileDialogKind::Open;
    r.title = QStringLiteral("Select File to be Deleted");
    r.filter = QStringLiteral("All Files (*.*)|*.*|");
    r.filterIndex = 1;
    r.fileName = QStringLiteral("*.*");
    r.initialDir = initialDir;
    return r;
}

// How the user answers Delete: cancels the picker, confirms, declines, or picks a file that
// disappears before the confirmation.
enum class Pick { Cancel, Confirm, Decline, Vanished };

struct DeleteCase
{
    const char* name;
    Pick pick;
    bool fileAfter;
};

class Delete : public DocumentFixture, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(Delete, AsksAndDeletes)
{
    const DeleteCase& c = GetParam();
    const QString path = QStringLiteral("C:\\Work\\old.kv");
    env.writeFile(path, "old\r\n");
    files.setDefaultDialogDir(QStringLiteral("C:\\Start"));
    ctx().state.LastFileName = QStringLiteral("before");

    if (c.pick == Pick::Cancel) {
        dialogs().expectFileDialog(deleteDialog(QStringLiteral("C:\\Start")), std::nullopt);
    } else if (c.pick == Pick::Vanished) {
        // The callback removes the file right after the picker returns, so Delete must report the
        // file as missing instead of asking to confirm.
        dialogs()
            .expectFileDialog(deleteDialog(QStringLiteral("C:\\Start")), path,
                              [&] { QFile::remove(env.host(path)); })
            .expectMessage(QStringLiteral("File 'C:\\Work\\old.kv' is missing!"), QStringLiteral("File not found."),
                           MsgIcon::Exclamation, MsgButtons::OK, MsgAnswer::OK);
    } else {
        dialogs()
            .expectFileDialog(deleteDialog(QStringLiteral("C:\\Start")), path)
            .expectMessage(QStringLiteral("Confirm Delete?"), QStringLiteral("Delete 'C:\\Work\\old.kv' File."),
                           MsgIcon::Question, MsgButtons::YesNo,
                           c.pick == Pick::Confirm ? MsgAnswer::Yes : MsgAnswer::No);
    }

    files.mnuFileDelete_Click();

    EXPECT_TRUE(dialogs().allUsed());
    EXPECT_EQ(env.exists(path), c.fileAfter);
    // Any pick, even one declined or vanished, records the path: LastFileName gets the full path,
    // AskedPath the bare name, and LastFileDir and the default dialog folder the file's folder.
    // Cancel leaves all of these as they were.
    const bool picked = c.pick != Pick::Cancel;
    EXPECT_EQ(ctx().state.LastFileName, picked ? path : QStringLiteral("before"));
    EXPECT_EQ(ctx().state.AskedPath, picked ? QStringLiteral("old.kv") : QString());
    EXPECT_EQ(ctx().state.LastFileDir, picked ? QStringLiteral("C:\\Work") : QString());
    EXPECT_EQ(files.defaultDialogDir(), picked ? QStringLiteral("C:\\Work") : QStringLiteral("C:\\Start"));
}

INSTANTIATE_TEST_SUITE_P(Picks, Delete,
                         ::testing::Values(DeleteCase{"Cancel", Pick::Cancel, true},
                                           DeleteCase{"Confirmed", Pick::Confirm, false},
                                           DeleteCase{"Declined", Pick::Decline, true},
                                           DeleteCase{"VanishedAfterPick", Pick::Vanished, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileCommandsTest, DeleteLeavesAnOpenDocumentAsItWas)
{
    const QString path = QStringLiteral("C:\\Work\\open.kv");
    frmDocument* doc = documentWith(path, "kept\r\n");
    // No default folder is set, so the picker is expected to open with an empty initial folder.
    dialogs()
        .expectFileDialog(deleteDialog(QString()), path)
        .expectMessage(QStringLiteral("Confirm Delete?"), QStringLiteral("Delete 'C:\\Work\\open.kv' File."),
                       MsgIcon::Question, MsgButtons::YesNo, MsgAnswer::Yes);

    files.mnuFileDelete_Click();

    EXPECT_FALSE(env.exists(path));
    EXPECT_EQ(doc->text(), QStringLiteral("kept\r\n"));
    EXPECT_EQ(doc->Filename(), path);
    EXPECT_EQ(doc->dialogInitialDir(), QString()); // the document's own dialog is not disturbed
}

TEST_F(FileCommandsTest, DeleteThatFailsSaysSo)
{
    const QString path = QStringLiteral("C:\\Locked\\old.kv");
    env.writeFile(path, "old\r\n");
    // Makes the folder unwritable so the delete fails; the test is skipped where that cannot be
    // done.
    ReadOnlyFolder locked(env.host(QStringLiteral("C:\\Locked")));
    if (!locked.ok())
        GTEST_SKIP() << "cannot make a folder unwritable here";
    // Three dialogs in order: the picker, the confirmation, then a critical box naming the routine
    // and error 75.
    dialogs()
        .expectFileDialog(deleteDialog(QString()), path)
        .expectMessage(QStringLiteral("Confirm Delete?"), QStringLiteral("Delete 'C:\\Locked\\old.kv' File."),
                       MsgIcon::Question, MsgButtons::YesNo, MsgAnswer::Yes)
        .expectMessage(QStringLiteral("In 'mnuFileDelete_Click' routine ..."),
                       QStringLiteral("Unexpected error # 75 occured: Path/File access error"), MsgIcon::Critical,
                       MsgButtons::OK, MsgAnswer::OK);

    files.mnuFileDelete_Click();

    // The failed delete must leave the file and its contents untouched.
    EXPECT_EQ(env.readFile(path), QByteArray("old\r\n"));
}

} // namespace
} // namespace kv::test
