/*
 * Runs mnuKV_Submit_Click with a real frmDocument as the main window's active document, and checks
 * the save check that comes before the run. The tests look at which questions and save dialogs
 * come up, what is written to disk, and whether a launcher is recorded. The fake main window's
 * Save As asks the document for a name and saves it, so the dialog answers queued on the harness
 * decide the outcome. Cases cover a new unsaved document, a clean .kv file, a file of another
 * type, a modified .kv file, no active document, and a document saved outside the current folder.
 */
#include "RunsTestSupport.h"

#include "runs/SaveCheck.h"
#include "runs/SubmitCommand.h"

namespace kv::test {
namespace {

const QString LinuxLauncher = ProgramDir + QStringLiteral("\\run-KV-Linux.pif ");

// Submit with a real document window in the main window; the save check runs inside it.
class SaveCheck : public ::testing::Test
{
protected:
    SaveCheck() { h.main.document = &doc; }

    // Queues the OK/Cancel save question. Its text quotes the name as the document holds it: the
    // bare Untitled1 for a new document, the full path for a loaded one.
    void expectQuestion(const QString& title, const QString& name, MsgAnswer answer)
    {
        h.env.dialogs.expectMessage(title, QStringLiteral("Okay to save '") + name + QStringLiteral("' now?"),
                                    MsgIcon::Question, MsgButtons::OKCancel, answer);
    }

    // A new document as File New leaves it: a name but no file, some typed text.
    void makeNewDocument()
    {
        // The user folder becomes current, so a test can check that no Untitled1 file appears
        // there.
        h.ctx.fs.changeDirectory(UserDir);
        doc.setFilename(QStringLiteral("Untitled1"));
        doc.setText(QStringLiteral("Find y"));
        doc.setIsDirty(true);
    }

    void loadDocument(const QString& path, const QByteArray& bytes)
    {
        h.env.writeFile(path, bytes);
        doc.LoadFile(path);
        // A freshly loaded file must be clean, or the modified-file question would come up in
        // tests that do not queue it.
        ASSERT_FALSE(doc.IsDirty());
    }

