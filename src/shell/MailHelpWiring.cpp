/*
 * Binds six menu command names of the main window to the mail and help handlers. Each lambda
 * captures the context by reference, so the context must outlive the window's commands.
 */
#include "shell/Wiring.h"

#include "mailhelp/HelpLinks.h"
#include "mailhelp/MailCommands.h"
#include "shell/frmMain.h"

namespace kv {

void wireMailHelpCommands(frmMain& main, Context& ctx)
{
    main.setCommand(QStringLiteral("mnuKV_eMail"), [&ctx] { mnuKV_eMail_Click(ctx); });
    main.setCommand(QStringLiteral("mnuHelpEmail"), [&ctx] { mnuHelpEmail_Click(ctx); });
    main.setCommand(QStringLiteral("mnuHelpManual"), [&ctx] { mnuHelpManual_Click(ctx); });
    main.setCommand(QStringLiteral("mnuHelpSearch"), [&ctx] { mnuHelpSearch_Click(ctx); });
    main.setCommand(QStringLiteral("mnuWebLink3"), [&ctx] { mnuWebLink3_Click(ctx); });
    main.setCommand(QStringLiteral("mnuWebLink4"), [&ctx] { mnuWebLink4_Click(ctx); });
}

} // namespace kv
