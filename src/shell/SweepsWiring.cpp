/*
 * Binds the Sweep menu item to its handler, which receives the shared context.
 */
#include "shell/Wiring.h"

#include "shell/frmMain.h"
#include "sweeps/SweepDialog.h"

namespace kv {

void wireSweepCommands(frmMain& main, Context& ctx)
{
    main.setCommand(QStringLiteral("mnuKV_Sweep"), [&ctx] { mnuKV_Sweep_Click(ctx); });
}

} // namespace kv
