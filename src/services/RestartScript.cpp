/*
 * Writes a four-line REGEDIT4 file named re-start.reg in the tools base folder, encoded in CP1252.
 * The file adds a value under the current user's RunOnce key that points at the program's
 * executable. The file is then imported silently with regedit, and DOSstart.bnk is copied to
 * DOSstart.tmp. A RuntimeError from any of these steps ends the sequence at that point and comes
 * back as false.
 */
#include "services/RestartScript.h"

#include "platform/Cp1252.h"
#include "platform/FileSystem.h"
#include "platform/Processes.h"
#include "platform/RuntimeError.h"
#include "services/AppState.h"
#include "services/CommonFiles.h"
#include "services/Context.h"

namespace kv {

namespace {

// Four lines, CR LF ended.
QString restartScriptText(const QString& programDir, const QString& toolsBaseDir,
                          const QString& programSubDir, const QString& exeBaseName)
{
    const QString crlf = QStringLiteral("\r\n");
    // The tools base folder is always one level below the drive, so "\\" escapes every
    // separator of the value.
    const QString valueLine = QLatin1Char('"') + exeBaseName + QStringLiteral(" startup\"")
        + QLatin1Char('=') + QLatin1Char('"') + programDir.left(2) + QStringLiteral("\\\\")
        + toolsBaseDir.mid(3) + QLatin1Char('\\') + programSubDir + QStringLiteral("\\\\")
        + exeBaseName + QStringLiteral(".exe") + QLatin1Char('"');
    // The header line and a blank line come first, then the section line for the RunOnce key, then
    // the single value line; each line ends with CR LF.
    return QStringLiteral("REGEDIT4") + crlf + crlf
        + QStringLiteral("[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce]")
        + crlf + valueLine + crlf;
}

} // namespace

// The three steps run in this order, so the script exists on disk before the import command that
// reads it is started.
bool WriteRestartScript(Context& ctx, const QString& exeBaseName)
{
    const InstallPaths& paths = ctx.state.paths;
    try {
        // The path is DOS-style with a backslash separator, the form ctx.fs and the regedit
        // command line are given here.
        const QString script = paths.ToolsBaseDir + QStringLiteral("\\re-start.reg");
        ctx.fs.writeFile(script, cp1252::encode(restartScriptText(
                                     paths.ProgramDir, paths.ToolsBaseDir, paths.ProgramSubDir, exeBaseName)));
        ctx.processes.start(QStringLiteral("regedit /s ") + script, WindowState::Hidden);
        // This copy is made only after the write and the start of the import have not thrown.
        mdlCommonFiles::ShellCopy(ctx, paths.ProgramDir + QStringLiteral("\\DOSstart.bnk"),
                                  paths.ProgramDir + QStringLiteral("\\DOSstart.tmp"));
        return true;
    } catch (const RuntimeError&) {
        return false;
    }
}

} // namespace kv
