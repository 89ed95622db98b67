/*
 * Checks that WriteRestartScript writes a .reg script in the tools base folder, runs regedit on it
 * as a built-in command, copies the DOSstart.bnk marker to DOSstart.tmp and leaves the RunOnce
 * value. A parameterized case repeats the check with the installation on drive C and on an added
 * drive D. Other tests cover a second call and a script path that cannot be written.
 */
#include "RunsTestSupport.h"

#include "services/RestartScript.h"

namespace kv::test {
namespace {

// The current-user key that the script imports into. Tests read it back from the fake registry to
// see that the import took effect.
const QString RunOnceKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce");

struct ScriptRow
{
    const char* name;
    QChar drive;
    // The exact value line the script must hold. Each backslash of the program path appears
    // doubled in the file, as .reg string values require.
    QByteArray valueLine;
};

class RestartScript : public ::testing::TestWithParam<ScriptRow>
{
};

TEST_P(RestartScript, WritesImportsAndCopiesTheMarker)
{
    const ScriptRow& row = GetParam();
    RunsHarness h;
    const QString programDir = QString(row.drive) + QStringLiteral(":\\BK-Tools\\KV-Win");
    // The harness starts with drive C only, so another drive must be added before files can be
    // laid on it.
    if (row.drive != QLatin1Char('C'))
        h.env.addDrive(row.drive);
    h.setProgramDir(programDir);
    h.env.writeFile(programDir + "\\DOSstart.bnk", "marker\r\n");
    const QString script = QString(row.drive) + QStringLiteral(":\\BK-Tools\\re-start.reg");

    ASSERT_TRUE(WriteRestartScript(h.ctx, QStringLiteral("KV-Win")));

    // The whole file is compared byte for byte: the header, a blank line, the bracketed key and
    // the value line, each ended by CRLF.
    EXPECT_EQ(h.env.readFile(script),
              QByteArray("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce]\r\n")
                  + row.valueLine + "\r\n");
    // The import is recorded as a built-in command rather than a started process, which the empty
    // started list below confirms.
    EXPECT_EQ(h.env.processes->builtins.value(0), QStringLiteral("regedit /s ") + script);
    EXPECT_EQ(h.env.readFile(programDir + "\\DOSstart.tmp"), QByteArray("marker\r\n"));
    EXPECT_TRUE(h.env.processes->started.isEmpty());
    // The registry holds the path with single backslashes, unlike the escaped text in the script.
    const auto value = h.env.registry->value(RootKey::CurrentUser, RunOnceKey, "KV-Win startup");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->text, programDir + QStringLiteral("\\KV-Win.exe"));
}

INSTANTIATE_TEST_SUITE_P(
    Drives, RestartScript,
    ::testing::Values(ScriptRow{"DriveC", QLatin1Char('C'), "\"KV-Win startup\"=\"C:\\\\BK-Tools\\\\KV-Win\\\\KV-Win.exe\""},
                      ScriptRow{"DriveD", QLatin1Char('D'), "\"KV-Win startup\"=\"D:\\\\BK-Tools\\\\KV-Win\\\\KV-Win.exe\""}),
    [](const auto& info) { return std::string(info.param.name); });

// Two calls give an identical script and still exactly one value name under RunOnce, so a repeat
// neither appends nor duplicates.
TEST(RestartScriptTwice, OverwritesTheScriptAndLeavesOneValue)
{
    RunsHarness h;
    ASSERT_TRUE(WriteRestartScript(h.ctx, QStringLiteral("KV-Win")));
    const QByteArray first = h.env.readFile("C:\\BK-Tools\\re-start.reg");

    ASSERT_TRUE(WriteRestartScript(h.ctx, QStringLiteral("KV-Win")));

    EXPECT_EQ(h.env.readFile("C:\\BK-Tools\\re-start.reg"), first);
    EXPECT_EQ(h.env.registry->valueNames(RootKey::CurrentUser, RunOnceKey), QStringList{QStringLiteral("KV-Win startup")});
}

TEST(RestartScriptFailure, UnwritableScriptAnswersFalseAndSkipsTheRest)
{
    RunsHarness h;
    // A tools base folder on a drive that is not there: the script cannot be written.
    h.state.paths.ToolsBaseDir = QStringLiteral("Q:\\BK-Tools");

    // When the script cannot be written, the function returns false before the regedit command,
    // the marker copy or any message box.
    EXPECT_FALSE(WriteRestartScript(h.ctx, QStringLiteral("KV-Win")));

    EXPECT_TRUE(h.env.processes->builtins.isEmpty());
    EXPECT_FALSE(h.env.exists(ProgramDir + "\\DOSstart.tmp"));
    EXPECT_EQ(h.env.dialogs.requestCount(), 0);
}

} // namespace
} // namespace kv::test
