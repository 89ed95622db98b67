#include "runs/OutputViewing.h"

#include "platform/Dialogs.h"
#include "platform/Processes.h"
#include "platform/RuntimeError.h"
#include "services/Launching.h"
#include "services/AppState.h"
#include "services/CommonFiles.h"
#include "services/Context.h"
#include "services/MainWindowPort.h"

namespace kv {

void mnuKV_Output_Click(Context& ctx)
{
    const QString output = ctx.state.paths.ProgramDir + QStringLiteral("\\user\\~kv-out.txt");
    if (!mdlCommonFiles::FileExists(ctx, output)) {
        ctx.dialogs.message(QStringLiteral("'~kv-out.txt' output file not found."),
                            QStringLiteral("No output file (~kv-out.txt) exists at this time.\r\n"
                                           "Previous answer files are saved under file names '*.out'.\r\n"
                                           "Open these answer files with the File | Open menu."),
                            MsgIcon::Exclamation);
        return;
    }
    shellExecuteReported(ctx, QStringLiteral("Open"), output, WindowState::Maximized);
}

void mnuKV_Plots_Click(Context& ctx)
{
    if (!plotViewerThere(ctx))
        return;
    // The viewer takes the answers folder with its trailing backslash.
    startProgram(ctx, plotViewerCommand(ctx, ctx.state.paths.AnswersDir + QStringLiteral("\\")), WindowState::Normal);
}

} // namespace kv
