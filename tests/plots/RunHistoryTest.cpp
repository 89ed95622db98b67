/*
 * Checks that RunHistory keeps each run's code, result and duration, that a RunsPane lists those
 * runs and can plot two together or show how their outputs differ, and that a size limit read from
 * the registry removes the oldest runs. Every test calls the fixture's run helper, which tells the
 * history of the start, writes the run's code, output and plot files, and then tells the history
 * of the end. The results are then read back through history.store() or through a RunsPane built
 * on the same context.
 */
#include "PlotsTestSupport.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "platform/RunStore.h"
#include "plots/PlotView.h"
#include "plots/ViewerWindow.h"
#include "runs/RunHistory.h"
#include "runs/RunsPane.h"
#include "services/InstallPaths.h"
#include "services/RegistryApi.h"
#include "support/TestEnvironment.h"

namespace kv::test {
namespace {

// Folder on the emulated drive C: where each run writes its code, its ~kv-out.txt output and its
// pendulum.plt plot.
const QString User = QStringLiteral("C:\\BK-Tools\\KV-Win\\User");

class RunHistoryFixture : public ::testing::Test
{
protected:
    RunHistoryFixture()
    {
        env.layInstallation();
        // value() assumes the installation just laid yields paths.
        env.state.paths = computeInstallPaths(env.system.programDir, QStringLiteral("1")).value();
        env.processes->allowMissingPrograms = true;
        // A viewer program has to exist at this place for the Runs pane to start it. Because
        // missing programs are allowed, starting it is only recorded.
        env.writeFile(QStringLiteral("C:\\BK-Tools\\plots.exe"), "#!/bin/sh\n");
    }

    // A run as the launcher makes it: the history is told of its start, the run writes its
    // output and plot into the user folder, and the history is told of its end.
    void run(const QByteArray& code, double theta, const QDateTime& when, const QByteArray& output = {})
    {
        env.writeFile(User + "\\Pendulum.kv", code);
        // The path is given in lower case while the file is written in capitals. The first test
        // expects the stored codeFile in the file's own capitals.
        history.runStarted(QStringLiteral("c:\\bk-tools\\kv-win\\user\\pendulum.kv"), when);
        env.writeFile(User + "\\~kv-out.txt",
                      output.isEmpty() ? " Korvane run\r\n theta(10) = " + QByteArray::number(theta) + "\r\n Normal end.\r\n"
                                       : output);
        env.writeFile(User + "\\pendulum.plt",
                      "# Title: Pendulum\r\n  t  theta\r\n  0  2.5\r\n  10  " + QByteArray::number(theta) + "\r\n");
        // The arguments are the result text, exit code 0 and 1000 ms, which the record keeps as
        // 1.0 seconds.
        history.runEnded(QStringLiteral("finished in 1.0 s"), 0, 1000);
    }

    TestEnvironment env;
    RunHistory history{*env.ctx};
    // Five minutes ago, with the milliseconds taken off, so that times shown to the second match
    // the stored start exactly.
    const QDateTime first = QDateTime::currentDateTime().addSecs(-300).addMSecs(
        -QDateTime::currentDateTime().time().msec());
};

// A run, a parameter change, a second run: both are kept with the text each ran, and in the
// Runs pane two clicks (Ctrl+click the earlier run, then Plot Together) draw both runs'
// curves in one plot, each named by its run.
TEST_F(RunHistoryFixture, TwoRunsAreKeptAndPlottedTogetherInTwoClicks)
{
    run("Parameter L = 1\r\n", 2.41, first);
    run("Parameter L = 2\r\n", 1.97, first.addSecs(95));

    // Runs come newest first, so runs[0] is the L = 2 run.
    const QList<RunRecord> runs = history.store().runs();
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[0].codeFile, QStringLiteral("C:\\BK-Tools\\KV-Win\\User\\Pendulum.kv"));
    // Each record keeps its own copy of the code it ran, although both runs wrote the same
    // Pendulum.kv.
    QFile newer(runs[0].codePath()), older(runs[1].codePath());
    ASSERT_TRUE(newer.open(QIODevice::ReadOnly) && older.open(QIODevice::ReadOnly));
    EXPECT_EQ(newer.readAll(), QByteArray("Parameter L = 2\r\n"));
    EXPECT_EQ(older.readAll(), QByteArray("Parameter L = 1\r\n"));
    EXPECT_EQ(runs[0].result, QStringLiteral("finished in 1.0 s"));
    EXPECT_DOUBLE_EQ(runs[0].seconds, 1.0);

