#include "demos/DemoBrowser.h"

#include <QDate>

#include "platform/Cp1252.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/RuntimeError.h"
#include "platform/SystemInfo.h"
#include "services/AppState.h"
#include "services/CommonFiles.h"
#include "services/Context.h"
#include "services/MainWindowPort.h"

namespace kv {

DemoBrowser::DemoBrowser(Context& ctx) : m_ctx(ctx) {}

void DemoBrowser::build()
{
    if (m_ctx.main)
        m_ctx.main->Start_Path();
    ensureSettingsFile();
    const InstallPaths& paths = m_ctx.state.paths;
    // Submitting needs both SolverEnv and ToolsBaseDir. If either is empty, the flag is false
    // until the next build.
    m_submitEnabled = !paths.SolverEnv.isEmpty() && !paths.ToolsBaseDir.isEmpty();
    m_browserDirectory = demoDirectory();
    m_selectedDemoFile = demolists::selectedFileName(FeaturedDemo);
}

void DemoBrowser::ensureSettingsFile()
{
    const InstallPaths& paths = m_ctx.state.paths;
    if (paths.ProgramDir.isEmpty())
        return; // paths not resolved: no folder to mark
    // With no SettingsFile set, the marker goes in the program folder as KV-Win.ini, joined with a
    // backslash.
    const QString file = paths.SettingsFile.isEmpty() ? paths.ProgramDir + QStringLiteral("\\KV-Win.ini")
                                                      : paths.SettingsFile;
    try {
        // If either existence check finds the file, the write is skipped, so an existing marker is
        // never rewritten.
        if (mdlCommonFiles::FileExists(m_ctx, file) || m_ctx.fs.exists(file))
            return;
        // The line is "KV-Win™ Program", 17 spaces, the system's short date and CR LF. It is
        // written through cp1252::encode.
        const QString line = QStringLiteral("KV-Win\u2122 Program") + QString(17, QLatin1Char(' '))
                             + m_ctx.system.shortDate(QDate::currentDate()) + QStringLiteral("\r\n");
        m_ctx.fs.writeFile(file, cp1252::encode(line));
    } catch (const RuntimeError& e) {
        // A read-only or missing program folder: the browser works without the marker, but
        // File Exit waits for it, so the user is told once and Exit no longer waits.
        if (m_ctx.state.SettingsFileRefused)
            return;
        // The flag is set before the message, so a later failed call returns at the check above
        // without showing it again.
        m_ctx.state.SettingsFileRefused = true;
        m_ctx.dialogs.message(QString(),
                              QStringLiteral("Can't create '") + file + QStringLiteral("'.\r\nError # ")
                                  + QString::number(e.number()) + QStringLiteral(": ") + e.description()
                                  + QStringLiteral("\r\nFile Exit will end the program without it."),
                              MsgIcon::Exclamation);
    }
}

void DemoBrowser::selectRow(const QString& filename)
{
    m_selectedDemoFile = demolists::selectedFileName(filename);
}

QString DemoBrowser::answerName(const QString& demoFile)
{
    // Only a ".txt" ending picks ".txt", and any other name has ".kv" replaced. "Kepler.kv"
    // becomes "Kepler.out", and "^FIND-stmt.txt" becomes "^FIND-stmt.out". Since the match is
    // case-sensitive, a name holding no lower-case ".kv" comes back unchanged.
    const QString extension = demoFile.endsWith(QStringLiteral(".txt")) ? QStringLiteral(".txt")
                                                                        : QStringLiteral(".kv");
    return QString(demoFile).replace(extension, QStringLiteral(".out"), Qt::CaseSensitive);
}

DemoBrowser::Buttons DemoBrowser::refreshButtons()
{
    InstallPaths& paths = m_ctx.state.paths;
    // InstalledProgramDir is copied from ProgramDir on every refresh, before the file tests.
    paths.InstalledProgramDir = paths.ProgramDir;
    Buttons buttons;
    try {
        // DemoDir has no trailing backslash, so one is added here. answersDirectory already ends
        // in one.
        buttons.editEnabled = mdlCommonFiles::FileExists(
            m_ctx, paths.DemoDir + QLatin1Char('\\') + m_selectedDemoFile);
        buttons.viewEnabled = mdlCommonFiles::FileExists(m_ctx, answersDirectory() + answerName(m_selectedDemoFile));
    } catch (const RuntimeError&) {
        // A drive that went away: nothing to edit or view there.
        buttons = Buttons{false, false};
    }
    return buttons;
}

QString DemoBrowser::demoDirectory() const
{
    return m_ctx.state.paths.DemoDir;
}

QString DemoBrowser::answersDirectory() const
{
    return m_ctx.state.paths.AnswersDir + QLatin1Char('\\');
}

} // namespace kv
