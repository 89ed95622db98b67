#include "shell/Wiring.h"

#include "demos/frmDemo.h"
#include "shell/frmMain.h"

namespace kv {

void wireDemoCommands(frmMain& main, Context& ctx)
{
    // A child of the main window, so the browser lives exactly as long as it does.
    auto* host = new DemoBrowserHost(ctx, &main);
    main.setCommand(QStringLiteral("mnuKV_Demo"), [host] { host->Open(); });
}

} // namespace kv
