/*
 * Widget tests for OutputPane, which shows the run output file ~kv-out.txt, and for RunWatch,
 * which follows launcher processes and words how a run ended. The fixture lays an installation and
 * shows a pane. The tests write the output file through the environment and poll the pane's plain
 * text, since the pane picks up file changes on its own. The run tests call prepareRun, beginRun,
 * endRun and reload in a run's order, to check that output older than the run never shows under
 * its header. Clicks on error and plot lines are checked through the pane's signals, and
 * isPlotLine and plotFileOfLine are tested directly.
 */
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

// DOS path of the output file the pane is given; the tests write it through env.host.
const QString OutputFile = QStringLiteral("C:\\BK-Tools\\KV-Win\\User\\~kv-out.txt");

class OutputPaneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env.layInstallation();
        pane = std::make_unique<OutputPane>(*env.ctx);
        // Showing the pane gives its view a layout, which the click tests need to find a line's
        // position.
        pane->show();
    }
    QString shown() const { return pane->view()->toPlainText(); }
    bool shows(const QString& text) const
    {
        // Polls for up to 10 seconds, since the pane takes up a file change only some time after
        // it is made.
        return eventually([&] { return shown() == text; }, 10000);
    }
    void append(const QByteArray& bytes)
    {
        QFile f(env.host(OutputFile));
        // Append mode grows the existing file in place instead of writing a new one.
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
    // The file's CRLF line ends show as plain newlines.
    EXPECT_TRUE(shows(QStringLiteral(" Korvane run\n Program : test1.kv\n"))) << shown().toStdString();
    append(" x = 1.5\r\n");
    EXPECT_TRUE(shows(QStringLiteral(" Korvane run\n Program : test1.kv\n x = 1.5\n"))) << shown().toStdString();
    // The bytes 0xE9 and 0x80 are expected as é and €, as the Windows-1252 code page maps them.
    env.writeFile(OutputFile, "Caf\xe9 \x80 5\r\n");
    EXPECT_TRUE(shows(QStringLiteral("Caf\u00e9 \u20ac 5\n"))) << shown().toStdString();
}

TEST_F(OutputPaneTest, ARunClearsItAndNamesFileAndTimeUntilItsOutputComes)
{
    env.writeFile(OutputFile, "the last run's output\r\n");
    pane->setOutputFile(OutputFile);
    EXPECT_TRUE(shows(QStringLiteral("the last run's output\n")));

    const QDateTime when(QDate(2026, 3, 1), QTime(10, 42, 7));
    // beginRun replaces everything shown with a header naming the file and the time as hh:mm:ss.
    pane->beginRun(QStringLiteral("c:\\bk-tools\\kv-win\\user\\test1.kv"), when);
    const QString header = QStringLiteral("Run of c:\\bk-tools\\kv-win\\user\\test1.kv at 10:42:07");
    EXPECT_EQ(shown(), header);
    // reload reads the file again, yet the output written before the run must stay hidden.
    pane->reload();
    EXPECT_EQ(shown(), header) << "the old output must not come back";

    env.writeFile(OutputFile, " Normal end of Test1.\r\n");
    EXPECT_TRUE(shows(header + QStringLiteral("\n Normal end of Test1.\n"))) << shown().toStdString();
}

TEST_F(OutputPaneTest, HugeOutputShowsItsTailAndSaysHowMuchWasLeftOut)
{
    // Lines of 99 x's plus CRLF, 101 bytes each, are added until the buffer reaches 20 MiB. That
    // takes 207640 lines, or 20971640 bytes, and LAST LINE adds 11 more, within the 200 spare
    // bytes reserved.
    QByteArray line(99, 'x');
    line += "\r\n";
    QByteArray big;
    big.reserve(20 * 1024 * 1024 + 200);
    for (int i = 0; big.size() < 20 * 1024 * 1024; ++i)
        big += line;
    big += "LAST LINE\r\n";
    env.writeFile(OutputFile, big);

    // setOutputFile is expected to load the file at once, since shown() is read without polling.
    pane->setOutputFile(OutputFile);
    const QString text = shown();
    EXPECT_TRUE(text.endsWith(QStringLiteral("LAST LINE\n")));
    // The shown text is bounded by MaxShownBytes plus room for the left-out notice.
    EXPECT_LE(text.size(), OutputPane::MaxShownBytes + 200);
    EXPECT_TRUE(text.startsWith(QStringLiteral("[... 19.5 MB of earlier output left out"))) << text.left(120).toStdString();
    // Whole lines only.
    EXPECT_TRUE(text.section(QLatin1Char('\n'), 1, 1) == QString(99, QLatin1Char('x')));

    const OutputTail tail = readOutputTail(env.host(OutputFile), OutputPane::MaxShownBytes);
    // Each shown newline stands for a CRLF pair in the file. Adding one byte per newline to the
    // shown size and to leftOut must therefore give the file's full size; the text is ASCII, so
    // characters count as bytes.
    EXPECT_EQ(tail.leftOut + tail.text.size() + tail.text.count(QLatin1Char('\n')), big.size());
}

