/*
 * Turns the shared state's code file into a launcher command line. It checks the extension and the
 * installation, asks before replacing a run that is still going, writes the restart script and
 * starts the launcher that fits the Windows version. It also maps a data file name to the plot
 * file name handed to the plot viewer.
 */
#include "runs/RunRequest.h"

#include "platform/Dialogs.h"
#include "platform/Processes.h"
#include "runs/RunWatch.h"
#include "services/Launching.h"
#include "services/AppState.h"
#include "services/CommonFiles.h"
#include "services/Context.h"
#include "services/RegistryApi.h"
#include "services/RestartScript.h"

namespace kv {

RunRequest::RunRequest(Context& ctx, QObject* parent) : QObject(parent), m_ctx(ctx)
{
}

RunRequest::~RunRequest()
{
    // Clears the context's port only when it still points here, so a newer RunRequest is not cut
    // off.
    if (m_ctx.runs == this)
        m_ctx.runs = nullptr;
}

void RunRequest::RunCodeFile()
{
    AppState& s = m_ctx.state;
    const InstallPaths& paths = s.paths;

    // In demo mode the folder is the program's demo folder, whatever was chosen before.
    if (s.DemoFlag == QLatin1String("demo"))
        s.CodeFileDir = paths.ToolsBaseDir + paths.ProgramSubDir + QStringLiteral("\\demos\\all");

    // A missing file gives an empty short path and so fails the type check below.
    const QString shortPath = mdlCommonFiles::ShortPath(m_ctx, s.CodeFileDir + QLatin1Char('\\') + s.CodeFileName);
    // SplitPath takes the short path apart into the file name it returns and the folder it writes
    // back into CodeFileDir.
    s.CodeFileName = mdlCommonFiles::SplitPath(m_ctx, shortPath, s.CodeFileDir);

    // The extension check ignores case, so "BEAM.KV" passes as well as "beam.kv".
    if (s.CodeFileName.right(3).toLower() != QLatin1String(".kv")) {
        m_ctx.dialogs.message(QStringLiteral("An invalid file name. "),
                              QStringLiteral("File names must end with a '.kv' ... this one didn't!\r\n"
                                             "Re-save this file with '.kv' ending and try running it again."),
                              MsgIcon::Exclamation);
        return;
    }
    // Only the base name is passed on. Base "beam" in "c:\work" gives "beam c:\work c: <tools
    // base> <data file>". The folder is not quoted, so RunWatch::codeFilePath rebuilds a folder
    // containing blanks by reading up to the drive word.
    s.CodeFileName.chop(3);

    // The tools base folder goes as stored unless a blank would split it.
    const QString arguments = s.CodeFileName + QLatin1Char(' ') + s.CodeFileDir + QLatin1Char(' ')
        + s.CodeFileDir.left(2).toLower() + QLatin1Char(' ')
        + mdlCommonFiles::CommandLineWord(m_ctx, paths.ToolsBaseDir).toLower() + QLatin1Char(' ') + s.DataFileName;

    // The check runs before any earlier run is stopped or the restart script is written, so a
    // broken installation changes nothing.
    if (!mdlCommonFiles::FileExists(m_ctx, paths.ProgramDir + QStringLiteral("\\DOSstart.bnk"))) {
        m_ctx.dialogs.message(QStringLiteral("A KV-Win File is missing!"),
                              QStringLiteral("Re-Install KV-Win Program; if this continues please contact us.  "
                                             "Try running a Demo and see if this error occurs."),
                              MsgIcon::Exclamation);
        return;
    }

    // If the user refuses to stop the run that is going, nothing is written or started.
    if (!stopEarlierRun())
        return;

    WriteRestartScript(m_ctx, QStringLiteral("KV-Win"));

    const QString version = mdlCommonFiles::GetWindowsVer(m_ctx);
    // For example, a value of 410 selects the W9x launcher and 500 selects the Linux one. A value
    // of 400 or less stops here.
    const int hundredths = windowsVersionHundredths(version);
    if (hundredths <= 400) {
        m_ctx.dialogs.message(QStringLiteral("GetWindowsVer = ") + version,
                              QStringLiteral("Sorry, requires Windows 3.3 or newer!"), MsgIcon::Exclamation);
        return;
    }
    // RunWatch follows only these two launcher names, compared in lower case. Renaming either
    // means changing RunWatch::follows as well.
    const QString launcher = hundredths <= 411 ? QStringLiteral("\\run-KV-W9x.pif ")
                                               : QStringLiteral("\\run-KV-Linux.pif ");

    // The program folder is made a single word so a blank in it cannot split the command. The
    // launcher is started without waiting.
    startProgram(m_ctx, mdlCommonFiles::CommandLineWord(m_ctx, paths.ProgramDir) + launcher + arguments,
                 WindowState::Normal);
}

bool RunRequest::stopEarlierRun()
{
    // Every run writes the one output file of the user folder: two at once would mix it.
    const QStringList going = m_ctx.processes.followedRunning();
    // Only the first followed command line is named in the question, but stopFollowed ends all of
    // them.
    if (going.isEmpty())
        return true;
    if (m_ctx.dialogs.message(QStringLiteral("A run is still going"),
                              QStringLiteral("The run of ") + RunWatch::codeFilePath(going.first())
                                  + QStringLiteral(" has not ended yet.\r\nStop it and start this run?"),
                              MsgIcon::Question, MsgButtons::YesNo)
        != MsgAnswer::Yes)
        return false;
    m_ctx.processes.stopFollowed();
    return true;
}

QString RunRequest::plotFileFor(const QString& name)
{
    // The suffix check is case-sensitive, so "A.GIF" is converted, to "a_gif.plt".
    if (name.isEmpty() || name.endsWith(QLatin1String(".gif")) || name.endsWith(QLatin1String(".plt")))
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return (name + QStringLiteral(".plt")).toLower();
    // Only the last dot is replaced: "Curve.dat" gives "curve_dat.plt" and "a.b.c" gives
    // "a.b_c.plt".
    return (name.left(dot) + QLatin1Char('_') + name.mid(dot + 1) + QStringLiteral(".plt")).toLower();
}

void RunRequest::PlotFileName(const QString& name, const QString& activeDir)
{
    mdlRegistryAPI::PlotHandOver(m_ctx, plotFileFor(name), activeDir);
}

} // namespace kv