    RunsHarness h;
    // Declared after h, so the document is built with the harness context already in place.
    frmDocument doc{h.ctx};
};

TEST_F(SaveCheck, NewDocumentCancelledLeavesEverythingAsItWas)
{
    makeNewDocument();
    expectQuestion(QStringLiteral("Code -not- saved!"), QStringLiteral("Untitled1"), MsgAnswer::Cancel);

    mnuKV_Submit_Click(h.ctx);

    EXPECT_TRUE(doc.IsDirty());
    EXPECT_EQ(doc.Filename(), QStringLiteral("Untitled1"));
    EXPECT_EQ(doc.text(), QStringLiteral("Find y"));
    EXPECT_FALSE(h.env.exists(UserDir + "\\Untitled1"));
    EXPECT_TRUE(h.env.processes->started.isEmpty());
    EXPECT_TRUE(h.env.processes->builtins.isEmpty());
}

TEST_F(SaveCheck, NewDocumentSavedAsKvRuns)
{
    makeNewDocument();
    expectQuestion(QStringLiteral("Code -not- saved!"), QStringLiteral("Untitled1"), MsgAnswer::OK);
    h.expectSaveDialog(UserDir + QStringLiteral("\\Fresh.kv"));

    mnuKV_Submit_Click(h.ctx);

    // The save adds a CRLF to the typed text, and the run uses the new name's lower-case base,
    // fresh.
    EXPECT_EQ(h.env.readFile(UserDir + "\\Fresh.kv"), QByteArray("Find y\r\n"));
    EXPECT_FALSE(doc.IsDirty());
    EXPECT_EQ(h.startedCommandLines(), QStringList{LinuxLauncher + "fresh c:\\bk-tools\\kv-win\\user c: c:\\bk-tools "});
}

TEST_F(SaveCheck, SavedCleanKvRunsWithoutAQuestion)
{
    loadDocument(UserDir + "\\Test1.kv", "Find x\r\n");
    // Submitting clears a DemoFlag left set, so the run uses the document's own folder rather than
    // the demo one.
    h.state.DemoFlag = QStringLiteral("demo");

    mnuKV_Submit_Click(h.ctx);

    EXPECT_EQ(h.env.dialogs.requestCount(), 0);
    EXPECT_TRUE(h.state.DemoFlag.isEmpty());
    EXPECT_EQ(h.startedCommandLines(), QStringList{LinuxLauncher + "test1 c:\\bk-tools\\kv-win\\user c: c:\\bk-tools "});
}

struct TypeRow
{
    const char* name;
    MsgAnswer answer;
    std::optional<QString> dialogAnswer; // the Save As dialog's answer; unset: no dialog
    QByteArray kvFile;                   // model.kv afterwards; empty: none written
};

class SaveCheckType : public SaveCheck, public ::testing::WithParamInterface<TypeRow>
{
};

// Yes offers the ".kv" name in the file's own folder; the unchanged name is never re-saved.
TEST_P(SaveCheckType, OtherTypeAsksAboutKvAndNeverRuns)
{
    const TypeRow& row = GetParam();
    loadDocument(UserDir + "\\model.txt", "Find x\r\n");
    // The title carries the full path of the loaded file.
    h.env.dialogs.expectMessage(QStringLiteral("'C:\\BK-Tools\\KV-Win\\User\\model.txt' is non-existent!"),
                                QStringLiteral("Okay to save file with '.KV' fileType?"), MsgIcon::Exclamation,
                                MsgButtons::YesNo, row.answer);
    if (row.answer == MsgAnswer::Yes)
        h.env.dialogs.expectFileDialogMatching(
            [](const FileDialogRequest& r) {
                EXPECT_EQ(r.kind, FileDialogKind::Save);
                EXPECT_EQ(r.title, QStringLiteral("Save KV Code File"));
                EXPECT_EQ(r.fileName, QStringLiteral("model.kv"));
                EXPECT_EQ(r.initialDir, UserDir);
            },
            row.dialogAnswer);

    mnuKV_Submit_Click(h.ctx);

    EXPECT_TRUE(h.env.dialogs.allUsed());
    // The plain Save is never used; only the Save As dialog can write model.kv, and no run follows
    // in any row.
    EXPECT_EQ(h.main.fileSaves, 0);
    EXPECT_EQ(h.env.readFile(UserDir + "\\model.txt"), QByteArray("Find x\r\n"));
    EXPECT_EQ(h.env.exists(UserDir + "\\model.kv") ? h.env.readFile(UserDir + "\\model.kv") : QByteArray(),
              row.kvFile);
    EXPECT_TRUE(h.env.processes->started.isEmpty());
    EXPECT_TRUE(h.env.processes->builtins.isEmpty());
}

// Saving appends a CRLF to the document's text, which already ends in one after loading, so
// model.kv holds two. The unchanged model.txt is never rewritten.
INSTANTIATE_TEST_SUITE_P(
    Answers, SaveCheckType,
    ::testing::Values(TypeRow{"YesSavesUnderTheKvName", MsgAnswer::Yes, UserDir + "\\model.kv", "Find x\r\n\r\n"},
                      TypeRow{"YesThenCancelWritesNothing", MsgAnswer::Yes, std::nullopt, {}},
                      TypeRow{"NoDoesNothing", MsgAnswer::No, std::nullopt, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The type question names the file just saved, not the name the check started with.
TEST_F(SaveCheck, NewDocumentSavedAsTextNamesTheSavedFile)
{
    makeNewDocument();
    h.env.makeDir(QStringLiteral("C:\\Notes"));
    expectQuestion(QStringLiteral("Code -not- saved!"), QStringLiteral("Untitled1"), MsgAnswer::OK);
    h.expectSaveDialog(QStringLiteral("C:\\Notes\\notes.txt"));
    // The type question follows the save and names C:\Notes\notes.txt, the file chosen in the
    // dialog.
    h.env.dialogs.expectMessage(QStringLiteral("'C:\\Notes\\notes.txt' is non-existent!"),
                                QStringLiteral("Okay to save file with '.KV' fileType?"), MsgIcon::Exclamation,
                                MsgButtons::YesNo, MsgAnswer::No);

    mnuKV_Submit_Click(h.ctx);

    EXPECT_TRUE(h.env.dialogs.allUsed());
    EXPECT_EQ(h.env.readFile(QStringLiteral("C:\\Notes\\notes.txt")), QByteArray("Find y\r\n"));
    EXPECT_TRUE(h.env.processes->started.isEmpty());
}

struct DirtyRow
{
    const char* name;
    MsgAnswer answer;
    bool asks;                          // the save dialog comes up
    std::optional<QString> dialogAnswer; // nullopt: the save dialog is cancelled
    // Whether the edited text reaches disk and one launch is recorded.
    bool runs;
};

class SaveCheckDirty : public SaveCheck, public ::testing::WithParamInterface<DirtyRow>
{
};

TEST_P(SaveCheckDirty, AsksToSaveTheModifiedFile)
{
    const DirtyRow& row = GetParam();
    loadDocument(UserDir + "\\Test1.kv", "Find x\r\n");
    doc.setText(QStringLiteral("Find z"));
    ASSERT_TRUE(doc.IsDirty());
    // For a loaded file, the question quotes the full path.
    expectQuestion(QStringLiteral("File is modified from last save."), UserDir + "\\Test1.kv", row.answer);
    if (row.asks)
        h.expectSaveDialog(row.dialogAnswer);

    mnuKV_Submit_Click(h.ctx);

    // A cancelled question or dialog leaves the document dirty and the file on disk as it was
    // loaded.
    EXPECT_EQ(doc.IsDirty(), !row.runs);
    EXPECT_EQ(h.env.readFile(UserDir + "\\Test1.kv"), row.runs ? QByteArray("Find z\r\n") : QByteArray("Find x\r\n"));
    EXPECT_EQ(h.env.processes->started.size(), row.runs ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SaveCheckDirty,
    ::testing::Values(DirtyRow{"QuestionCancelled", MsgAnswer::Cancel, false, std::nullopt, false},
                      DirtyRow{"SaveDialogCancelled", MsgAnswer::OK, true, std::nullopt, false},
                      DirtyRow{"SavedThenRuns", MsgAnswer::OK, true, UserDir + "\\Test1.kv", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaveCheck, WithoutAnActiveDocumentNothingHappens)
{
    h.main.document = nullptr;
    h.state.CodeFileName = QStringLiteral("Test1.kv");
    h.state.CodeFileDir = UserDir;
    h.env.writeFile(UserDir + "\\Test1.kv", "Find x\r\n");

    // Called directly with no active document: nothing is asked and nothing starts, even though
    // the run state names a runnable Test1.kv.
    CheckSaveAndRun(h.ctx);

    EXPECT_EQ(h.env.dialogs.requestCount(), 0);
    EXPECT_TRUE(h.env.processes->started.isEmpty());
}

// After a save the window shows the bare name; the run must still use the file's own folder,
// not whatever folder happens to be current.
TEST_F(SaveCheck, SubmitUsesTheDocumentsOwnFolderAfterASave)
{
    loadDocument("C:\\Models\\Test1.kv", "Find x\r\n");
    h.env.writeFile(UserDir + "\\Test1.kv", "Find other\r\n");
    doc.setText(QStringLiteral("Find y"));
    doc.SaveFile(doc.Filename());
    h.ctx.fs.changeDirectory(UserDir);
    // The window now shows only the bare name, and the current folder holds a different Test1.kv,
    // so the folder must come from the document.
    ASSERT_EQ(doc.Filename(), QStringLiteral("Test1.kv"));

    mnuKV_Submit_Click(h.ctx);

    // The run uses c:\models, and the user folder's Test1.kv is left untouched.
    EXPECT_EQ(h.startedCommandLines(), QStringList{LinuxLauncher + "test1 c:\\models c: c:\\bk-tools "});
    EXPECT_EQ(h.env.readFile(UserDir + "\\Test1.kv"), QByteArray("Find other\r\n"));
}

} // namespace
} // namespace kv::test