TEST_F(OutputPaneTest, ClickingAnErrorLineReportsItsPlace)
{
    env.writeFile(OutputFile, " Korvane run\r\nc:\\bk-tools\\kv-win\\user\\test1.kv(2): no Model named M\r\n end\r\n");
    pane->setOutputFile(OutputFile);
    // A fixed size lays out all three lines so each can be clicked.
    pane->resize(600, 300);
    QSignalSpy spy(pane.get(), &OutputPane::errorLineActivated);
    OutputView* view = pane->view();

    // Clicks 10 pixels from the left, at the vertical middle of the given block's line.
    auto clickLine = [&](int blockNumber) {
        const QTextCursor cursor(view->document()->findBlockByNumber(blockNumber));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(10, view->cursorRect(cursor).center().y()));
    };
    clickLine(0);
    clickLine(2);
    // The header and " end" lines are not of the form file(line): message, so clicking them emits
    // nothing.
    EXPECT_EQ(spy.count(), 0);
    clickLine(1);
    ASSERT_EQ(spy.count(), 1);
    const auto location = spy.at(0).at(0).value<ErrorLocation>();
    EXPECT_EQ(location.file, QStringLiteral("c:\\bk-tools\\kv-win\\user\\test1.kv"));
    // The file and the line number come from the text before the parentheses and inside them.
    EXPECT_EQ(location.line, 2);
}

// One launcher ending: a shell script to run as run-KV-Linux.pif, and a regular expression for the
// status text once it ends.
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
    // RunWatch is set as the process service's observer, which is how it learns of the start and
    // the end.
    processes.setObserver(&watch);
    QSignalSpy started(&watch, &RunWatch::runStarted);
    QSignalSpy ended(&watch, &RunWatch::runEnded);

    // The command line is the launcher followed by base name, folder, drive and tools folder, the
    // same words the launcher tests expect.
    processes.start(QStringLiteral("C:\\BK-Tools\\KV-Win\\run-KV-Linux.pif test1 c:\\bk-tools\\kv-win\\user c: c:\\bk-tools "),
                    WindowState::Normal);
    // The start is reported before start returns, and its code file is rebuilt from the folder and
    // base name with .kv appended.
    ASSERT_EQ(started.count(), 1);
    EXPECT_EQ(started.at(0).at(0).toString(), QStringLiteral("c:\\bk-tools\\kv-win\\user\\test1.kv"));
    EXPECT_EQ(watch.statusText(), QStringLiteral("Running test1.kv ..."));
    EXPECT_TRUE(watch.isRunning());

    // The end arrives later, so the test waits up to 60 seconds for runEnded.
    ASSERT_TRUE(eventually([&] { return ended.count() == 1; }, 60000));
    EXPECT_FALSE(watch.isRunning());
    EXPECT_TRUE(QRegularExpression(row.expected).match(watch.statusText()).hasMatch()) << watch.statusText().toStdString();
}

