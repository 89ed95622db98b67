/*
 * Runs the shipped search launcher under /bin/sh with PATH set to a temporary folder of fake
 * tools, each a small script that records its arguments in a ".called" file beside it. The tests
 * vary which fakes exist and then check which tool the launcher chose and with what arguments.
 * With a terminal and a pager, it pages the demo files; without either, it hands the demo folder
 * to xdg-open; with no tools at all, it says so on standard error and still exits with 0. The real
 * dirname is linked into the folder before each test because the launcher needs it.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace {

const QString Launcher = QStringLiteral(KVWIN_INSTALLATION_DIR "/drive_c/BK-Tools/KV-Win/list-kv.pif");
// canonicalPath gives an empty string if the demo folder is missing, and every expectation built
// from it would then fail.
const QString DemoDir = QDir(QStringLiteral(KVWIN_INSTALLATION_DIR "/drive_c/BK-Tools/KV-Win/demos/all"))
                            .canonicalPath();

// The shipped search launcher, run with a PATH of our own: the tools it looks for are
// small scripts that write down how they were called.
class SearchLauncher : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_bin.isValid());
        // The launcher finds its own folder with dirname.
        const QString dirname = QStandardPaths::findExecutable(QStringLiteral("dirname"));
        ASSERT_FALSE(dirname.isEmpty());
        ASSERT_TRUE(QFile::link(dirname, m_bin.filePath(QStringLiteral("dirname"))));
    }

    // A tool that writes its arguments, one a line, to <name>.called.
    void addTool(const QString& name)
    {
        const QString path = m_bin.filePath(name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Writes each argument on its own line to "$0.called", that is, beside the script.
        f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.called\"\n");
        f.close();
        // Made executable only after closing, so the launcher can run it through PATH.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The arguments the tool was called with, or nullopt when it was not called.
    std::optional<QStringList> callOf(const QString& name) const
    {
        QFile f(m_bin.filePath(name + QStringLiteral(".called")));
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        // Empty parts are skipped, which drops the trailing line break but would also hide an
        // empty argument.
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    int run()
    {
        QProcess process;
        // A fresh environment holding only PATH, so no other variables reach the launcher.
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), m_bin.path());
        process.setProcessEnvironment(env);
        process.start(QStringLiteral("/bin/sh"), {Launcher});
        // Waits at most 30 seconds; EXPECT rather than ASSERT because the method returns a value.
        EXPECT_TRUE(process.waitForFinished(30000));
        m_stderr = QString::fromUtf8(process.readAllStandardError());
        return process.exitCode();
    }

    QTemporaryDir m_bin;
    QString m_stderr;
};

TEST_F(SearchLauncher, PagesTheDemoCodesInATerminal)
{
    addTool(QStringLiteral("x-terminal-emulator"));
    addTool(QStringLiteral("less"));
    addTool(QStringLiteral("xdg-open"));

    EXPECT_EQ(run(), 0);

    const auto terminal = callOf(QStringLiteral("x-terminal-emulator"));
    ASSERT_TRUE(terminal);
    const QStringList demos = QDir(DemoDir).entryList({QStringLiteral("*.kv")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(demos.isEmpty());
    // The four fixed arguments are followed by one path for each .kv file in the demo folder.
    ASSERT_EQ(terminal->size(), 4 + demos.size());
    EXPECT_EQ(terminal->mid(0, 4), (QStringList{"-e", "less", "-i", "--"}));
    for (const QString& file : terminal->mid(4))
        EXPECT_TRUE(file.startsWith(DemoDir + QLatin1Char('/')) && file.endsWith(QStringLiteral(".kv")))
            << file.toStdString();
    // xdg-open is only a fallback and is not called when a terminal with a pager exists.
    EXPECT_FALSE(callOf(QStringLiteral("xdg-open")));
}

TEST_F(SearchLauncher, OpensTheDemoFolderWithoutATerminal)
{
    addTool(QStringLiteral("less"));
    addTool(QStringLiteral("xdg-open"));

    EXPECT_EQ(run(), 0);

    EXPECT_EQ(callOf(QStringLiteral("xdg-open")), QStringList{DemoDir});
}

TEST_F(SearchLauncher, OpensTheDemoFolderWithoutAPager)
{
    addTool(QStringLiteral("x-terminal-emulator"));
    addTool(QStringLiteral("xdg-open"));

    EXPECT_EQ(run(), 0);

    EXPECT_EQ(callOf(QStringLiteral("xdg-open")), QStringList{DemoDir});
    // Without a pager, the terminal is not used at all.
    EXPECT_FALSE(callOf(QStringLiteral("x-terminal-emulator")));
}

TEST_F(SearchLauncher, SaysSoWhenNothingCanShowTheCodes)
{
    // The exit code stays 0 even when nothing can show the codes; only the standard error text
    // tells this case apart.
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(m_stderr.contains(QStringLiteral("list-kv.pif: no terminal with a pager"))) << m_stderr.toStdString();
}

} // namespace
