// Saves that would lose something ask first: characters the code page cannot hold, and a
// file another program changed since it was loaded.
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <Qsci/qsciscintilla.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <utime.h>

#include "DocumentFixture.h"
#include "platform/SafeFile.h"

using namespace kv;
using namespace kv::test;

namespace {

class SaveSafety : public DocumentFixture
{
protected:
    // Another program writes the file (a later time, so even a same-size change is seen).
    void changeBehindOurBack(const QString& dosPath, const QByteArray& bytes)
    {
        env.writeFile(dosPath, bytes);
        const QByteArray host = QFile::encodeName(env.host(dosPath));
        struct stat st {};
        ::stat(host.constData(), &st);
        struct utimbuf times{st.st_atime, st.st_mtime + 5};
        ::utime(host.constData(), &times);
    }
};

const QString kPath = QStringLiteral("C:\\Work\\model.kv");

// A question whose Yes loses data: No is the default, so Enter keeps the data.
MessageRequest lossyQuestion(const QString& title, const QString& text)
{
    return MessageRequest{title, text, MsgIcon::Exclamation, MsgButtons::YesNo, MsgDefault::Button2};
}

QString overwriteText(const QString& path)
{
    return QStringLiteral("The file '") + path
           + QStringLiteral("' has been changed by another program since it was loaded.\r\n"
                            "Do you want to overwrite it?");
}

QString codePageText(const QString& ch, int line)
{
    return QStringLiteral("The character '") + ch + QStringLiteral("' on line ") + QString::number(line)
           + QStringLiteral(" cannot be saved in the Windows-1252 code page of the file.\r\n"
                            "Save anyway, with each such character replaced by '?'?");
}

} // namespace

// Before characters outside Windows-1252 become '?', the user is asked, with the first such
// character and its line. Yes saves with replacements; No keeps the document unsaved.
TEST_F(SaveSafety, CharactersTheCodePageCannotHoldAreSavedOnlyWhenTheUserSaysSo)
{
    struct Row { const char* name; QString text; QString first; int line; MsgAnswer answer; QByteArray saved; } rows[] = {
        {"Greek omega, Yes", QStringLiteral("caf\u00e9\r\nx = \u03a9\r\n"), QStringLiteral("\u03a9"), 2, MsgAnswer::Yes,
         "caf\xe9\r\nx = ?\r\n\r\n"},
        {"CJK, No", QStringLiteral("a\r\nb\r\n\u6f22\u5b57\r\n"), QStringLiteral("\u6f22"), 3, MsgAnswer::No, "old\r\n"},
        {"emoji, Yes: one '?' per character", QStringLiteral("\U0001F600 and \u20ac\r\n"), QStringLiteral("\U0001F600"), 1,
         MsgAnswer::Yes, "? and \x80\r\n\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        frmDocument* doc = documentWith(kPath, "old\r\n");
        doc->setText(row.text);
        dialogs().expectMessage(lossyQuestion(kPath, codePageText(row.first, row.line)), row.answer);
        files.mnuFileSave_Click();
        EXPECT_EQ(env.readFile(kPath), row.saved);
        EXPECT_EQ(doc->IsDirty(), row.answer == MsgAnswer::No);
        if (row.answer == MsgAnswer::No)
            dialogs().expectMessage(kPath, ClosingText, MsgIcon::Information, MsgButtons::YesNoCancel, MsgAnswer::No);
        FileCommands::closeDocument(*doc);
    }
}

// A file changed on disk since it was loaded is not overwritten without a word.
TEST_F(SaveSafety, SavingOverAFileChangedOnDiskAsksFirst)
{
    for (const MsgAnswer answer : {MsgAnswer::No, MsgAnswer::Yes}) {
        SCOPED_TRACE(answer == MsgAnswer::Yes ? "Yes" : "No");
        frmDocument* doc = documentWith(kPath, "mine\r\n");
        doc->setText(QStringLiteral("edited\r\n"));
        changeBehindOurBack(kPath, "theirs\r\n");
        dialogs().expectMessage(lossyQuestion(kPath, overwriteText(kPath)), answer);
        files.mnuFileSave_Click();
        EXPECT_EQ(env.readFile(kPath), answer == MsgAnswer::Yes ? QByteArray("edited\r\n\r\n") : QByteArray("theirs\r\n"));
        EXPECT_EQ(doc->IsDirty(), answer == MsgAnswer::No);
        doc->setIsDirty(false);
        FileCommands::closeDocument(*doc);
    }

    // A change that keeps the size and has its time put back is seen by its contents.
    {
        frmDocument* doc = documentWith(kPath, "Ambrel = 1\r\n");
        doc->setText(QStringLiteral("edited\r\n"));
        const QByteArray host = QFile::encodeName(env.host(kPath));
        struct stat before {};
        ::stat(host.constData(), &before);
        env.writeFile(kPath, "AMBREL = 1\r\n");
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, host.constData(), times, 0), 0);
        dialogs().expectMessage(lossyQuestion(kPath, overwriteText(kPath)), MsgAnswer::No);
        files.mnuFileSave_Click();
        EXPECT_EQ(env.readFile(kPath), QByteArray("AMBREL = 1\r\n"));
        doc->setIsDirty(false);
        FileCommands::closeDocument(*doc);
    }

    // A file only touched, or saved by us, asks nothing.
    frmDocument* doc = documentWith(kPath, "mine\r\n");
    changeBehindOurBack(kPath, "mine\r\n");
    doc->setText(QStringLiteral("one\r\n"));
    files.mnuFileSave_Click();
    doc->setText(QStringLiteral("two\r\n"));
    files.mnuFileSave_Click();
    EXPECT_EQ(env.readFile(kPath), QByteArray("two\r\n\r\n"));
}