// Exit 2 with no output gives "run-time error, see Output", matching the row of endedText below
// that has no line.
INSTANTIATE_TEST_SUITE_P(
    Rows, LauncherWatch,
    ::testing::Values(EndRow{"Finished", "#!/bin/sh\nsleep 0.2\nexit 0\n", QStringLiteral(R"(^test1\.kv: finished in \d+\.\d s$)")},
                      EndRow{"EndedWithCode", "#!/bin/sh\nexit 2\n",
                             QStringLiteral("^test1\\.kv: stopped by a run-time error, see Output$")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RunWatchTexts, FollowOnlyTheCompileLaunchers)
{
    // Both compile launchers are followed, whatever their case; the simulation launcher and the
    // plot viewer are not.
    RunWatch watch;
    EXPECT_TRUE(watch.follows(QStringLiteral("C:\\BK-Tools\\KV-Win\\run-KV-Linux.pif a c:\\u c: c:\\bk-tools ")));
    EXPECT_TRUE(watch.follows(QStringLiteral("c:\\bk-tools\\kv-win\\RUN-KV-W9X.PIF a c:\\u c: c:\\bk-tools ")));
    EXPECT_FALSE(watch.follows(QStringLiteral("C:\\BK-Tools\\KV-Win\\run-sim.pif a")));
    EXPECT_FALSE(watch.follows(QStringLiteral("C:\\BK-Tools\\plots.exe C:\\x\\")));
    // The code file path keeps the blank in "c:\my models" and ignores the trailing data.dat word.
    EXPECT_EQ(RunWatch::codeFilePath(QStringLiteral("C:\\K\\run-KV-Linux.pif fit c:\\my models c: c:\\bk-tools data.dat")),
              QStringLiteral("c:\\my models\\fit.kv"));
}

// One case: a RunEnd and the exact text endedText should give for a file named a.kv.
struct EndTextRow
{
    const char* name;
    RunEnd end;
    QString expected;
};

// The run-time's exit status and the error lines of its output, in the user's words.
TEST(RunWatchTexts, SayHowTheRunEndedInTheUsersWords)
{
    const QString oneError = QStringLiteral("c:\\u\\a.kv(12): no Model named M\r\n");
    const QString threeErrors = oneError + QStringLiteral("c:\\u\\a.kv(14): x has no value\r\nc:\\u\\a.kv(15): y?\r\n");
    const QString runTime = QStringLiteral(" Levels  : 01\r\nc:\\u\\a.kv(20): division by zero\r\n"
                                           " Run of a stopped by the error above.\r\n");
    // RunEnd is given as exit code, two flags, elapsed milliseconds and output text. 3249 ms reads
    // as "3.2 s". Exit 1 counts the file(line) lines of the output as errors, and exit 2 takes the
    // line of the run-time error, 20 here. Both flags set read as stopped by the user, only the
    // first as ended abnormally. Exit 74 falls through to "ended with code".
    const EndTextRow rows[] = {
        {"finished", {0, false, false, 3249, {}}, QStringLiteral("a.kv: finished in 3.2 s")},
        {"one error", {1, false, false, 10, oneError}, QStringLiteral("a.kv: stopped: 1 error, see Output")},
        {"three errors", {1, false, false, 10, threeErrors}, QStringLiteral("a.kv: stopped: 3 errors, see Output")},
        {"errors not in the output", {1, false, false, 10, {}},
         QStringLiteral("a.kv: stopped by errors in the program, see Output")},
        {"run-time error", {2, false, false, 10, runTime}, QStringLiteral("a.kv: stopped by a run-time error on line 20")},
        {"run-time error, no line", {2, false, false, 10, {}},
         QStringLiteral("a.kv: stopped by a run-time error, see Output")},
        {"no convergence", {3, false, false, 10, {}}, QStringLiteral("a.kv: no convergence, see Output")},
        {"stopped by the user", {0, true, true, 10, {}}, QStringLiteral("a.kv: stopped by the user")},
        {"killed otherwise", {0, true, false, 10, {}}, QStringLiteral("a.kv: ended abnormally")},
        {"launcher's own failure", {74, false, false, 10, {}}, QStringLiteral("a.kv: ended with code 74")},
    };
    for (const EndTextRow& row : rows)
        EXPECT_EQ(RunWatch::endedText(QStringLiteral("a.kv"), row.end), row.expected) << row.name;
}

// A run so fast that it wrote its output before its start was reported: the file as it
// was before the program started is the old one, so the new text shows; and the file is
// read once more when the run ends, without waiting for the watcher.
TEST_F(OutputPaneTest, OutputOfAFastRunShowsEvenIfWrittenBeforeTheStartWasTold)
{
    env.writeFile(OutputFile, "the last run's output\r\n");
    pane->setOutputFile(OutputFile);
    const QDateTime when(QDate(2026, 3, 1), QTime(15, 1, 24));
    const QString header = QStringLiteral("Run of c:\\bk-tools\\kv-win\\user\\arg1.kv at 15:01:24");

    // prepareRun takes the file as it is before the program starts, so the text written next,
    // before beginRun, counts as new and shows under the header at once.
    pane->prepareRun();
    env.writeFile(OutputFile, "arg1.kv(3): no Model named M\r\n");
    pane->beginRun(QStringLiteral("c:\\bk-tools\\kv-win\\user\\arg1.kv"), when);
    EXPECT_EQ(shown(), header + QStringLiteral("\narg1.kv(3): no Model named M\n"));

    pane->prepareRun();
    pane->beginRun(QStringLiteral("c:\\bk-tools\\kv-win\\user\\arg1.kv"), when);
    EXPECT_EQ(shown(), header);
    env.writeFile(OutputFile, " Normal end of Arg1.\r\n");
    // endRun(false) reads the file again itself, so the output shows with no polling.
    pane->endRun(false);
    EXPECT_EQ(shown(), header + QStringLiteral("\n Normal end of Arg1.\n"));
}

// A run the user stopped shows no earlier output as its own, even when the folder changes.
TEST_F(OutputPaneTest, AStoppedRunSaysSoAndShowsNoOldOutput)
{
    env.writeFile(OutputFile, "the last run's output\r\n");
    pane->setOutputFile(OutputFile);
    const QDateTime when(QDate(2026, 3, 1), QTime(9, 0, 0));
    pane->prepareRun();
    pane->beginRun(QStringLiteral("c:\\bk-tools\\kv-win\\user\\long.kv"), when);
    // endRun(true) puts "Stopped by the user." under the header.
    pane->endRun(true);
    const QString stopped = QStringLiteral("Run of c:\\bk-tools\\kv-win\\user\\long.kv at 09:00:00\nStopped by the user.");
    EXPECT_EQ(shown(), stopped);
    // A change to another file in the User folder, followed by reload, must still not bring back
    // the earlier output.
    env.writeFile(QStringLiteral("C:\\BK-Tools\\KV-Win\\User\\other.txt"), "x");
    pane->reload();
    EXPECT_EQ(shown(), stopped);
}

// A plot line is a link too: it opens the plot file the run-time wrote for it.
TEST_F(OutputPaneTest, ClickingAPlotLineNamesItsPlotFile)
{
    // Blocks: 0 the header, 1 the Program line naming damped.kv, 2 the first plot, 3 a printed
    // value, 4 the second plot.
    env.writeFile(OutputFile, " Korvane\x99 5.12 compiler and run-time\r\n"
                              " Program : c:\\bk-tools\\kv-win\\user\\damped.kv\r\n"
                              " Plot t, x  (201 points)  Damped spring\r\n"
                              " x = 1.5\r\n"
                              " Plot t, v  (201 points)\r\n");
    pane->setOutputFile(OutputFile);
    pane->resize(600, 300);
    QSignalSpy spy(pane.get(), &OutputPane::plotActivated);
    OutputView* view = pane->view();
    auto clickLine = [&](int blockNumber) {
        const QTextCursor cursor(view->document()->findBlockByNumber(blockNumber));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(10, view->cursorRect(cursor).center().y()));
    };
    clickLine(3);
    EXPECT_EQ(spy.count(), 0);
    clickLine(2);
    clickLine(4);
    ASSERT_EQ(spy.count(), 2);
    // The first plot takes the program's base name with .plt and the second adds _2; the expected
    // paths share OutputFile's folder.
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("C:\\BK-Tools\\KV-Win\\User\\damped.plt"));
    EXPECT_EQ(spy.at(1).at(0).toString(), QStringLiteral("C:\\BK-Tools\\KV-Win\\User\\damped_2.plt"));
}

