/*
 * Tests the mail and help menu commands against a recording test environment. Each test lays out
 * the program folder, queues the message boxes or forms it expects, runs one command on the shared
 * context, then checks what was recorded: shell executions, started processes, opened URLs, dialog
 * requests and status-bar messages. The fixture plugs a main-window fake into the context so
 * commands can bring the window forward and report to the status bar. Two parameterised suites
 * cover the e-mail notice for each kind of e-mail file and the two buttons of the support dialog.
 */
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>

#include "mailhelp/HelpLinks.h"
#include "mailhelp/MailCommands.h"
#include "services/InstallPaths.h"
#include "services/MainWindowPort.h"
#include "support/TestEnvironment.h"

namespace kv {
// Prints a QString as quoted text, so failed comparisons show readable strings.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
} // namespace kv

namespace kv::test {
namespace {

// Expected paths are built from this folder, but several status-bar literals spell it out in full,
// so changing it means changing those strings too.
const QString ProgramDir = QStringLiteral("C:\\BK-Tools\\KV-Win");

// What the help commands ask of the main window: to come forward, and the status bar.
class HelpMainWindow : public MainWindowPort
{
public:
    // The document and file-menu members answer with empty values; only showMainWindow, showStatus
    // and widget record anything the tests look at.
    short ChildFormType() const override { return 0; }
    CodeDocument* activeDocument() const override { return nullptr; }
    CodeDocument* mnuFileNew_Click() override { return nullptr; }
    void mnuFileSave_Click() override {}
    void mnuFileSaveAs_Click() override {}
    bool Start_Path() override { return true; }
    // Counted, so the support-dialog tests can check the window came forward exactly once and not
    // at all when the form is only rejected.
    void showMainWindow() override { ++shown; }
    void hideMainWindow() override {}
    void showStatus(const QString& message) override { statuses.append(message); }
    // The support-dialog test expects this widget to be the form's parent.
    QWidget* widget() override { return &owner; }

    int shown = 0;
    QStringList statuses;
    QWidget owner;
};

class MailHelp : public ::testing::Test
{
protected:
    MailHelp()
    {
        // The installation is laid out before the paths are computed; value() assumes the
        // computation succeeds for ProgramDir, and the manual tests expect the name "kv-manual
        // 1.rtf", which carries the same "1".
        env.layInstallation();
        env.state.paths = computeInstallPaths(ProgramDir, QStringLiteral("1")).value();
        env.ctx->main = &main;
    }
    // Clears the context's pointer before the members are destroyed; main is declared after env,
    // so it is destroyed first and env must not keep pointing at it.
    ~MailHelp() override { env.ctx->main = nullptr; }

    using Executed = RecordingProcesses::Executed;
    // Returns a copy of the recorded shell executions.
    QList<Executed> executed() const { return env.processes->executed; }