    RunsPane pane(*env.ctx, history);
    pane.resize(700, 300);
    pane.show();
    QTreeWidget* list = pane.list();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("Pendulum.kv"));
    // Row 1 is the older run. Column 1 shows its start to the second.
    EXPECT_EQ(list->topLevelItem(1)->text(1), first.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    EXPECT_EQ(list->topLevelItem(0)->text(3), QStringLiteral("finished in 1.0 s"));

    const QPoint olderRow = list->visualItemRect(list->topLevelItem(1)).center();
    // Two clicks are enough only because the newest run is already selected; Ctrl adds the older
    // run to it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, olderRow);
    QTest::mouseClick(pane.findChild<QPushButton*>(QStringLiteral("cmdRunsTogether")), Qt::LeftButton);

    ASSERT_EQ(env.processes->started.size(), 1);
    const QStringList args = env.processes->started.first().arguments;
    // The arguments are the two plot copies with "--overlay" between them: args[0] and args[2].
    ASSERT_EQ(args.size(), 3);
    EXPECT_EQ(args[1], QStringLiteral("--overlay"));

    plots::ViewerWindow viewer(*env.fs, env.dialogs);
    // Opening those same files in a viewer here shows what the started viewer would draw.
    ASSERT_TRUE(viewer.openOverlay({args[0], args[2]}));
    plots::PlotView& plot = *viewer.plotView();
    ASSERT_EQ(plot.curveCount(), 2);
    // Curve 0 is the older run, named by its start time.
    EXPECT_EQ(plot.curveName(0), QStringLiteral("theta (run %1)").arg(first.toString(QStringLiteral("HH:mm:ss"))));
    EXPECT_EQ(plot.curveName(1),
              QStringLiteral("theta (run %1)").arg(first.addSecs(95).toString(QStringLiteral("HH:mm:ss"))));
    EXPECT_EQ(plot.curve(0)->ys().back(), 2.41);
    EXPECT_EQ(plot.curve(1)->ys().back(), 1.97);
    EXPECT_EQ(plot.title(), QStringLiteral("Pendulum"));
}

TEST_F(RunHistoryFixture, TheDifferenceOfTwoOutputsNamesTheMovedNumbers)
{
    run("Parameter L = 1\r\n", 2.41, first);
    run("Parameter L = 2\r\n", 1.97, first.addSecs(60));
    RunsPane pane(*env.ctx, history);
    // Both rows are selected directly instead of by clicking.
    for (int i = 0; i < pane.list()->topLevelItemCount(); ++i)
        pane.list()->topLevelItem(i)->setSelected(true);
    QString shown;
    env.dialogs.expectForm(QStringLiteral("RunDifferencesDialog"), [&](QDialog& d) {
        shown = d.findChild<QPlainTextEdit*>(QStringLiteral("txtText"))->toPlainText();
        d.reject();
    });
    pane.findChild<QPushButton*>(QStringLiteral("cmdRunDifferences"))->click();
    const QString a = first.toString(QStringLiteral("HH:mm:ss")), b = first.addSecs(60).toString(QStringLiteral("HH:mm:ss"));
    // The older run comes first. The move is relative: (2.41 − 1.97) / 2.41 = 0.1826, shown as
    // 0.183, and the moved output line follows.
    EXPECT_EQ(shown, QStringLiteral("run %1 against run %2, numbers compared within a relative 1e-06.\n\n"
                                    "1 number(s) moved:\n"
                                    "  line 2: 2.41 -> 1.97 (by 0.183)    theta(10) = 1.97")
                         .arg(a, b));
}

// The limit is a setting (megabytes, in the registry); over it the oldest runs go first.
TEST_F(RunHistoryFixture, TheLimitRemovesTheOldestRunFirst)
{
    mdlRegistryAPI::CreateKey(*env.ctx, RootKey::CurrentUser, mdlRegistryAPI::ProgramKey);
    // The limit is written under the program key before any run.
    mdlRegistryAPI::WriteValue(*env.ctx, RootKey::CurrentUser, mdlRegistryAPI::ProgramKey, RunHistory::LimitValue, 4, 1);
    // Each run's output is 600 KiB. With this limit two runs are too many and one fits, so each
    // new run pushes out the one before.
    const QByteArray big(600 * 1024, 'x');
    QStringList kept;
    for (int i = 0; i < 3; ++i) {
        run("Parameter L = " + QByteArray::number(i) + "\r\n", 2.0 + i, first.addSecs(60 * i), big);
        kept.clear();
        for (const RunRecord& r : history.store().runs())
            kept.append(r.started.toString(QStringLiteral("HH:mm:ss")));
        // After each run only that run is left: the newest is kept and the older one is removed.
        EXPECT_EQ(kept, QStringList{first.addSecs(60 * i).toString(QStringLiteral("HH:mm:ss"))}) << i;
    }
}

} // namespace
} // namespace kv::test