TEST(PlotLines, TheNthPlotLineStandsForTheNthPlotFile)
{
    const QString output = QStringLiteral(" Program : c:\\my models\\fit 2.kv\n Plot x, y  (5 points)\n");
    // Only the first row is a plot line. A line without a points count is not one, nor is one
    // starting with "Plotting" instead of the word Plot, nor one with an error line's file(line)
    // prefix.
    struct Row { const char* name; QString line; bool plot; } lines[] = {
        {"plot", QStringLiteral(" Plot t, theta, omega  (1001 points)  Pendulum released at 2.5 rad"), true},
        {"no points", QStringLiteral(" Plot t, theta"), false},
        {"printed text", QStringLiteral(" Plotting (3 points) soon"), false},
        {"error line", QStringLiteral("c:\\u\\a.kv(4): Plot needs a table (2 points)"), false},
    };
    for (const Row& row : lines)
        EXPECT_EQ(isPlotLine(row.line), row.plot) << row.name;
    // The file name comes from the Program line, blank kept: 1 gives the bare name and 3 the _3
    // suffix. With no Program line no name can be formed, and the result is empty.
    EXPECT_EQ(plotFileOfLine(output, 1), QStringLiteral("fit 2.plt"));
    EXPECT_EQ(plotFileOfLine(output, 3), QStringLiteral("fit 2_3.plt"));
    EXPECT_EQ(plotFileOfLine(QStringLiteral(" Plot x, y  (5 points)\n"), 1), QString());
}

} // namespace
} // namespace kv::test
