/*
 * Runs each command row against a fresh main window, checking that the command reaches its handler
 * from its menu action or toolbar button. For each row the test adds drive A: to the prefix and,
 * if the row needs one, opens a new document holding one line of text. It then queues the row's
 * dialog expectations and fires the command. The test passes when every scripted dialog was
 * requested and no external process was recorded as started, so each cancelled dialog must stop
 * its command before anything is launched.
 */
#include <QAction>
#include <functional>

#include "MainWindowFixture.h"

namespace kv::test {
namespace {

// The compiler menu's data and floppy commands and the File menu's print commands reach
// their handlers from the menu and from the toolbar. Each row cancels the first dialog.
struct CommandRow
{
    const char* name;
    const char* menuItem;   // empty: the toolbar key below
    const char* toolbarKey;
    // When true, a new document is opened before the command fires, so commands that act on the
    // active document have one.
    bool needsDocument;
    std::function<void(ScriptedDialogs&)> expect;
};

// Queues a file dialog step that checks only the title and answers nullopt, which ScriptedDialogs
// returns as the user's cancel.
void expectCancelledFileDialog(ScriptedDialogs& dialogs, const QString& title)
{
    dialogs.expectFileDialogMatching([title](const FileDialogRequest& r) { EXPECT_EQ(r.title, title); },
                                     std::nullopt);
}

class TransferAndPrintCommands : public MainWindowFixture, public ::testing::WithParamInterface<CommandRow>
{
};

TEST_P(TransferAndPrintCommands, RunFromTheirMenuItemOrButton)
{
    const CommandRow& row = GetParam();
    // Drive letters map to drive_<letter> folders under the prefix, so this gives the floppy
    // commands an A: to point at.
    env.addDrive(QLatin1Char('a'));
    frmMain& main = mainWindow();
    if (row.needsDocument)
        main.mnuFileNew_Click()->setText(QStringLiteral("Find x\r\n"));
    // Dialog requests are answered from the script at the moment the handler makes them, so the
    // script must be filled before the command fires.
    row.expect(env.dialogs);

    // Only the first character is tested: an empty menuItem literal sends the command through the
    // toolbar instead.
    if (*row.menuItem)
        main.action(QString::fromUtf8(row.menuItem))->trigger();
    else
        main.toolbarButtonClick(QString::fromUtf8(row.toolbarKey));

    // allUsed() fails a command that returned before asking for its dialog, and the empty started
    // list shows no external program ran after the cancel.
    EXPECT_TRUE(env.dialogs.allUsed());
    EXPECT_TRUE(env.processes->started.isEmpty());
}

// Each row's name becomes the test's suffix, for example
// Rows/TransferAndPrintCommands.RunFromTheirMenuItemOrButton/DataMenu.
INSTANTIATE_TEST_SUITE_P(
    Rows, TransferAndPrintCommands,
    ::testing::Values(
        CommandRow{"DataMenu", "mnuKV_Data", "", false,
                   [](ScriptedDialogs& d) { expectCancelledFileDialog(d, QStringLiteral("Submit KV Data File")); }},
        CommandRow{"DataButton", "", "Data", true,
                   [](ScriptedDialogs& d) { expectCancelledFileDialog(d, QStringLiteral("Submit KV Data File")); }},
        CommandRow{"SubmitFromA", "mnuKV_SubmitFromA", "", true,
                   [](ScriptedDialogs& d) {
                       d.expectFileDialogMatching(
                           [](const FileDialogRequest& r) { EXPECT_EQ(r.initialDir, QStringLiteral("A:")); },
                           std::nullopt);
                   }},
        CommandRow{"OutputToA", "mnuKV_OutputToA", "", false,
                   [](ScriptedDialogs& d) {
                       expectCancelledFileDialog(d, QStringLiteral("Select File to be Copied to A: (Floppy Drive)"));
                       // This row expects a second step after the cancelled file dialog: a plain
                       // OK message box titled KV-Win.
                       d.expectMessage(QStringLiteral("KV-Win"), QStringLiteral("Command failed, not sure why."),
                                       MsgIcon::None, MsgButtons::OK, MsgAnswer::OK);
                   }},
        CommandRow{"PrintMenu", "mnuFilePrint", "", true,
                   [](ScriptedDialogs& d) {
                       // setup false selects the print dialog proper; answering false declines it.
                       d.expectPrintDialog([](const PrintRequest& r) { EXPECT_FALSE(r.setup); }, false);
                   }},
        CommandRow{"PrintButton", "", "Print", true,
                   [](ScriptedDialogs& d) {
                       d.expectPrintDialog([](const PrintRequest& r) { EXPECT_FALSE(r.setup); }, false);
                   }},
        CommandRow{"PrinterSetup", "mnuFilePrinterSetup", "", false,
                   [](ScriptedDialogs& d) {
                       // Printer setup goes through the same print dialog service, told apart only
                       // by setup being true.
                       d.expectPrintDialog([](const PrintRequest& r) { EXPECT_TRUE(r.setup); }, false);
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kv::test
