/*
 * Carries out the commands that show a run's output and plots by handing files to outside
 * programs. mnuKV_Output_Click opens the user folder's output file with the program the system
 * associates with it, falls back to the main window's output pane, and finally puts a message in
 * the status bar. mnuKV_Plots_Click starts the plot viewer on the answers folder. viewPlotFile
 * checks the viewer and the plot file, passes the file's name and folder to the run port, then
 * starts the viewer on that file.
 */
#include "runs/OutputViewing.h"

#include "platform/Dialogs.h"
#include "platform/Processes.h"
#include "platform/RuntimeError.h"
#include "services/Launching.h"
#include "services/AppState.h"
#include "services/CommonFiles.h"
#include "services/Context.h"
#include "services/MainWindowPort.h"
#include "services/RunPort.h"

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
    // A true result means the system opened the file, and nothing more is done.
    if (ctx.processes.shellExecute(QStringLiteral("Open"), output, WindowState::Maximized))
        return;
    // No program here opens text files: the output is shown in the program itself.
    if (ctx.main && ctx.main->showOutputPane())
        return;
    // This status message is reached only when neither the system nor the output pane showed the
    // file.
    if (ctx.main)
        ctx.main->showStatus(QStringLiteral("Could not open ") + output);
}

void mnuKV_Plots_Click(Context& ctx)
{
    if (!plotViewerExists(ctx)) {
        ctx.dialogs.message(QStringLiteral("Plots.exe file not found."),
                            QStringLiteral("Plots File missing! Did you re-boot since installing this software?\r\n"
                                           "If not, please re-boot.  Otherwise you must re-install the KV-Win program."),
                            MsgIcon::Exclamation);
        return;
    }
    // The viewer takes the answers folder with its trailing backslash.
    startProgram(ctx, plotViewerCommand(ctx, ctx.state.paths.AnswersDir + QStringLiteral("\\")), WindowState::Normal);
}

void viewPlotFile(Context& ctx, const QString& plotFile)
{
    if (!plotViewerExists(ctx)) {
        // Reused for its missing-viewer message.
        mnuKV_Plots_Click(ctx); // says the viewer is missing
        return;
    }
    if (!mdlCommonFiles::FileExists(ctx, plotFile)) {
        if (ctx.main)
            ctx.main->showStatus(plotFile + QStringLiteral(" is not there; the run may have been stopped first."));
        return;
    }
    // With no backslash the cut is -1, so the whole path becomes the name and the folder is empty.
    const qsizetype cut = plotFile.lastIndexOf(QLatin1Char('\\'));
    try {
        if (ctx.runs)
            ctx.runs->PlotFileName(plotFile.mid(cut + 1), plotFile.left(cut + 1));
    } catch (const RuntimeError&) {
        // The hand-over is for the viewer's own lists; the plot is named on its command line.
    }
    startProgram(ctx, plotViewerCommand(ctx, plotFile), WindowState::Maximized);
}

} // namespace kv
