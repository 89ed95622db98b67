/*
 * Helpers that the run and view commands share for starting outside programs. A program that fails
 * to start shows in the main window's status bar rather than in a box, and the plot viewer's path
 * comes from the installation paths.
 */
#include "services/Launching.h"

#include <QLocale>
#include <cmath>

#include "platform/Dialogs.h"
#include "platform/RuntimeError.h"
#include "services/AppState.h"
#include "services/CommonFiles.h"
#include "services/Context.h"
#include "services/MainWindowPort.h"

namespace kv {

int windowsVersionHundredths(const QString& version)
{
    bool ok = false;
    // The C locale reads '.' as the decimal point whatever the user's locale. Rounding makes
    // "4.10" exactly 410, where 4.1 * 100 alone could fall just short. Text that does not parse
    // gives 0.
    const double value = QLocale::c().toDouble(version.trimmed(), &ok);
    return ok ? static_cast<int>(std::lround(value * 100.0)) : 0;
}

bool startProgram(Context& ctx, const QString& commandLine, WindowState state)
{
    try {
        ctx.processes.start(commandLine, state);
        return true;
    } catch (const RuntimeError&) {
        // Only the program, the first word of the command line, is named; without a main window
        // the failure is silent.
        if (ctx.main)
            ctx.main->showStatus(QStringLiteral("Could not start ")
                                 + PosixProcessService::splitCommandLine(commandLine).value(0));
        return false;
    }
}

bool shellExecuteReported(Context& ctx, const QString& operation, const QString& target, WindowState state)
{
    if (ctx.processes.shellExecute(operation, target, state))
        return true;
    if (ctx.main)
        ctx.main->showStatus(QStringLiteral("Could not open ") + target);
    return false;
}

bool plotViewerExists(Context& ctx)
{
    return mdlCommonFiles::FileExists(ctx, ctx.state.paths.PlotViewer);
}

bool plotViewerThere(Context& ctx)
{
    if (plotViewerExists(ctx))
        return true;
    ctx.dialogs.message(QStringLiteral("Plots.exe file not found."),
                        QStringLiteral("Plots File missing! Did you re-boot since installing this software?\r\n"
                                       "If not, please re-boot.  Otherwise you must re-install the KV-Win program."),
                        MsgIcon::Exclamation);
    return false;
}

QString plotViewerCommand(Context& ctx, const QString& argument)
{
    // A path with blanks becomes its short form, so the viewer receives it as a single argument.
    return mdlCommonFiles::CommandLineWord(ctx, ctx.state.paths.PlotViewer) + QLatin1Char(' ')
        + mdlCommonFiles::CommandLineWord(ctx, argument);
}

} // namespace kv