// When the window becomes active again and the file changed while the document is clean,
// the user is offered the new contents; a No is remembered for that change.
TEST_F(SaveSafety, AChangedFileIsOfferedAgainWhenTheWindowIsActivated)
{
    frmDocument* doc = documentWith(kPath, "mine\r\n");
    const QString offer = QStringLiteral("The file '") + kPath
                          + QStringLiteral("' has been changed by another program.\r\nDo you want to load it again?");

    doc->CheckFileOnDisk(); // unchanged: nothing asked
    changeBehindOurBack(kPath, "theirs\r\n");
    dialogs().expectMessage(kPath, offer, MsgIcon::Question, MsgButtons::YesNo, MsgAnswer::No);
    doc->CheckFileOnDisk();
    EXPECT_EQ(doc->text(), QStringLiteral("mine\r\n"));
    doc->CheckFileOnDisk(); // the same change is not offered twice

    changeBehindOurBack(kPath, "theirs again\r\n");
    dialogs().expectMessage(kPath, offer, MsgIcon::Question, MsgButtons::YesNo, MsgAnswer::Yes);
    doc->CheckFileOnDisk();
    EXPECT_EQ(doc->text(), QStringLiteral("theirs again\r\n"));
    EXPECT_FALSE(doc->IsDirty());

    // A modified document is never replaced behind the user's back.
    doc->setText(QStringLiteral("typing\r\n"));
    changeBehindOurBack(kPath, "third\r\n");
    doc->CheckFileOnDisk();
    EXPECT_EQ(doc->text(), QStringLiteral("typing\r\n"));
}

// Open refuses a FIFO, a device and a file above the size limit with the load error box,
// at once and without reading it; the program goes on with no empty window left.
TEST_F(SaveSafety, OpenRefusesWhatCannotBeReadWhole)
{
    env.makeDir(QStringLiteral("C:\\Work"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(env.host(QStringLiteral("C:\\Work\\pipe.kv"))).constData(), 0644), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), env.host(QStringLiteral("C:\\Work\\zero.kv"))));
    {
        QFile huge(env.host(QStringLiteral("C:\\Work\\huge.kv")));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        ASSERT_TRUE(huge.resize(200LL * 1024 * 1024)); // sparse
    }
    struct Row { const char* name; QString path; QString reason; } rows[] = {
        {"FIFO", QStringLiteral("C:\\Work\\pipe.kv"), QStringLiteral("not a regular file")},
        {"device behind a link", QStringLiteral("C:\\Work\\zero.kv"), QStringLiteral("not a regular file")},
        {"200 MB", QStringLiteral("C:\\Work\\huge.kv"), QStringLiteral("the file is larger than 64 MB")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dialogs().expectFileDialogMatching([](const FileDialogRequest&) {}, row.path);
        dialogs().expectMessage(QStringLiteral("Open"),
                                QStringLiteral("Can't open '") + row.path
                                    + QStringLiteral("'.\r\nError # 75: Path/File access error (") + row.reason
                                    + QLatin1Char(')'),
                                MsgIcon::Exclamation, MsgButtons::OK, MsgAnswer::OK);
        files.mnuFileOpen_Click();
        EXPECT_EQ(windowCount(), 0);
    }
}

