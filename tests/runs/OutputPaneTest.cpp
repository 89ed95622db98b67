#include "RunsTestSupport.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

#include "platform/Processes.h"
#include "runs/OutputPane.h"
#include "runs/RunWatch.h"
#include "support/Wait.h"

namespace kv::test {
namespace {

const QString OutputFile = QStringLiteral("C:\\BK-Tools\\KV-Win\\User\\~kv-out.txt");

class OutputPaneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env.layInstallation();
        pane = std::make_unique<OutputPane>(*env.ctx);
        pane->show();
    }
    QString shown() const { return pane->view()->toPlainText(); }
    bool shows(const QString& text) const
    {
        return eventually([&] { return shown() == text; }, 10000);
    }
    void append(const QByteArray& bytes)
    {
        QFile f(env.host(OutputFile));
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(bytes);
    }

    TestEnvironment env;
    std::unique_ptr<OutputPane> pane;
};

TEST_F(OutputPaneTest, FollowsTheFileAsItIsWrittenRewrittenAndAppended)
{
    pane->setOutputFile(OutputFile);
    EXPECT_EQ(shown(), QString());

    // Appears (written whole, as the run-time does), is appended to, then replaced.
    env.writeFile(OutputFile, " Korvane run\r\n Program : test1.kv\r\n");
    EXPECT_TRUE(shows(QStringLiteral(" Korvane run\n Program : test1.kv\n"))) << shown().toStdString();
    append(" x = 1.5\r\n");
    EXPECT_TRUE(shows(QStringLiteral(" Korvane run\n Program : test1.kv\n x = 1.5\n"))) << shown().toStdString();
    env.writeFile(OutputFile, "Caf\xe9 \x80 5\r\n");
    EXPECT_TRUE(shows(QStringLiteral("Caf\u00e9 \u20ac 5\n"))) << shown().toStdString();
}

TEST_F(OutputPaneTest, ARunClearsItAndNamesFileAndTimeUntilItsOutputComes)
{
    env.writeFile(OutputFile, "the last run's output\r\n");
    pane->setOutputFile(OutputFile);
    EXPECT_TRUE(shows(QStringLiteral("the last run's output\n")));

    const QDateTime when(QDate(2026, 3, 1), QTime(10, 42, 7));
    pane->beginRun(QStringLiteral("c:\\bk-tools\\kv-win\\user\\test1.kv"), when);
    const QString header = QStringLiteral("Run of c:\\bk-tools\\kv-win\\user\\test1.kv at 10:42:07");
    EXPECT_EQ(shown(), header);
    pane->reload();
    EXPECT_EQ(shown(), header) << "the old output must not come back";

    env.writeFile(OutputFile, " Normal end of Test1.\r\n");
    EXPECT_TRUE(shows(header + QStringLiteral("\n Normal end of Test1.\n"))) << shown().toStdString();
}

TEST_F(OutputPaneTest, HugeOutputShowsItsTailAndSaysHowMuchWasLeftOut)
{
    QByteArray line(99, 'x');
    line += "\r\n";
    QByteArray big;
    big.reserve(20 * 1024 * 1024 + 200);
    for (int i = 0; big.size() < 20 * 1024 * 1024; ++i)
        big += line;
    big += "LAST LINE\r\n";
    env.writeFile(OutputFile, big);

    pane->setOutputFile(OutputFile);
    const QString text = shown();
    EXPECT_TRUE(text.endsWith(QStringLiteral("LAST LINE\n")));
    EXPECT_LE(text.size(), OutputPane::MaxShownBytes + 200);
    EXPECT_TRUE(text.startsWith(QStringLiteral("[... 19.5 MB of earlier output left out"))) << text.left(120).toStdString();
    // Whole lines only.
    EXPECT_TRUE(text.section(QLatin1Char('\n'), 1, 1) == QString(99, QLatin1Char('x')));

    const OutputTail tail = readOutputTail(env.host(OutputFile), OutputPane::MaxShownBytes);
    EXPECT_EQ(tail.leftOut + tail.text.size() + tail.text.count(QLatin1Char('\n')), big.size());
}

