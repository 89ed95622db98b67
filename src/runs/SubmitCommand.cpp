/*
 * Routes the Submit menu command. With a code document active, its path is split into the shared
 * CodeFileName and CodeFileDir and handed to the save check, which saves and runs it. Without one,
 * MySim.exe in the program folder is started on the data file name. RunMySim refuses Windows
 * versions above 4.10 and starts the program through run-sim.pif in the program folder.
 */
#include "runs/SubmitCommand.h"

#include "platform/Dialogs.h"
#include "platform/RuntimeError.h"
#include "services/Launching.h"
#include "runs/SaveCheck.h"
#include "services/AppState.h"
#include "services/CodeDocument.h"
#include "services/CommonFiles.h"
#include "services/Context.h"
#include "services/MainWindowPort.h"

namespace kv {

namespace {

QString mySimPath(Context& ctx)
{
    return ctx.state.paths.ProgramDir + QStringLiteral("\\MySim.exe");
}

} // namespace

void mnuKV_Submit_Click(Context& ctx)
{
    try {
        if (CodeDocument* doc = ctx.main ? ctx.main->activeDocument() : nullptr) {
            // Filename may hold only the bare name after a save; FilePath keeps the folder,
            // so the run refers to the document's own file and not the current folder.
            const QString path = doc->FilePath().isEmpty() ? doc->Filename() : doc->FilePath();
            // SplitPath fills CodeFileDir through its out-argument and returns the name:
            // "C:\Work\a.kv" gives "a.kv" in "C:\Work", and a bare name gets the current
            // directory. CheckSaveAndRun reads both.
            ctx.state.CodeFileName = mdlCommonFiles::SplitPath(ctx, path, ctx.state.CodeFileDir);
            ctx.state.DemoFlag.clear();
            CheckSaveAndRun(ctx);
            return;
        }
        if (mdlCommonFiles::FileExists(ctx, mySimPath(ctx))) {
            RunMySim(ctx, ctx.state.DataFileName);
            return;
        }
        ctx.dialogs.message(QStringLiteral("No active file & No MySim.exe file."),
                            QStringLiteral("No MySim.exe file was found in your ") + ctx.state.paths.ProgramDir
                                + QStringLiteral(" directory."),
                            MsgIcon::Exclamation);
    } catch (const RuntimeError&) {
        // Nothing more to do; no error reaches the event loop.
    }
}

void RunMySim(Context& ctx, const QString& argument)
{
    if (!mdlCommonFiles::FileExists(ctx, mySimPath(ctx)))
        return;
    // "4.10" gives 410 and passes; "5.00" gives 500 and is refused.
    if (windowsVersionHundredths(mdlCommonFiles::GetWindowsVer(ctx)) > 410) {
        ctx.dialogs.message(QStringLiteral("An invalid Operating System. "),
                            QStringLiteral("MySim.exe requires Windows 95 or 98 in order to execute."),
                            MsgIcon::Exclamation);
        return;
    }
    // The program folder is made one command-line word; the argument is appended as it stands.
    startProgram(ctx,
                 mdlCommonFiles::CommandLineWord(ctx, ctx.state.paths.ProgramDir) + QStringLiteral("\\run-sim.pif ")
                     + argument,
                 WindowState::Normal);
}

} // namespace kv
