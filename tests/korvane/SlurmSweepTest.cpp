// Sweeps through a real Slurm: a one-node cluster of the test's own (munged, slurmctld,
// slurmd on private ports and folders), started before and ended after, even when a
// check fails. The same sweep gives the same table as on this machine's cores.

#include "SweepTestSupport.h"

#include "support/EnvGuard.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace sweeptest;
using kv::CsvRow;
using kv::CsvTable;

// The script that starts and stops the private one-node cluster. The path is built from the source
// folder the build passes in.
const QString kScript = QStringLiteral(KVWIN_SOURCE_DIR "/scripts/slurm-test-cluster");

// The cluster is started once for the whole suite and stopped after its last test. The static
// members carry its folder, whether it came up, and the script's output between the suite hooks
// and every test.
class SlurmSweep : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // QTemporaryDir fills in the XXXXXX. The folder holds slurm.conf and the daemons' folders,
        // and it lives until the suite ends.
        s_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kvslurm-XXXXXX"));
        // The daemons go with the test process even if it is killed.
        const Answer a = runProgram(kScript,
                                    {"start", s_dir->path(), "--owner", QString::number(QCoreApplication::applicationPid())},
                                    QProcessEnvironment::systemEnvironment(), 120000);
        // The message is built whatever the outcome, but it is shown only when the start failed.
        s_up = a.exitCode == 0;
        s_message = "the one-node Slurm cluster did not come up (" + kScript.toStdString() + " start):\n" +
                    a.out.toStdString() + a.err.toStdString();
    }

    static void TearDownTestSuite()
    {
        // The daemons are stopped before the folder they run from is removed. Swapping these two
        // steps would delete their folder while they still run.
        runProgram(kScript, {"stop", s_dir->path()}, QProcessEnvironment::systemEnvironment(), 120000);
        s_dir.reset();
    }

    // When the cluster did not come up, every test fails at once with the script's output instead
    // of waiting on a queue that does not exist.
    void SetUp() override { ASSERT_TRUE(s_up) << s_message; }

    // SLURM_CONF points sbatch, squeue and scancel at the private cluster's slurm.conf, not at the
    // machine's own configuration.
    static QProcessEnvironment slurmEnvironment()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SLURM_CONF"), s_dir->filePath(QStringLiteral("slurm.conf")));
        return env;
    }

    // -h drops the heading and "%i %T" gives each job's id and state, so an empty answer means the
    // queue holds nothing.
    static Answer squeue()
    {
        return runProgram(QStringLiteral("squeue"), {"-h", "-o", "%i %T"}, slurmEnvironment(), 30000);
    }

    // Static inline members, so the fixture's suite hooks and tests share them without any
    // definition outside the class.
    static inline std::unique_ptr<QTemporaryDir> s_dir;
    static inline bool s_up = false;
    static inline std::string s_message;
};

// Removes the "time (s)" column from the header and from every row, because wall times differ from
// one run to the next. The table arrives by value, so the caller's copy stays whole.
CsvTable withoutTimes(CsvTable t)
{
    const auto at = std::find(t.header.begin(), t.header.end(), "time (s)") - t.header.begin();
    // The lambda gathers pointers to the header and to each row, so a single loop erases the same
    // column from all of them.
    for (CsvRow *row : [&] {
             std::vector<CsvRow *> all{&t.header};
             for (CsvRow &r : t.rows)
                 all.push_back(&r);
             return all;
         }())
        row->erase(row->begin() + at);
    return t;
}

// Runs one sweep twice, on local cores and through sbatch to the partition kvq, then compares the
// two tables without their times. The sweep has 10 values of M times 2 of e, which makes 20 cases.
TEST_F(SlurmSweep, TwentyCasesThroughSbatchGiveTheTableOfALocalRun)
{
    SweepPlace place;
    place.copyDemo("Kepler.kv");
    QDir().mkpath(place.path("shared"));
    const QStringList sweep{"--range", "M=0.1:3:10", "--list", "e=0.1,0.6", "--collect", "E",
                            "--printed", "Eccentric anomaly E =", "--printed", "Radius ="};

    // The local run writes to the --csv path it is given. The Slurm run writes Kepler-sweep1.csv
    // beside the program, so the two tables do not collide.
    const Answer local = kvsweep(QStringList{"run"} + sweep + QStringList{"--csv", place.path("local.csv"), place.path("Kepler.kv")});
    ASSERT_EQ(local.exitCode, 0) << local.err.toStdString();
    const Answer slurm = kvsweep(QStringList{"run"} + sweep +
                                     QStringList{"--slurm", "kvq", "--shared", place.path("shared"), place.path("Kepler.kv")},
                                 slurmEnvironment());
    ASSERT_EQ(slurm.exitCode, 0) << slurm.err.toStdString() << slurm.out.toStdString();
    // Stdout begins by naming the shared sweep folder and ends by naming the finished table.
    EXPECT_TRUE(slurm.out.startsWith("folder " + place.path("shared/Kepler-sweep1") + "\n")) << slurm.out.toStdString();
    EXPECT_TRUE(slurm.out.endsWith("done " + place.path("Kepler-sweep1.csv") + "\n")) << slurm.out.toStdString();

    const CsvTable fromSlurm = readCsvFile(place.path("Kepler-sweep1.csv"));
    ASSERT_EQ(fromSlurm.rows.size(), 20u);
    EXPECT_EQ(withoutTimes(fromSlurm).rows, withoutTimes(readCsvFile(place.path("local.csv"))).rows);
    EXPECT_EQ(withoutTimes(fromSlurm).header, withoutTimes(readCsvFile(place.path("local.csv"))).header);
    // One job array of twenty tasks, each case's files in its own folder.
    const QByteArray info = readBytes(place.path("shared/Kepler-sweep1/sweep.txt"));
    // The expected line has a job id followed by tasks 1 to 20, which is one array for the whole
    // sweep.
    EXPECT_TRUE(QRegularExpression("\njob\t[0-9]+\t1\t20\n").match(QString::fromUtf8(info)).hasMatch()) << info.constData();
    // Case 20 is the last of the grid: M = 3 closes the range and e = 0.6 closes the list, because
    // the last named variation runs fastest.
    EXPECT_TRUE(readBytes(place.path("shared/Kepler-sweep1/cases/20/out.txt")).contains(" Set     : M = 3, e = 0.6\r\n"));
    EXPECT_EQ(squeue().out, "") << "nothing of the sweep is left in the queue";
}

