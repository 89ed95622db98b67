#include "shell/Wiring.h"

#include "runs/OutputViewing.h"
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
}

} // namespace kv