// A save cut short in the middle of writing a file in place leaves the file's old text in
// a kept copy. Opening the file offers it back: Yes puts it in the window, to be saved
// (the copy goes once it is); No deletes the copy; Cancel asks again at the next opening.
TEST_F(SaveSafety, TheTextAnInterruptedSaveKeptIsOfferedBackWhenTheFileIsOpened)
{
    QProcess gone;
    gone.start(QStringLiteral("true"), {});
    gone.waitForFinished();
    const QString keptDos = QStringLiteral("C:\\Work\\")
                            + safefile::testing::keptCopyName(QStringLiteral("model.kv"), gone.processId());
    const QString offer =
        QStringLiteral("A save of '") + kPath
        + QStringLiteral("' was cut short, so the file may hold part of the new text and part of the old.\r\n"
                         "The text the file had before that save was kept.\r\n\r\n"
                         "Yes: put the kept text in this window (save it to keep it).\r\n"
                         "No: keep the file as it is and delete the kept text.\r\n"
                         "Cancel: decide when the file is opened next.");
    const QByteArray mixed = "x = 2\r\nf the old text\r\n";
    const QByteArray old = "Ambrel = 1\r\nsecond line of the old text\r\n";
    struct Row { const char* name; MsgAnswer answer; QString text; bool dirty; bool keptAfterOpen; } rows[] = {
        {"Yes: the kept text comes back", MsgAnswer::Yes, QString::fromLatin1(old), true, true},
        {"No: the file as it is", MsgAnswer::No, QString::fromLatin1(mixed), false, false},
        {"Cancel: asked again later", MsgAnswer::Cancel, QString::fromLatin1(mixed), false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        env.writeFile(keptDos, old);
        env.writeFile(kPath, mixed);
        dialogs().expectMessage(kPath, offer, MsgIcon::Exclamation, MsgButtons::YesNoCancel, row.answer);
        frmDocument* doc = documentWith(kPath, mixed);
        EXPECT_EQ(doc->text(), row.text);
        EXPECT_EQ(doc->IsDirty(), row.dirty);
        EXPECT_EQ(env.exists(keptDos), row.keptAfterOpen);
        // Another save in the folder never takes the kept copy.
        env.fs->writeFile(QStringLiteral("C:\\Work\\other.kv"), "other");
        EXPECT_EQ(env.exists(keptDos), row.keptAfterOpen);
        if (row.answer == MsgAnswer::Yes) {
            files.mnuFileSave_Click();
            EXPECT_EQ(env.readFile(kPath), old + "\r\n");
            EXPECT_FALSE(env.exists(keptDos));
        }
        FileCommands::closeDocument(*doc);
        QFile::remove(env.host(keptDos));
    }

    // A kept copy equal to the file (the save was cut short before it wrote) is no news.
    env.writeFile(keptDos, mixed);
    frmDocument* doc = documentWith(kPath, mixed);
    EXPECT_FALSE(env.exists(keptDos));
    FileCommands::closeDocument(*doc);
}

// What the program saves, it can open again: a text of exactly the read limit is saved and
// opens; one character more is refused before anything is written, saying why.
TEST_F(SaveSafety, ATextTheProgramCouldNotOpenAgainIsNotSaved)
{
    // Two bytes short of the limit: the line end every save adds makes it exactly 64 MB.
    const QByteArray line = "x = 1\r\n";
    QByteArray big;
    big.reserve(safefile::MaxReadSize);
    while (big.size() + line.size() <= safefile::MaxReadSize - 2)
        big += line;
    big += QByteArray(safefile::MaxReadSize - 2 - big.size() - 2, 'y') + "\r\n";
    ASSERT_EQ(big.size(), safefile::MaxReadSize - 2);
    frmDocument* doc = documentWith(kPath, big);
    big.clear();

    files.mnuFileSave_Click();
    EXPECT_EQ(QFileInfo(env.host(kPath)).size(), safefile::MaxReadSize);
    EXPECT_EQ(env.fs->readFile(kPath).size(), safefile::MaxReadSize); // opens again

    doc->rtfText()->setFocus();
    QTest::keyClicks(doc->rtfText(), QStringLiteral("z"));
    dialogs().expectMessage(QStringLiteral("model.kv"), // the caption a save gives the window
                            QStringLiteral("'") + kPath
                                + QStringLiteral("' was not saved: the text is 67,108,865 bytes, more than the "
                                                 "67,108,864 bytes (64 MB) of the largest file KV-Win can open.\r\n"
                                                 "Shorten the text, then save it."),
                            MsgIcon::Exclamation, MsgButtons::OK, MsgAnswer::OK);
    files.mnuFileSave_Click();
    EXPECT_TRUE(doc->IsDirty());
    EXPECT_EQ(QFileInfo(env.host(kPath)).size(), safefile::MaxReadSize);
    doc->setIsDirty(false);
    FileCommands::closeDocument(*doc);
}