// sbatch refuses the unknown partition nopart. kvsweep exits with 69 and its stderr shows the
// sbatch command in full, followed by sbatch's messages joined with "; ".
TEST_F(SlurmSweep, APartitionThatDoesNotExistIsSbatchsAnswer)
{
    SweepPlace place;
    place.copyDemo("Pendulum.kv");
    QDir().mkpath(place.path("shared"));
    const Answer a = kvsweep({"run", "--list", "L=1,2", "--slurm", "nopart", "--shared", place.path("shared"),
                              place.path("Pendulum.kv")},
                             slurmEnvironment());
    EXPECT_EQ(a.exitCode, 69);
    const QString folder = place.path("shared/Pendulum-sweep1");
    EXPECT_EQ(a.err.toStdString(),
              ("kvsweep: sbatch refused the sweep: \"sbatch --parsable --array=1-2 --partition=nopart --job-name=kvsweep "
               "--ntasks=1 --chdir=" + folder + " --output=" + folder + "/logs/%A_%a.log " + folder + "/task.sh 0\" answered: "
               "sbatch: error: invalid partition specified: nopart; "
               "sbatch: error: Batch job submission failed: Invalid partition name specified\n")
                  .toStdString());
    EXPECT_EQ(QDir(place.path("shared")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList())
        << "a sweep that was never submitted leaves nothing behind";
}

// Points --kvrun at a path the node does not have. kvsweep exits with 69, and the last line of
// stderr names the node and quotes its answer. A table is still written with one row for each of
// the three cases.
TEST_F(SlurmSweep, AKvrunTheNodesLackIsNamedWithTheNodesAnswer)
{
    SweepPlace place;
    place.copyDemo("Pendulum.kv");
    QDir().mkpath(place.path("shared"));
    const Answer a = kvsweep({"run", "--list", "L=1,2,3", "--slurm", "kvq", "--shared", place.path("shared"), "--kvrun",
                              "/nonexistent/kvrun", place.path("Pendulum.kv")},
                             slurmEnvironment());
    EXPECT_EQ(a.exitCode, 69);
    // Takes the last line of stderr, after trailing whitespace has been trimmed.
    const QString last = a.err.trimmed().section('\n', -1);
    EXPECT_TRUE(last.startsWith("kvsweep: the cluster could not run kvrun: on ")) << last.toStdString();
    EXPECT_TRUE(last.contains(", \"/nonexistent/kvrun\" answered: ")) << last.toStdString();
    EXPECT_TRUE(last.endsWith("/nonexistent/kvrun: not found")) << last.toStdString();
    const CsvTable t = readCsvFile(place.path("Pendulum-sweep1.csv"));
    ASSERT_EQ(t.rows.size(), 3u);
    EXPECT_EQ(squeue().out, "");
}

// Slow loops a billion times, so its cases are still running when the cancel comes. --detach
// returns once the job is submitted.
TEST_F(SlurmSweep, CancelGoesThroughScancelAndLeavesNoProcess)
{
    SweepPlace place;
    place.write("Slow.kv", "Global all\r\nProblem Slow\r\n   Parameter n = 1\r\n   s = 0\r\n"
                           "   Do i = 1, 1000000000\r\n      s = s + n\r\n   End Do\r\nEnd Problem\r\n");
    QDir().mkpath(place.path("shared"));
    const Answer started = kvsweep({"run", "--detach", "--list", "n=1,2,3,4", "--slurm", "kvq", "--shared",
                                    place.path("shared"), place.path("Slow.kv")},
                                   slurmEnvironment());
    ASSERT_EQ(started.exitCode, 0) << started.err.toStdString();
    const QString folder = place.path("shared/Slow-sweep1");
    // Waits up to 60 s for case 1 to mark itself started. Only then is there a job worth
    // cancelling.
    ASSERT_TRUE(eventually([&] { return QFile::exists(folder + "/cases/1/started"); }, 60000));
    ASSERT_NE(squeue().out, "");

    const Answer cancelled = kvsweep({"cancel", folder}, slurmEnvironment());
    // A cancelled sweep exits with 1. After the cancel, the queue must be empty and, within 30 s,
    // no process may name the sweep folder.
    EXPECT_EQ(cancelled.exitCode, 1) << cancelled.err.toStdString();
    EXPECT_EQ(squeue().out, "");
    EXPECT_TRUE(eventually([&] { return processesNaming(folder).isEmpty(); }, 30000)) << processesNaming(folder).join('\n').toStdString();
    const CsvTable t = readCsvFile(place.path("Slow-sweep1.csv"));
    ASSERT_EQ(t.rows.size(), 4u);
    // Column 2 is the status, after the case number and n. All four cases count as cancelled,
    // whether or not they had started.
    for (const CsvRow &row : t.rows)
        EXPECT_EQ(row.at(2), "cancelled") << "case " << row.at(0);
}

} // namespace