    TestEnvironment env;
    HelpMainWindow main;
};

// --- E-mail notices ---------------------------------------------------------------------

struct EmailCase
{
    const char* name;
    std::optional<QByteArray> emailTxt; // nullopt: no file
    // Lets one case write the file in upper case, to check that the lookup ignores letter case.
    const char* fileName = "email.txt";
    std::optional<MessageRequest> box;  // nullopt: nothing shown
};

// Expected whenever the e-mail file exists and has at least one byte.
const MessageRequest Retired{QStringLiteral("KV-Win"), QStringLiteral("Sorry, we retired!"), MsgIcon::Exclamation,
                             MsgButtons::OK};
// Expected only for a zero-byte e-mail file.
const MessageRequest NoMailProgram{
    QStringLiteral("Can't find your e-Mail program."),
    QStringLiteral("Your e-Mail program file was not found.\r\n"
                   "Please 'manually' e-mail us your C:\\BK-Tools\\KV-Win\\eMail.txt file."),
    MsgIcon::Exclamation, MsgButtons::OK};

class EmailBatchRun : public MailHelp, public ::testing::WithParamInterface<EmailCase> {};

TEST_P(EmailBatchRun, NoticeFollowsTheEmailFile)
{
    const EmailCase& c = GetParam();
    // Writes the file only when the case has content; a nullopt case leaves the folder without it.
    if (c.emailTxt)
        env.writeFile(ProgramDir + QStringLiteral("\\") + QString::fromLatin1(c.fileName), *c.emailTxt);
    // Queues the box only when one is expected; the fake answers it with OK.
    if (c.box)
        env.dialogs.expectMessage(c.box->title, c.box->text, c.box->icon, c.box->buttons, MsgAnswer::OK);

    mnuKV_eMail_Click(*env.ctx);

    // The count also catches a box the case did not expect.
    EXPECT_EQ(env.dialogs.requestCount(), c.box ? 1 : 0);
    // In every case, whatever the file holds, the command neither starts a process nor executes
    // anything.
    EXPECT_TRUE(env.processes->started.isEmpty());
    EXPECT_TRUE(executed().isEmpty());
}

// The boundary is on size, not on lines: "OnlyALineEnd" writes two bytes and still gets Retired,
// while "EmptyFile" writes zero bytes and gets NoMailProgram. The case names become test names, so
// they must be valid identifiers.
INSTANTIATE_TEST_SUITE_P(
    Files, EmailBatchRun,
    ::testing::Values(EmailCase{"NoFile", std::nullopt, "email.txt", std::nullopt},
                      EmailCase{"FileWithALine", QByteArray("send to batch\r\n"), "email.txt", Retired},
                      EmailCase{"LineWithoutLineEnd", QByteArray("x"), "email.txt", Retired},
                      EmailCase{"OnlyALineEnd", QByteArray("\r\n"), "email.txt", Retired},
                      EmailCase{"NameInOtherCase", QByteArray("x\r\n"), "EMAIL.TXT", Retired},
                      EmailCase{"EmptyFile", QByteArray(), "email.txt", NoMailProgram}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MailHelp, EmailSupportSaysTheServiceRetired)
{
    env.dialogs.expectMessage(QStringLiteral("KV-Win"), QStringLiteral("Sorry, we retired!!"), MsgIcon::Exclamation,
                              MsgButtons::OK, MsgAnswer::OK);
    // The help-menu e-mail command shows its own notice and nothing else.
    mnuHelpEmail_Click(*env.ctx);
    EXPECT_TRUE(executed().isEmpty());
}

// --- Manual, search and web links -------------------------------------------------------

TEST_F(MailHelp, ManualOpensTheRtfInTheProgramFolderMaximised)
{
    const QString manual = ProgramDir + QStringLiteral("\\kv-manual 1.rtf");
    env.writeFile(manual, "{\\rtf1 x}");

    mnuHelpManual_Click(*env.ctx);

    // The execution record carries the Windows-style path, while the opened URL is built from the
    // host path that env.host maps it to.
    EXPECT_EQ(executed(), (QList<Executed>{{QStringLiteral("open"), manual, WindowState::Maximized}}));
    EXPECT_EQ(env.processes->openedUrls, QStringList{QUrl::fromLocalFile(env.host(manual)).toString()});
    EXPECT_EQ(env.dialogs.requestCount(), 0);
}

TEST_F(MailHelp, MissingManualIsNamedInTheStatusBarWithoutABox)
{
    mnuHelpManual_Click(*env.ctx);

    // Without the file, the open request is still recorded, but no URL reaches the desktop and the
    // failure goes only to the status bar.
    EXPECT_EQ(executed(), (QList<Executed>{{QStringLiteral("open"), ProgramDir + QStringLiteral("\\kv-manual 1.rtf"),
                                            WindowState::Maximized}}));
    EXPECT_TRUE(env.processes->openedUrls.isEmpty());
    EXPECT_EQ(env.dialogs.requestCount(), 0);
    EXPECT_EQ(main.statuses, QStringList{QStringLiteral("Could not open C:\\BK-Tools\\KV-Win\\kv-manual 1.rtf")});
}

// What the desktop refuses to open is named in the status bar; what it opens is not.
TEST_F(MailHelp, DesktopRefusalsAreNamedInTheStatusBar)
{
    // Each row sets whether the desktop refuses, so a refusal is reported even when the file
    // exists.
    struct Row { const char* name; bool refuses; void (*command)(Context&); QStringList statuses; } rows[] = {
        {"manual opened", false, mnuHelpManual_Click, {}},
        {"manual refused", true, mnuHelpManual_Click,
         {QStringLiteral("Could not open C:\\BK-Tools\\KV-Win\\kv-manual 1.rtf")}},
        {"textbook page refused", true, mnuWebLink3_Click,
         {QStringLiteral("Could not open https://textbook.example.org/parameter-tweaking/")}},
    };
    // Written once for all rows, so the two manual rows differ only in the refusal flag.
    env.writeFile(ProgramDir + QStringLiteral("\\kv-manual 1.rtf"), "{\\rtf1 x}");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Cleared so each row checks only its own messages.
        main.statuses.clear();
        env.processes->desktopRefuses = row.refuses;

        row.command(*env.ctx);

        EXPECT_EQ(main.statuses, row.statuses);
        // The request count is not reset between rows; a box in one row fails that row and every
        // later one.
        EXPECT_EQ(env.dialogs.requestCount(), 0);
    }
}

// Written out here, byte for byte, rather than taken from the code.
const QString KeyHelp = QString::fromLatin1("Commands once a file apears:\r\n"
                                            "            \\ ---> Find\r\n"
                                            "    <Alt>A ---> Find Again\r\n"
                                            "  <Cntl>N ---> Next File\r\n"
                                            "  <Cntl>U ---> Prev. File\r\n"
                                            "     <Esc> ---> Exit");

TEST_F(MailHelp, SearchShowsTheKeyHelpThenStartsTheLauncherMaximised)
{
    env.writeFile(ProgramDir + QStringLiteral("\\list-kv.pif"), "#!/bin/sh\n");
    QFile::setPermissions(env.host(ProgramDir + QStringLiteral("\\list-kv.pif")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Starts true, so the check below also fails if the answer callback never runs.
    bool startedBeforeAnswer = true;
    env.dialogs.expectMessage(QStringLiteral("Searching with Tamsel's List.com."), KeyHelp, MsgIcon::Exclamation,
                              MsgButtons::OK, MsgAnswer::OK,
                              [&] { startedBeforeAnswer = !env.processes->started.isEmpty(); });

    mnuHelpSearch_Click(*env.ctx);

    EXPECT_FALSE(startedBeforeAnswer);
    ASSERT_EQ(env.processes->started.size(), 1);
    EXPECT_EQ(env.processes->started[0].commandLine, QStringLiteral("C:\\BK-Tools\\KV-Win\\list-kv.pif"));
    EXPECT_EQ(env.processes->started[0].state, WindowState::Maximized);
    // Guards the literal itself: five line breaks give the six lines of key help.
    EXPECT_EQ(KeyHelp.count(QStringLiteral("\r\n")), 5);
}

TEST_F(MailHelp, SearchFromAProgramFolderWithBlanksStartsTheLauncherByItsShortPath)
{
    const QString programDir = QStringLiteral("C:\\BK Tools\\KV-Win");
    // With a blank in the folder name, the launcher is started by its short path: "BK Tools" drops
    // the blank, keeps six characters and adds "~1", which gives "bktool~1", all in lower case.
    env.state.paths = computeInstallPaths(programDir, QStringLiteral("1")).value();
    env.writeFile(programDir + QStringLiteral("\\list-kv.pif"), "#!/bin/sh\n");
    QFile::setPermissions(env.host(programDir + QStringLiteral("\\list-kv.pif")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.dialogs.expectMessage(QStringLiteral("Searching with Tamsel's List.com."), KeyHelp, MsgIcon::Exclamation,
                              MsgButtons::OK, MsgAnswer::OK);

    mnuHelpSearch_Click(*env.ctx);

    ASSERT_EQ(env.processes->started.size(), 1);
    EXPECT_EQ(env.processes->started[0].commandLine, QStringLiteral("c:\\bktool~1\\kv-win\\list-kv.pif"));
}

TEST_F(MailHelp, SearchShowsTheKeyHelpEvenWithoutTheLauncher)
{
    env.dialogs.expectMessage(QStringLiteral("Searching with Tamsel's List.com."), KeyHelp, MsgIcon::Exclamation,
                              MsgButtons::OK, MsgAnswer::OK);

    // No launcher file is written, yet the key help is still shown first; the failed start is then
    // reported in the status bar.
    mnuHelpSearch_Click(*env.ctx);

    EXPECT_TRUE(env.processes->started.isEmpty());
    EXPECT_EQ(main.statuses, QStringList{QStringLiteral("Could not start C:\\BK-Tools\\KV-Win\\list-kv.pif")});
}

TEST_F(MailHelp, TextbookLinkOpensOurStandInPageMaximised)
{
    mnuWebLink3_Click(*env.ctx);

    // The verb is compared exactly, here as "Open", unlike the "open" the manual command records.
    EXPECT_EQ(executed(), (QList<Executed>{{QStringLiteral("Open"),
                                            QStringLiteral("https://textbook.example.org/parameter-tweaking/"),
                                            WindowState::Maximized}}));
    EXPECT_EQ(env.processes->openedUrls, QStringList{QStringLiteral("https://textbook.example.org/parameter-tweaking/")});
    EXPECT_EQ(env.dialogs.requestCount(), 0);
}

// --- The support dialog -----------------------------------------------------------------

QString textOf(QDialog& form, const char* name)
{
    // Looks for a label first, then a button, by object name; a missing control is a non-fatal
    // failure and yields an empty string, so the remaining checks still run.
    if (auto* label = form.findChild<QLabel*>(QString::fromLatin1(name)))
        return label->text();
    if (auto* button = form.findChild<QPushButton*>(QString::fromLatin1(name)))
        return button->text();
    ADD_FAILURE() << "no control " << name;
    return {};
}

TEST_F(MailHelp, SupportDialogShowsItsTexts)
{
    // The callback gets the form while it is shown; it must close it, as reject() does at the end,
    // for the command to return.
    env.dialogs.expectForm(QStringLiteral("frmBuyKV"), [&](QDialog& form) {
        EXPECT_EQ(form.windowTitle(), QStringLiteral("'Rozoriva-darud Oviridedori' Simplifies Math Modeling, "
                                                     "Simulating, & Parameter Tweaking"));
        EXPECT_EQ(textOf(form, "lblTitleBuy"), QStringLiteral("'Rozoriva-darud Oviridedori' Intro"));
        EXPECT_EQ(textOf(form, "lblSentence1"),
                  QStringLiteral("NASA started 'automate differentiation' work in the 1960s. This led to today's "
                                 "Calculus-level compilers for solving ODEs, PDEs, BVPs, IVPs, etc. in minutes! A user "
                                 "states their equations, initial or boundary conditions, and any constraints and lets "
                                 "the compiler solve their equations."));
        const QString sentence2 = textOf(form, "lblSentence2");
        // The second sentence is checked loosely: two sentence ends, counted as full stops plus
        // exclamation marks, and both years.
        EXPECT_EQ(sentence2.count(QLatin1Char('.')) + sentence2.count(QLatin1Char('!')), 2) << sentence2.toStdString();
        EXPECT_TRUE(sentence2.contains(QStringLiteral("1983")) && sentence2.contains(QStringLiteral("1996")));
        EXPECT_EQ(textOf(form, "cmdRunBuy"), QStringLiteral("&Visit our Textbook WebSite"));
        EXPECT_EQ(textOf(form, "cmdExitBuy"), QStringLiteral("E&xit"));
        EXPECT_TRUE(form.isModal());
        // The parent comes from HelpMainWindow::widget.
        EXPECT_EQ(form.parentWidget(), &main.owner);
        form.reject();
    });

    mnuWebLink4_Click(*env.ctx);

    // Rejecting the form runs neither button's action, so nothing is executed and the main window
    // is not brought forward.
    EXPECT_TRUE(executed().isEmpty()); // loading it does nothing else
    EXPECT_EQ(main.shown, 0);
}

struct BuyButtonCase
{
    const char* name;
    const char* button;
    // The executions the click should record; empty for a button that opens nothing.
    QList<RecordingProcesses::Executed> executed;
};

class SupportDialogButtons : public MailHelp, public ::testing::WithParamInterface<BuyButtonCase> {};

TEST_P(SupportDialogButtons, CloseTheDialogAndShowTheMainWindow)
{
    bool stillShown = true;
    env.dialogs.expectForm(QStringLiteral("frmBuyKV"), [&](QDialog& form) {
        auto* button = form.findChild<QPushButton*>(QString::fromLatin1(GetParam().button));
        // An ASSERT inside the lambda returns only from the lambda, so the checks after the
        // command still run.
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        // Read right after the click, while still inside the callback, to see whether the click
        // itself hid the form.
        stillShown = form.isVisible();
    });

    mnuWebLink4_Click(*env.ctx);

    EXPECT_FALSE(stillShown);
    EXPECT_EQ(main.shown, 1);
    EXPECT_EQ(executed(), GetParam().executed);
}

// Both buttons close the form and bring the main window forward once; only Visit records a
// maximised open of its page.
INSTANTIATE_TEST_SUITE_P(
    Buttons, SupportDialogButtons,
    ::testing::Values(BuyButtonCase{"VisitOpensTheCrowdfundingPage", "cmdRunBuy",
                                    {{QStringLiteral("open"),
                                      QStringLiteral("https://fund.example.org/calculus-problem-solving/"),
                                      WindowState::Maximized}}},
                      BuyButtonCase{"ExitOpensNothing", "cmdExitBuy", {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kv::test