TEST_F(OutputPaneTest, ClickingAnErrorLineReportsItsPlace)
{
    env.writeFile(OutputFile, " Korvane run\r\nc:\\bk-tools\\kv-win\\user\\test1.kv(2): no Model named M\r\n end\r\n");
    pane->setOutputFile(OutputFile);
    pane->resize(600, 300);
    QSignalSpy spy(pane.get(), &OutputPane::errorLineActivated);
    OutputView* view = pane->view();

    auto clickLine = [&](int blockNumber) {
        const QTextCursor cursor(view->document()->findBlockByNumber(blockNumber));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(10, view->cursorRect(cursor).center().y()));
    };
    clickLine(0);
    clickLine(2);
    EXPECT_EQ(spy.count(), 0);
    clickLine(1);
    ASSERT_EQ(spy.count(), 1);
    const auto location = spy.at(0).at(0).value<ErrorLocation>();
    EXPECT_EQ(location.file, QStringLiteral("c:\\bk-tools\\kv-win\\user\\test1.kv"));
    EXPECT_EQ(location.line, 2);
}

struct EndRow
{
    const char* name;
    QByteArray script;
    QString expected; // a regular expression
};

class LauncherWatch : public ::testing::TestWithParam<EndRow>
{
};

// The status texts for a launcher that ends well and one that ends with a code; the
// start does not wait for either.
TEST_P(LauncherWatch, SaysHowTheRunEnded)
{
    const EndRow& row = GetParam();
    TestEnvironment env;
    env.layInstallation();
    env.writeFile(QStringLiteral("C:\\BK-Tools\\KV-Win\\run-KV-Linux.pif"), row.script);
    QFile::setPermissions(env.host(QStringLiteral("C:\\BK-Tools\\KV-Win\\run-KV-Linux.pif")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    PosixProcessService processes(*env.fs, *env.registry);
    RunWatch watch;
    processes.setObserver(&watch);
    QSignalSpy started(&watch, &RunWatch::runStarted);
    QSignalSpy ended(&watch, &RunWatch::runEnded);

    processes.start(QStringLiteral("C:\\BK-Tools\\KV-Win\\run-KV-Linux.pif test1 c:\\bk-tools\\kv-win\\user c: c:\\bk-tools "),
                    WindowState::Normal);
    ASSERT_EQ(started.count(), 1);
    EXPECT_EQ(started.at(0).at(0).toString(), QStringLiteral("c:\\bk-tools\\kv-win\\user\\test1.kv"));
    EXPECT_EQ(watch.statusText(), QStringLiteral("Running test1.kv ..."));
    EXPECT_TRUE(watch.isRunning());

    ASSERT_TRUE(eventually([&] { return ended.count() == 1; }, 60000));
    EXPECT_FALSE(watch.isRunning());
    EXPECT_TRUE(QRegularExpression(row.expected).match(watch.statusText()).hasMatch()) << watch.statusText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LauncherWatch,
    ::testing::Values(EndRow{"Finished", "#!/bin/sh\nsleep 0.2\nexit 0\n", QStringLiteral(R"(^test1\.kv: finished in \d+\.\d s$)")},
                      EndRow{"EndedWithCode", "#!/bin/sh\nexit 2\n", QStringLiteral("^test1\\.kv: ended with code 2$")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RunWatchTexts, FollowOnlyTheCompileLaunchers)
{
    RunWatch watch;
    EXPECT_TRUE(watch.follows(QStringLiteral("C:\\BK-Tools\\KV-Win\\run-KV-Linux.pif a c:\\u c: c:\\bk-tools ")));
    EXPECT_TRUE(watch.follows(QStringLiteral("c:\\bk-tools\\kv-win\\RUN-KV-W9X.PIF a c:\\u c: c:\\bk-tools ")));
    EXPECT_FALSE(watch.follows(QStringLiteral("C:\\BK-Tools\\KV-Win\\run-sim.pif a")));
    EXPECT_FALSE(watch.follows(QStringLiteral("C:\\BK-Tools\\plots.exe C:\\x\\")));
    EXPECT_EQ(RunWatch::codeFilePath(QStringLiteral("C:\\K\\run-KV-Linux.pif fit c:\\my models c: c:\\bk-tools data.dat")),
              QStringLiteral("c:\\my models\\fit.kv"));
    EXPECT_EQ(RunWatch::endedText(QStringLiteral("a.kv"), 0, false, 3249), QStringLiteral("a.kv: finished in 3.2 s"));
    EXPECT_EQ(RunWatch::endedText(QStringLiteral("a.kv"), 2, false, 10), QStringLiteral("a.kv: ended with code 2"));
}

} // namespace
} // namespace kv::test
