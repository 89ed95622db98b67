/*
 * Makes the run request that the run commands share through the context and binds each run menu
 * item's name to its click handler. The handlers capture the context by reference, so it must
 * outlive the main window's commands.
 */
#include "shell/Wiring.h"

#include "runs/DataFiles.h"
#include "runs/OutputViewing.h"
#include "runs/RunCommands.h"
#include "runs/RunRequest.h"
#include "runs/SubmitCommand.h"
#include "services/Context.h"
#include "shell/frmMain.h"

namespace kv {

void wireRunCommands(frmMain& main, Context& ctx)
{
    // Owned by the main window, so the run request lives exactly as long as its menus.
    ctx.runs = new RunRequest(ctx, &main);

    main.setCommand(QStringLiteral("mnuKV_Submit"), [&ctx] { mnuKV_Submit_Click(ctx); });
    main.setCommand(QStringLiteral("mnuKV_Output"), [&ctx] { mnuKV_Output_Click(ctx); });
    main.setCommand(QStringLiteral("mnuKV_Plots"), [&ctx] { mnuKV_Plots_Click(ctx); });
    main.setCommand(QStringLiteral("mnuKV_Data"), [&ctx] { mnuKV_Data_Click(ctx); });
    main.setCommand(QStringLiteral("mnuKV_SubmitFromA"), [&ctx] { mnuKV_SubmitFromA_Click(ctx); });
    main.setCommand(QStringLiteral("mnuKV_OutputToA"), [&ctx] { mnuKV_OutputToA_Click(ctx); });
    main.setCommand(QStringLiteral("mnuKV_Run"), [&ctx] { mnuKV_Run_Click(ctx); });
    main.setCommand(QStringLiteral("mnuKV_Stop"), [&ctx] { mnuKV_Stop_Click(ctx); });
}

} // namespace kv
