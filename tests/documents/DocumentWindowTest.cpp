/*
 * Drives frmDocument windows through FileCommands and directly. The checks cover byte-exact load
 * and save, failed loads, the dirty flag, character-based selection and Save As with names it
 * refuses. They also cover AskFilename's remembered folders and registry values, and the
 * Yes/No/Cancel prompt on close. Each test queues the dialogs it expects, with their answers, on
 * the scripted dialogs. A request that differs from the queued one, or an expectation left unused,
 * is what allUsed and the matchers catch.
 */
#include <QPointer>
#include <QTest>
#include <Qsci/qsciscintilla.h>

#include "DocumentFixture.h"
#include "platform/Cp1252.h"

namespace kv::test {
namespace {

using DocumentWindow = DocumentFixture;

// The caption (untitled) shows on both the document and its MDI sub window. ChildFormType reports
// 1 once a document is active.
TEST_F(DocumentWindow, NewWindowIsUntitledCleanAndEmpty)
{
    frmDocument* doc = newDocument();
    EXPECT_EQ(doc->windowTitle(), QStringLiteral("(untitled)"));
    EXPECT_EQ(area.currentSubWindow()->windowTitle(), QStringLiteral("(untitled)"));
    EXPECT_TRUE(doc->IsEmpty());
    EXPECT_FALSE(doc->CanPrint());
    EXPECT_FALSE(doc->CanSave());
    EXPECT_FALSE(doc->CanCopy());
    EXPECT_FALSE(doc->CanCut());
    EXPECT_EQ(doc->Filename(), QString());
    EXPECT_EQ(doc->FilePath(), QString());
    EXPECT_EQ(files.ChildFormType(), 1);
}

struct LoadCase
{
    const char* name;
    QByteArray file;
    QString text;       // what the window holds after the load
    QByteArray saved;   // what an unchanged save writes
};

class LoadAndSave : public DocumentFixture, public ::testing::WithParamInterface<LoadCase> {};

// An unchanged save writes the loaded text plus one more CR LF: "a\r\nb" loads as "a\r\nb\r\n" and
// saves as "a\r\nb\r\n\r\n". After a load the caption is the full path; after SaveFile it is the
// bare name.
TEST_P(LoadAndSave, KeepsBytesAndAddsOneLineEndOnSave)
{
    const LoadCase& c = GetParam();
    const QString path = QStringLiteral("C:\\Work\\case.kv");
    frmDocument* doc = documentWith(path, c.file);

    EXPECT_EQ(doc->text(), c.text);
    EXPECT_EQ(doc->IsEmpty(), c.text.isEmpty());
    EXPECT_FALSE(doc->IsDirty());
    EXPECT_EQ(doc->Filename(), path);
    EXPECT_EQ(doc->windowTitle(), path);
    EXPECT_EQ(doc->SelStart(), 0);
    EXPECT_EQ(doc->SelLength(), 0);

    doc->SaveFile(path);
    EXPECT_EQ(env.readFile(path), c.saved);
    EXPECT_EQ(doc->windowTitle(), QStringLiteral("case.kv"));
    EXPECT_FALSE(doc->IsDirty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, LoadAndSave,
    ::testing::Values(
        LoadCase{"EmptyFile", "", "", "\r\n"},
        LoadCase{"NoFinalLineEnd", "a\r\nb", "a\r\nb\r\n", "a\r\nb\r\n\r\n"},
        LoadCase{"LfOnlyStaysOneLine", "a\nb\n", "a\nb\n\r\n", "a\nb\n\r\n\r\n"},
        LoadCase{"LoneCrEndsALine", "a\rb\r", "a\r\nb\r\n", "a\r\nb\r\n\r\n"},
        LoadCase{"BlankLines", "\r\n\r\n", "\r\n\r\n", "\r\n\r\n\r\n"},
        LoadCase{"Windows1252", "caf\xe9 \x80\r\n", QStringLiteral("caf\u00e9 \u20ac\r\n"),
                 "caf\xe9 \x80\r\n\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DocumentWindow, EveryByteValueSurvivesLoadAndSave)
{
    QByteArray bytes;
    for (int b = 0; b < 256; ++b) {
        if (b != '\r')
            bytes.append(char(b));
    }
    bytes.append("\r\n");
    const QString path = QStringLiteral("C:\\Work\\bytes.kv");
    frmDocument* doc = documentWith(path, bytes);

    // Every byte becomes exactly one character, so CR LF at the end gives 255 + 2.
    EXPECT_EQ(doc->text().size(), 257); // 255 bytes, then CR LF
    EXPECT_EQ(doc->text().at(0), QChar(0));
    EXPECT_EQ(doc->text().at(0x81 - 1), QChar(0x81)); // one place earlier: the CR is left out
    // Encoding the loaded text gives back the file bytes exactly, NUL and undefined code-page
    // bytes included.
    EXPECT_EQ(cp1252::encode(doc->text()), bytes);

    doc->SaveFile(path);
    EXPECT_EQ(env.readFile(path), bytes + "\r\n");
}

struct FailedLoadCase
{
    const char* name;
    QString path;
    int error;
};

class FailedLoad : public DocumentFixture, public ::testing::WithParamInterface<FailedLoadCase> {};

TEST_P(FailedLoad, LeavesTextCaptionAndFlagAsTheyWere)
{
    // The folder named folder.kv exists for the AFolder case; the other cases do not touch it.
    env.makeDir(QStringLiteral("C:\\Work\\folder.kv"));
    frmDocument* doc = documentWith(QStringLiteral("C:\\Work\\mine.kv"), "mine\r\n");
    // setText marks the document dirty, so the checks below can see whether a failed load reset
    // the flag.
    doc->setText(QStringLiteral("edited\r\n"));
    ASSERT_TRUE(doc->IsDirty());

    // A failed load raises RuntimeError, and the text, caption and dirty flag must stay as they
    // were before it.
    try {
        doc->LoadFile(GetParam().path);
        ADD_FAILURE() << "no error raised";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), GetParam().error);
    }
    EXPECT_EQ(doc->text(), QStringLiteral("edited\r\n"));
    EXPECT_EQ(doc->windowTitle(), QStringLiteral("C:\\Work\\mine.kv"));
    EXPECT_TRUE(doc->IsDirty());
}

// Each kind of failure carries its own error number: a missing file 53, a missing folder 76, a
// folder in place of a file 75 and an unknown drive 68.
INSTANTIATE_TEST_SUITE_P(
    Errors, FailedLoad,
    ::testing::Values(FailedLoadCase{"MissingFile", QStringLiteral("C:\\Work\\gone.kv"), 53},
                      FailedLoadCase{"MissingFolder", QStringLiteral("C:\\Nowhere\\gone.kv"), 76},
                      FailedLoadCase{"AFolder", QStringLiteral("C:\\Work\\folder.kv"), 75},
                      FailedLoadCase{"NoSuchDrive", QStringLiteral("Q:\\x.kv"), 68}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DocumentWindow, EmptyPathLoadsNothing)
{
    frmDocument* doc = documentWith(QStringLiteral("C:\\Work\\mine.kv"), "mine\r\n");
    // An empty path returns quietly without raising, and the document keeps its text and file
    // name.
    doc->LoadFile(QString());
    EXPECT_EQ(doc->text(), QStringLiteral("mine\r\n"));
    EXPECT_EQ(doc->Filename(), QStringLiteral("C:\\Work\\mine.kv"));
}

TEST_F(DocumentWindow, ChangesMarkTheDocumentDirty)
{
    frmDocument* doc = documentWith(QStringLiteral("C:\\Work\\mine.kv"), "mine\r\n");
    ASSERT_FALSE(doc->CanSave());

    // The editor needs focus for the key clicks to reach it. After a load the caret is at 0, so x
    // goes in front: "xmine\r\n".
    doc->rtfText()->setFocus();
    QTest::keyClicks(doc->rtfText(), QStringLiteral("x"));
    EXPECT_TRUE(doc->CanSave());
    EXPECT_EQ(doc->text(), QStringLiteral("xmine\r\n"));

    // Text set by code marks the document dirty too, not only typing.
    doc->setIsDirty(false);
    doc->setText(QStringLiteral("set by code"));
    EXPECT_TRUE(doc->IsDirty());
}

TEST_F(DocumentWindow, SelectionCountsCharactersNotBytes)
{
    frmDocument* doc = newDocument();
    // é and € take 2 and 3 bytes in UTF-8, yet start 2 with length 2 selects "ab": positions count
    // characters.
    doc->setText(QStringLiteral("\u00e9\u20acab\r\n"));
    doc->setSelection(2, 2);
    EXPECT_EQ(doc->SelStart(), 2);
    EXPECT_EQ(doc->SelLength(), 2);
    EXPECT_EQ(doc->SelText(), QStringLiteral("ab"));
    EXPECT_TRUE(doc->CanCopy());
    EXPECT_TRUE(doc->CanCut());

    // Cut leaves nothing selected, so CanCopy turns false, and the clipboard then holds "ab".
    // Pasting at 0 puts "ab" in front.
    doc->Cut();
    EXPECT_EQ(doc->text(), QStringLiteral("\u00e9\u20ac\r\n"));
    EXPECT_FALSE(doc->CanCopy());
    EXPECT_TRUE(doc->CanPaste());
    doc->setSelection(0, 0);
    doc->Paste();
    EXPECT_EQ(doc->text(), QStringLiteral("ab\u00e9\u20ac\r\n"));
}

TEST_F(DocumentWindow, WriteAnsFileWritesTheChosenFolderAndShowsTheBareName)
{
    env.makeDir(QStringLiteral("C:\\Work"));
    frmDocument* doc = newDocument();
    doc->setText(QStringLiteral("x = 1"));
    // writeAnsFile takes its target from the app state (CodeFileDir joined with CodeFileName), not
    // from the document's own path.
    ctx().state.CodeFileName = QStringLiteral("model.kv");
    ctx().state.CodeFileDir = QStringLiteral("C:\\Work");

    doc->writeAnsFile();
    // The text has no final line end, so one CR LF is added: "x = 1" is written as "x = 1\r\n".
    EXPECT_EQ(env.readFile(QStringLiteral("C:\\Work\\model.kv")), QByteArray("x = 1\r\n"));
    // Filename and the caption take the bare name, while FilePath keeps the full path.
    EXPECT_EQ(doc->Filename(), QStringLiteral("model.kv"));
    EXPECT_EQ(doc->windowTitle(), QStringLiteral("model.kv"));
    EXPECT_EQ(doc->FilePath(), QStringLiteral("C:\\Work\\model.kv"));
    EXPECT_FALSE(doc->IsDirty());
}

struct UnusableNameCase
{
    const char* name;
    QString path;
};

class SaveFileUnusableName : public DocumentFixture, public ::testing::WithParamInterface<UnusableNameCase> {};

// For each name listed below, SaveFile falls back to the Save As dialog. Cancelling it writes
// nothing, leaves the document dirty and sets neither CodeFileName nor AskedPath.
TEST_P(SaveFileUnusableName, RunsSaveAsAndWritesNothingWhenCancelled)
{
    env.makeDir(QStringLiteral("C:\\Work"));
    frmDocument* doc = newDocument();
    doc->setText(QStringLiteral("text"));
    // A new document has no remembered folder, so the expected dialog starts with an empty initial
    // folder.
    dialogs().expectFileDialog(codeDialog(FileDialogKind::Save, QString()), std::nullopt);

    doc->SaveFile(GetParam().path);

    EXPECT_TRUE(dialogs().allUsed());
    EXPECT_TRUE(doc->IsDirty());
    EXPECT_EQ(ctx().state.CodeFileName, QString());
    EXPECT_EQ(ctx().state.AskedPath, QString());
    EXPECT_TRUE(QDir(env.host(QStringLiteral("C:\\Work"))).isEmpty());
    // No file C:\ok may appear either, whichever case ran.
    EXPECT_FALSE(env.exists(QStringLiteral("C:\\ok")));
}

INSTANTIATE_TEST_SUITE_P(
    Names, SaveFileUnusableName,
    ::testing::Values(UnusableNameCase{"Ok", QStringLiteral("C:\\Work\\ok")},
                      UnusableNameCase{"BareOk", QStringLiteral("ok")},
                      UnusableNameCase{"Empty", QString()},
                      UnusableNameCase{"TrailingBackslash", QStringLiteral("C:\\Work\\")},
                      UnusableNameCase{"Pattern", QStringLiteral("C:\\Work\\*.kv")}),
    [](const auto& info) { return std::string(info.param.name); });

// Answering a pattern makes Save As ask again, starting in the pattern's folder, C:\Work. Only the
// second answer is written and kept in AskedPath, and no file named *.kv is created.
TEST_F(DocumentWindow, SaveAsPatternAsksAgainThenWrites)
{
    env.makeDir(QStringLiteral("C:\\Work"));
    frmDocument* doc = newDocument();
    doc->setText(QStringLiteral("text"));
    dialogs()
        .expectFileDialog(codeDialog(FileDialogKind::Save, QString()), QStringLiteral("C:\\Work\\*.kv"))
        .expectFileDialog(codeDialog(FileDialogKind::Save, QStringLiteral("C:\\Work")),
                          QStringLiteral("C:\\Work\\model.kv"));

    // "text" has no final line end, so the saved file is "text\r\n".
    files.mnuFileSaveAs_Click();

    EXPECT_EQ(env.readFile(QStringLiteral("C:\\Work\\model.kv")), QByteArray("text\r\n"));
    EXPECT_FALSE(env.exists(QStringLiteral("C:\\Work\\*.kv")));
    EXPECT_EQ(doc->windowTitle(), QStringLiteral("model.kv"));
    EXPECT_EQ(ctx().state.AskedPath, QStringLiteral("C:\\Work\\model.kv"));
}

// The answer is split into name and folder for both the Code and the Last state fields. The
// window's own dialog folder moves to the folder of the answer, and both parts are stored under
// ProgramKey as FileIn and FileInPath.
TEST_F(DocumentWindow, AskFilenameRemembersTheChosenFile)
{
    frmDocument* doc = newDocument();
    doc->setDialogInitialDir(QStringLiteral("C:\\Start"));
    dialogs().expectFileDialog(codeDialog(FileDialogKind::Open, QStringLiteral("C:\\Start")),
                               QStringLiteral("C:\\Work\\model.kv"));

    EXPECT_EQ(doc->AskFilename(DialogMode::Open), QStringLiteral("C:\\Work\\model.kv"));

    const AppState& s = ctx().state;
    EXPECT_EQ(s.CodeFileName, QStringLiteral("model.kv"));
    EXPECT_EQ(s.CodeFileDir, QStringLiteral("C:\\Work"));
    EXPECT_EQ(s.LastFileName, QStringLiteral("model.kv"));
    EXPECT_EQ(s.LastFileDir, QStringLiteral("C:\\Work"));
    EXPECT_EQ(doc->dialogInitialDir(), QStringLiteral("C:\\Work"));
    const auto key = mdlRegistryAPI::ProgramKey;
    EXPECT_EQ(env.registry->value(RootKey::CurrentUser, key, QStringLiteral("FileIn")),
              RegistryValue::fromText(QStringLiteral("model.kv")));
    EXPECT_EQ(env.registry->value(RootKey::CurrentUser, key, QStringLiteral("FileInPath")),
              RegistryValue::fromText(QStringLiteral("C:\\Work")));

    // Each window keeps its own dialog folder.
    frmDocument* other = newDocument();
    // The folder is kept per window, so a new window starts with none.
    EXPECT_EQ(other->dialogInitialDir(), QString());
}

// Cancelling clears CodeFileName even though it held a name before, and writes nothing to the
// registry.
TEST_F(DocumentWindow, AskFilenameCancelledClearsTheCodeFileName)
{
    frmDocument* doc = newDocument();
    ctx().state.CodeFileName = QStringLiteral("before.kv");
    dialogs().expectFileDialog(codeDialog(FileDialogKind::Save, QString()), std::nullopt);

    EXPECT_EQ(doc->AskFilename(DialogMode::Save), QString());
    EXPECT_EQ(ctx().state.CodeFileName, QString());
    EXPECT_FALSE(env.registry->keyExists(RootKey::CurrentUser, mdlRegistryAPI::ProgramKey));
}

// An answer on drive A: is returned but not remembered. CodeFileName stays before.kv, the window's
// dialog folder stays A:, and no registry key is made.
TEST_F(DocumentWindow, AskFilenameFromTheFloppyRemembersNothing)
{
    frmDocument* doc = newDocument();
    doc->setDialogInitialDir(QStringLiteral("A:"));
    ctx().state.CodeFileName = QStringLiteral("before.kv");
    dialogs().expectFileDialog(codeDialog(FileDialogKind::Open, QStringLiteral("A:")),
                               QStringLiteral("A:\\model.kv"));

    EXPECT_EQ(doc->AskFilename(DialogMode::Open), QStringLiteral("A:\\model.kv"));
    EXPECT_EQ(ctx().state.CodeFileName, QStringLiteral("before.kv"));
    EXPECT_EQ(doc->dialogInitialDir(), QStringLiteral("A:"));
    EXPECT_FALSE(env.registry->keyExists(RootKey::CurrentUser, mdlRegistryAPI::ProgramKey));
}

// A save goes back to the document's own file, whatever folder a dialog visited since.
TEST_F(DocumentWindow, SaveWritesTheDocumentsOwnFileAfterADialogVisitedAnotherFolder)
{
    env.makeDir(QStringLiteral("C:\\Other"));
    frmDocument* doc = documentWith(QStringLiteral("C:\\Work\\model.kv"), "one\r\n");
    doc->setText(QStringLiteral("two\r\n"));
    // The first save writes "two" and turns Filename into the bare name model.kv, so that name
    // alone no longer says which folder.
    files.mnuFileSave_Click();
    ASSERT_EQ(doc->Filename(), QStringLiteral("model.kv"));

    // Another window's Open dialog browses to C:\Other and is cancelled there.
    dialogs().expectFileDialog(codeDialog(FileDialogKind::Open, QString()), std::nullopt,
                               [&] { env.fs->changeDirectory(QStringLiteral("C:\\Other")); });
    // The scripted callback runs while the dialog is up, moving the file system's current
    // directory to C:\Other before the dialog is cancelled.
    files.mnuFileOpen_Click();
    ASSERT_EQ(env.fs->currentDirectory(), QStringLiteral("C:\\Other"));
    ASSERT_EQ(files.activeDocument(), doc);
    doc->setText(QStringLiteral("three\r\n"));
    // The save must still resolve to C:\Work, using the document's FilePath and not the bare name
    // against the current directory.
    files.mnuFileSave_Click();

    EXPECT_EQ(env.readFile(QStringLiteral("C:\\Work\\model.kv")), QByteArray("three\r\n\r\n"));
    EXPECT_TRUE(QDir(env.host(QStringLiteral("C:\\Other"))).isEmpty());
    EXPECT_EQ(doc->FilePath(), QStringLiteral("C:\\Work\\model.kv"));
    EXPECT_EQ(ctx().state.CodeFileDir, QStringLiteral("C:\\Work"));
    EXPECT_FALSE(doc->IsDirty());
}

TEST_F(DocumentWindow, FailedSaveKeepsTheOldFileWholeAndTheDocumentDirty)
{
    const QString path = QStringLiteral("C:\\Locked\\model.kv");
    frmDocument* doc = documentWith(path, "old contents\r\n");
    doc->setText(QStringLiteral("new contents\r\n"));
    // ReadOnlyFolder makes C:\Locked unwritable while it lives. Where that cannot be done, the
    // test is skipped rather than failed.
    ReadOnlyFolder locked(env.host(QStringLiteral("C:\\Locked")));
    if (!locked.ok())
        GTEST_SKIP() << "cannot make a folder unwritable here";
    // The failed write shows this message box, with error 75 in its text, and answers it OK.
    dialogs().expectMessage(QStringLiteral("In 'writeAnsFile' routine ..."),
                            QStringLiteral("Unexpected error # 75 occured: Path/File access error"),
                            MsgIcon::Critical, MsgButtons::OK, MsgAnswer::OK);

    files.mnuFileSave_Click();

    EXPECT_EQ(env.readFile(path), QByteArray("old contents\r\n"));
    EXPECT_TRUE(doc->IsDirty());
    EXPECT_EQ(doc->Filename(), path);
    // Only model.kv is left in the folder, with its old bytes; no other file is left behind by the
    // failed write.
    EXPECT_EQ(QDir(env.host(QStringLiteral("C:\\Locked"))).entryList(QDir::Files),
              QStringList{QStringLiteral("model.kv")});
}

struct SaveAsCase
{
    const char* name;
    QString picked;      // the path answered in the save dialog
    bool writes;         // false: the folder does not exist, the write fails
    QString fileName;    // the current and remembered file afterwards
    QString dir;
};

class SaveAsRemembers : public DocumentFixture, public ::testing::WithParamInterface<SaveAsCase> {};

// Only a file that was written becomes the current and the remembered one.
TEST_P(SaveAsRemembers, OnlyAWrittenFile)
{
    const SaveAsCase& c = GetParam();
    frmDocument* doc = documentWith(QStringLiteral("C:\\Work\\a.kv"), "a\r\n");
    doc->setText(QStringLiteral("changed\r\n"));
    env.makeDir(QStringLiteral("C:\\Other"));
    AppState& s = ctx().state;
    s.CodeFileName = QStringLiteral("a.kv");
    s.CodeFileDir = QStringLiteral("C:\\Work");
    s.LastFileName = QStringLiteral("a.kv");
    s.LastFileDir = QStringLiteral("C:\\Work");
    // The registry is seeded with a.kv in C:\Work, so a failed save can be seen to leave it
    // unchanged.
    mdlRegistryAPI::StoreCurrentFile(ctx(), QStringLiteral("a.kv"), QStringLiteral("C:\\Work"));
    // Only the request's kind is checked; the answer is the case's picked path.
    dialogs().expectFileDialogMatching([](const FileDialogRequest& r) { EXPECT_EQ(r.kind, FileDialogKind::Save); },
                                       c.picked);
    // The picked folder is missing, so the write fails with error 76 and this message.
    if (!c.writes)
        dialogs().expectMessage(QStringLiteral("In 'writeAnsFile' routine ..."),
                                QStringLiteral("Unexpected error # 76 occured: Path not found"), MsgIcon::Critical,
                                MsgButtons::OK, MsgAnswer::OK);

    files.mnuFileSaveAs_Click();

    EXPECT_TRUE(dialogs().allUsed());
    const QString& name = c.fileName;
    const QString& dir = c.dir;
    EXPECT_EQ(s.CodeFileName, name);
    EXPECT_EQ(s.CodeFileDir, dir);
    EXPECT_EQ(s.LastFileName, name);
    EXPECT_EQ(s.LastFileDir, dir);
    const auto key = mdlRegistryAPI::ProgramKey;
    EXPECT_EQ(env.registry->value(RootKey::CurrentUser, key, QStringLiteral("FileIn")), RegistryValue::fromText(name));
    EXPECT_EQ(env.registry->value(RootKey::CurrentUser, key, QStringLiteral("FileInPath")),
              RegistryValue::fromText(dir));
    // The document stays dirty and keeps C:\Work\a.kv unless the write succeeded. Either way the
    // original a.kv keeps its bytes.
    EXPECT_EQ(doc->IsDirty(), !c.writes);
    EXPECT_EQ(doc->FilePath(), c.writes ? c.picked : QStringLiteral("C:\\Work\\a.kv"));
    EXPECT_EQ(env.readFile(QStringLiteral("C:\\Work\\a.kv")), QByteArray("a\r\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Targets, SaveAsRemembers,
    ::testing::Values(SaveAsCase{"Written", QStringLiteral("C:\\Other\\b.kv"), true, QStringLiteral("b.kv"),
                                 QStringLiteral("C:\\Other")},
                      SaveAsCase{"MissingFolder", QStringLiteral("C:\\Missing\\foo.kv"), false, QStringLiteral("a.kv"),
                                 QStringLiteral("C:\\Work")}),
    [](const auto& info) { return std::string(info.param.name); });

struct PromptCase
{
    const char* name;
    MsgAnswer answer;
    bool closes;
    QString caption;     // after the prompt
    QByteArray onDisk;   // the file afterwards
};

class ClosingPrompt : public DocumentFixture, public ::testing::WithParamInterface<PromptCase> {};

// The prompt's title is the document's caption, here the full path. Yes saves, adding a CR LF, and
// closes with the bare name as caption. No closes without saving and sets the caption to
// "removed". Cancel keeps the window open and dirty. CodeFileName ends up empty for every answer.
TEST_P(ClosingPrompt, AnswersDecideTheClose)
{
    const PromptCase& c = GetParam();
    const QString path = QStringLiteral("C:\\Work\\model.kv");
    QPointer<frmDocument> doc = documentWith(path, "old\r\n");
    doc->setText(QStringLiteral("new\r\n"));
    dialogs().expectMessage(path, ClosingText, MsgIcon::Information, MsgButtons::YesNoCancel, c.answer);

    files.mnuFileClose_Click();

    EXPECT_EQ(windowCount(), c.closes ? 0 : 1);
    ASSERT_TRUE(doc); // deleted later, after the event loop runs
    // The document still exists here, so the caption it was left with can be read.
    EXPECT_EQ(doc->windowTitle(), c.caption);
    EXPECT_EQ(doc->IsDirty(), !c.closes);
    EXPECT_EQ(env.readFile(path), c.onDisk);
    EXPECT_EQ(ctx().state.CodeFileName, QString());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ClosingPrompt,
    ::testing::Values(PromptCase{"Yes", MsgAnswer::Yes, true, QStringLiteral("model.kv"), "new\r\n\r\n"},
                      PromptCase{"No", MsgAnswer::No, true, QStringLiteral("removed"), "old\r\n"},
                      PromptCase{"Cancel", MsgAnswer::Cancel, false, QStringLiteral("C:\\Work\\model.kv"),
                                 "old\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Yes on a document without a file asks for a name with a Save dialog. The window closes only
// after "text" is written with its added CR LF.
TEST_F(DocumentWindow, ClosingPromptYesOnAnUntitledDocumentAsksForAName)
{
    env.makeDir(QStringLiteral("C:\\Work"));
    frmDocument* doc = newDocument();
    doc->setText(QStringLiteral("text"));
    dialogs()
        .expectMessage(QStringLiteral("(untitled)"), ClosingText, MsgIcon::Information, MsgButtons::YesNoCancel,
                       MsgAnswer::Yes)
        .expectFileDialog(codeDialog(FileDialogKind::Save, QString()), QStringLiteral("C:\\Work\\new.kv"));

    files.mnuFileClose_Click();

    EXPECT_EQ(windowCount(), 0);
    EXPECT_EQ(env.readFile(QStringLiteral("C:\\Work\\new.kv")), QByteArray("text\r\n"));
}

// closeDocument returns false when Yes does not lead to a saved file. That happens either when the
// Save dialog is cancelled or when the write fails with error 75. Both documents stay open and
// dirty.
TEST_F(DocumentWindow, ClosingPromptYesThatDoesNotSaveKeepsTheWindow)
{
    frmDocument* untitled = newDocument();
    untitled->setText(QStringLiteral("text"));
    dialogs()
        .expectMessage(QStringLiteral("(untitled)"), ClosingText, MsgIcon::Information, MsgButtons::YesNoCancel,
                       MsgAnswer::Yes)
        .expectFileDialog(codeDialog(FileDialogKind::Save, QString()), std::nullopt);
    EXPECT_FALSE(FileCommands::closeDocument(*untitled));
    EXPECT_TRUE(untitled->IsDirty());

    const QString path = QStringLiteral("C:\\Locked\\model.kv");
    frmDocument* locked = documentWith(path, "old\r\n");
    locked->setText(QStringLiteral("new\r\n"));
    ReadOnlyFolder guard(env.host(QStringLiteral("C:\\Locked")));
    if (!guard.ok())
        GTEST_SKIP() << "cannot make a folder unwritable here";
    dialogs()
        .expectMessage(path, ClosingText, MsgIcon::Information, MsgButtons::YesNoCancel, MsgAnswer::Yes)
        .expectMessage(QStringLiteral("In 'writeAnsFile' routine ..."),
                       QStringLiteral("Unexpected error # 75 occured: Path/File access error"), MsgIcon::Critical,
                       MsgButtons::OK, MsgAnswer::OK);
    EXPECT_FALSE(FileCommands::closeDocument(*locked));

    EXPECT_EQ(windowCount(), 2);
    EXPECT_TRUE(locked->IsDirty());
    EXPECT_EQ(locked->text(), QStringLiteral("new\r\n"));
    EXPECT_EQ(env.readFile(path), QByteArray("old\r\n"));
}

// A No given before another window cancels leaves the first window open, "removed" and clean.
TEST_F(DocumentWindow, CancelInOneWindowKeepsEveryWindowOpen)
{
    frmDocument* first = documentWith(QStringLiteral("C:\\Work\\a.kv"), "a\r\n");
    frmDocument* second = documentWith(QStringLiteral("C:\\Work\\b.kv"), "b\r\n");
    first->setText(QStringLiteral("a2"));
    second->setText(QStringLiteral("b2"));
    dialogs()
        .expectMessage(QStringLiteral("C:\\Work\\a.kv"), ClosingText, MsgIcon::Information,
                       MsgButtons::YesNoCancel, MsgAnswer::No)
        .expectMessage(QStringLiteral("C:\\Work\\b.kv"), ClosingText, MsgIcon::Information,
                       MsgButtons::YesNoCancel, MsgAnswer::Cancel);

    EXPECT_FALSE(files.closeAllDocuments());

    EXPECT_EQ(windowCount(), 2);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("removed"));
    EXPECT_FALSE(first->IsDirty());
    EXPECT_TRUE(second->IsDirty());
    EXPECT_EQ(first->text(), QStringLiteral("a2"));
}

} // namespace
} // namespace kv::test
