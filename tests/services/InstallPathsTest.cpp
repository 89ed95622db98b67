/*
 * Tests computeInstallPaths, which derives every folder the program uses from the program folder
 * and takes the solver environment as given. The tools base is the trimmed text before the first
 * backslash found from character four on, counting from one; it must keep at least four
 * characters. The installed folder is that base plus \KV-Win, whatever the real folder was, and no
 * result is returned when no base qualifies.
 */
#include <gtest/gtest.h>

#include "services/InstallPaths.h"

using namespace kv;

TEST(InstallPaths, DerivedFromTheProgramDirectory)
{
    const auto paths = computeInstallPaths(QStringLiteral("C:\\BK-Tools\\KV-Win"), QStringLiteral("c:\\solvers"));
    ASSERT_TRUE(paths);
    EXPECT_EQ(paths->ProgramDir, QStringLiteral("C:\\BK-Tools\\KV-Win"));
    EXPECT_EQ(paths->ProgramSubDir, QStringLiteral("\\KV-Win"));
    EXPECT_EQ(paths->ToolsBaseDir, QStringLiteral("C:\\BK-Tools"));
    EXPECT_EQ(paths->InstalledProgramDir, QStringLiteral("C:\\BK-Tools\\KV-Win"));
    EXPECT_EQ(paths->SolverEnv, QStringLiteral("c:\\solvers"));
    EXPECT_EQ(paths->UserDir, QStringLiteral("C:\\BK-Tools\\KV-Win\\User"));
    EXPECT_EQ(paths->DemoDir, QStringLiteral("C:\\BK-Tools\\KV-Win\\demos\\all"));
    EXPECT_EQ(paths->AnswersDir, QStringLiteral("C:\\BK-Tools\\KV-Win\\demos\\all\\answers"));
    EXPECT_EQ(paths->PlotViewer, QStringLiteral("C:\\BK-Tools\\KV-Win\\..\\plots.exe"));
    EXPECT_EQ(paths->SettingsFile, QStringLiteral("C:\\BK-Tools\\KV-Win\\KV-Win.ini"));
}

TEST(InstallPaths, ToolsBaseIsEverythingBeforeTheFirstBackslashFromCharacterFour)
{
    // Traces: in " C:\\X\\KV-Win" the fourth character is already a backslash, so the base is "
    // C:", trimmed to "C:", two characters, and nothing is returned; in "C:\\B\\KV-Win" the
    // backslash is fifth, giving "C:\\B" of exactly four characters.
    struct Row { const char* name; QString programDir; std::optional<QString> toolsBase; QString installed; } rows[] = {
        {"installed elsewhere", QStringLiteral("D:\\Tools\\Other\\Build"), QStringLiteral("D:\\Tools"),
         QStringLiteral("D:\\Tools\\KV-Win")},
        {"blanks trimmed", QStringLiteral("C:\\ BK \\KV-Win"), QStringLiteral("C:\\ BK"), QStringLiteral("C:\\ BK\\KV-Win")},
        {"no folder below the base", QStringLiteral("C:\\BK-Tools"), std::nullopt, {}},
        {"drive root", QStringLiteral("C:\\"), std::nullopt, {}},
        {"backslash at character four", QStringLiteral("C:\\\\KV-Win"), std::nullopt, {}},
        {"trimmed base shorter than four characters", QStringLiteral(" C:\\X\\KV-Win"), std::nullopt, {}},
        {"base of exactly four characters", QStringLiteral("C:\\B\\KV-Win"), QStringLiteral("C:\\B"),
         QStringLiteral("C:\\B\\KV-Win")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto paths = computeInstallPaths(row.programDir, {});
        // Stops the row before the optional is dereferenced when presence differs.
        ASSERT_EQ(paths.has_value(), row.toolsBase.has_value());
        if (paths) {
            EXPECT_EQ(paths->ToolsBaseDir, *row.toolsBase);
            EXPECT_EQ(paths->InstalledProgramDir, row.installed);
        }
    }
}
