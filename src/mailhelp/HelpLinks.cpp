/*
 * Handles the Help menu entries. Each hands a file, a web page or a launcher to the system, or
 * runs the support dialog; failures are reported by shellExecuteReported or startProgram, not
 * returned to the caller.
 */
#include "mailhelp/HelpLinks.h"

#include "mailhelp/frmBuyKV.h"
#include "platform/Dialogs.h"
#include "platform/Processes.h"
#include "services/AppState.h"
#include "services/CommonFiles.h"
#include "services/Context.h"
#include "services/Launching.h"
#include "services/MainWindowPort.h"

namespace kv {

QString searchKeyHelp()
{
    // The six lines are joined with CR LF, as the message box shows them.
    return QStringLiteral("Commands once a file apears:\r\n"
                          "            \\ ---> Find\r\n"
                          "    <Alt>A ---> Find Again\r\n"
                          "  <Cntl>N ---> Next File\r\n"
                          "  <Cntl>U ---> Prev. File\r\n"
                          "     <Esc> ---> Exit");
}

void mnuHelpManual_Click(Context& ctx)
{
    shellExecuteReported(ctx, QStringLiteral("open"), ctx.state.paths.ProgramDir + QStringLiteral("\\kv-manual 1.rtf"), WindowState::Maximized);
}

void mnuHelpSearch_Click(Context& ctx)
{
    // The key help is shown before the launcher is started.
    ctx.dialogs.message(QStringLiteral("Searching with Tamsel's List.com."), searchKeyHelp(), MsgIcon::Exclamation);
    // A launcher that cannot be started is named in the status bar.
    startProgram(ctx, mdlCommonFiles::CommandLineWord(ctx, ctx.state.paths.ProgramDir) + QStringLiteral("\\list-kv.pif"),
                 WindowState::Maximized);
}

void mnuWebLink3_Click(Context& ctx)
{
    shellExecuteReported(ctx, QStringLiteral("Open"), TextbookWebPage, WindowState::Maximized);
}

void mnuWebLink4_Click(Context& ctx)
{
    // The dialog takes the main window as parent when there is one, and has no parent otherwise.
    // Its own buttons bring the main window forward.
    frmBuyKV form(ctx, ctx.main ? ctx.main->widget() : nullptr);
    ctx.dialogs.execForm(form);
}

} // namespace kv
