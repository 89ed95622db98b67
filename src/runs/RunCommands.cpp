/*
 * Saves the active document if it has a file and unsaved changes, then hands it to the Submit
 * command. Stop ends every run the process service follows.
 */
#include "runs/RunCommands.h"

#include "platform/Processes.h"
#include "runs/SubmitCommand.h"
#include "services/CodeDocument.h"
#include "services/Context.h"
#include "services/MainWindowPort.h"

namespace kv {

void mnuKV_Run_Click(Context& ctx)
{
    if (CodeDocument* doc = ctx.main ? ctx.main->activeDocument() : nullptr;
        doc && !doc->FilePath().isEmpty() && doc->IsDirty())
        ctx.main->mnuFileSave_Click();
    mnuKV_Submit_Click(ctx);
}

void mnuKV_Stop_Click(Context& ctx)
{
    ctx.processes.stopFollowed();
}

} // namespace kv
