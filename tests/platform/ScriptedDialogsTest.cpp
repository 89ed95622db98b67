/*
 * Tests the scripted dialog service used by other tests: expectMessage, expectFileDialog and
 * expectForm queue steps that message, fileDialog, printDialog and execForm must then request in
 * the same order. A request that matches its step gets the scripted answer and runs the step's
 * callback; a request that differs, or arrives with nothing queued, records a nonfatal gtest
 * failure showing the expected and actual descriptions and returns a refusing answer. verify
 * reports steps never requested, and allUsed tells whether every step was taken.
 */
#include <QDialog>
#include <QPrinter>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "support/ScriptedDialogs.h"

using namespace kv;
using kv::test::ScriptedDialogs;

TEST(ScriptedDialogs, AnswersTheScriptInOrderAndRunsBefore)
{
    ScriptedDialogs dialogs;
    bool inserted = false;
    // The callback passed last is run when this message is requested, so the check just after the
    // call can see its effect.
    dialogs.expectMessage(QStringLiteral("KV-Win"), QStringLiteral("line 1\r\nline 2"), MsgIcon::Question,
                          MsgButtons::YesNo, MsgAnswer::No, [&] { inserted = true; });
    dialogs.expectFileDialog(FileDialogRequest{FileDialogKind::Save, QStringLiteral("Save As"),
                                               QStringLiteral("Korvane (*.kv)|*.kv"), 1, QString(),
                                               QStringLiteral("C:\\User"), OFN::OverwritePrompt},
                             QStringLiteral("C:\\User\\a.kv"));

    // An empty title is the application title.
    EXPECT_EQ(dialogs.message(QString(), QStringLiteral("line 1\r\nline 2"), MsgIcon::Question, MsgButtons::YesNo),
              MsgAnswer::No);
    EXPECT_TRUE(inserted);
    EXPECT_EQ(dialogs.fileDialog(FileDialogRequest{FileDialogKind::Save, QStringLiteral("Save As"),
                                                   QStringLiteral("Korvane (*.kv)|*.kv"), 1, QString(),
                                                   QStringLiteral("C:\\User"), OFN::OverwritePrompt}),
              QStringLiteral("C:\\User\\a.kv"));
    EXPECT_TRUE(dialogs.allUsed());
    // The log keeps the title after the empty one was replaced and writes CR LF as the escapes
    // \r\n, with icon and buttons in words.
    EXPECT_EQ(dialogs.log().first(),
              QStringLiteral("message: \"KV-Win\" | \"line 1\\r\\nline 2\" | question | Yes/No"));
}

TEST(ScriptedDialogs, AnUnexpectedRequestFailsTheTest)
{
    ScriptedDialogs dialogs;
    MsgAnswer answer = MsgAnswer::OK;
    // Called without buttons the request is described as OK; with nothing scripted the answer is
    // Cancel.
    EXPECT_NONFATAL_FAILURE(answer = dialogs.message(QStringLiteral("T"), QStringLiteral("surprise"), MsgIcon::None),
                            "actual:   message: \"T\" | \"surprise\" | no icon | OK");
    EXPECT_EQ(answer, MsgAnswer::Cancel);

    std::optional<QString> chosen = QStringLiteral("x");
    // An empty queue is described as "nothing more" and a file dialog then yields no path.
    EXPECT_NONFATAL_FAILURE(chosen = dialogs.fileDialog(FileDialogRequest{}), "expected: nothing more");
    EXPECT_EQ(chosen, std::nullopt);

    QPrinter printer;
    bool printed = true;
    // An unscripted print dialog reports that nothing was printed.
    EXPECT_NONFATAL_FAILURE(printed = dialogs.printDialog(PrintRequest{}, printer), "print dialog");
    EXPECT_FALSE(printed);
}

TEST(ScriptedDialogs, ADifferentFieldFailsWithBothRequestsShown)
{
    ScriptedDialogs dialogs;
    dialogs.expectMessage(QStringLiteral("In 'FileExists' routine ..."), QStringLiteral("text"), MsgIcon::Exclamation,
                          MsgButtons::OK, MsgAnswer::OK);
    EXPECT_NONFATAL_FAILURE(dialogs.message(QStringLiteral("In 'FileExists' routine ..."), QStringLiteral("text"),
                                            MsgIcon::Critical),
                            "expected: message: \"In 'FileExists' routine ...\" | \"text\" | exclamation | OK\n"
                            "  actual:   message: \"In 'FileExists' routine ...\" | \"text\" | critical | OK");
    // The mismatched message still used up its step, unlike the wrong form below, which leaves its
    // step waiting.
    EXPECT_TRUE(dialogs.allUsed());
}

TEST(ScriptedDialogs, AnExpectationNeverAskedFailsAtVerify)
{
    ScriptedDialogs dialogs;
    dialogs.expectMessage(QString(), QStringLiteral("never"), MsgIcon::None, MsgButtons::OK, MsgAnswer::OK);
    // The stored step is described as given, so its empty title shows as "" here.
    EXPECT_NONFATAL_FAILURE(dialogs.verify(), "never requested: message: \"\" | \"never\"");
}

TEST(ScriptedDialogs, AFormIsOperatedThroughItsRealControls)
{
    ScriptedDialogs dialogs;
    QDialog form;
    form.setObjectName(QStringLiteral("frmFind"));
    // Steps for forms match on the dialog's object name and hand the real dialog to the script;
    // accepting it closes it and makes execForm return Accepted.
    dialogs.expectForm(QStringLiteral("frmFind"), [](QDialog& f) { f.accept(); });
    EXPECT_EQ(dialogs.execForm(form), QDialog::Accepted);
    EXPECT_FALSE(form.isVisible());

    QDialog other;
    other.setObjectName(QStringLiteral("frmAbout"));
    dialogs.expectForm(QStringLiteral("frmFind"), {});
    EXPECT_NONFATAL_FAILURE(dialogs.execForm(other), "actual:   form: frmAbout");
    // The frmFind step was not taken by the wrong form; it is still waiting.
    EXPECT_NONFATAL_FAILURE(dialogs.verify(), "never requested: form: frmFind");
}
