/*
 * Derives every installation path from the program directory. The tools base directory is the part
 * before the first backslash that stands after the drive root.
 */
#include "services/InstallPaths.h"

namespace kv {

namespace {

// VB's Trim: blanks only.
QString trimBlanks(const QString& s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && s.at(begin) == QLatin1Char(' '))
        ++begin;
    while (end > begin && s.at(end - 1) == QLatin1Char(' '))
        --end;
    return s.mid(begin, end - begin);
}

} // namespace

std::optional<InstallPaths> computeInstallPaths(const QString& programDir, const QString& solverEnv)
{
    InstallPaths paths;
    paths.ProgramDir = programDir;
    paths.ProgramSubDir = QStringLiteral("\\KV-Win");
    paths.SolverEnv = solverEnv;

    // The first "\" from character 4 on ends the tools base directory: C:\BK-Tools\KV-Win -> C:\BK-Tools.
    const qsizetype p = programDir.indexOf(QLatin1Char('\\'), 3) + 1; // 1-based, 0 when absent
    // A path with no backslash from index 3 on is refused: "C:\KV" has none past its root.
    if (p == 0)
        return std::nullopt;
    paths.ToolsBaseDir = trimBlanks(programDir.left(p - 1));
    // Trimming blanks may shorten the base. Fewer than 4 characters is refused, for example "C:\"
    // when the next backslash stands at index 3.
    if (paths.ToolsBaseDir.size() < 4)
        return std::nullopt;

    paths.InstalledProgramDir = paths.ToolsBaseDir + paths.ProgramSubDir;
    paths.UserDir = programDir + QStringLiteral("\\User");
    paths.DemoDir = programDir + QStringLiteral("\\demos\\all");
    paths.AnswersDir = paths.DemoDir + QStringLiteral("\\answers");
    // The viewer sits one folder above the program folder; the path keeps the ".." as written.
    paths.PlotViewer = programDir + QStringLiteral("\\..\\plots.exe");
    paths.SettingsFile = programDir + QStringLiteral("\\KV-Win.ini");
    return paths;
}

} // namespace kv
