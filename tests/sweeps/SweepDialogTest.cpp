// Korvane > Sweep ...: the window for the active saved file, as a front-end to the real
// kvsweep and kvrun installed beside the program in a temporary prefix.

#include "documents/frmDocument.h"
#include "platform/Csv.h"
#include "services/InstallPaths.h"
#include "services/MainWindowPort.h"
#include "support/EnvGuard.h"
#include "support/TestEnvironment.h"
#include "support/Wait.h"
#include "sweeps/SweepDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kv::test {
namespace {

// Both constants name the installation that copySampleInstallation lays in the prefix; demos are
// copied into kUser, so each sweep's outputs, such as Pendulum-sweep1.csv, land there beside the
// file.
const QString kKvDir = QStringLiteral("C:\\BK-Tools\\KV-Win");
const QString kUser = QStringLiteral("C:\\BK-Tools\\KV-Win\\User");

// Stands in for the main window. The harness points ctx->main at it, so the active document the
// sweep command sees is whatever `document` holds. ChildFormType gives 1 with a document and 0
// without, and every other action does nothing.
class FakeMain : public MainWindowPort
{
public:
    short ChildFormType() const override { return document ? 1 : 0; }
    CodeDocument* activeDocument() const override { return document; }
    CodeDocument* mnuFileNew_Click() override { return nullptr; }
    void mnuFileSave_Click() override {}
    void mnuFileSaveAs_Click() override {}
    bool Start_Path() override { return true; }
    void showMainWindow() override {}
    void hideMainWindow() override {}
    void showStatus(const QString&) override {}
    QWidget* widget() override { return nullptr; }
    CodeDocument* document = nullptr;
};

// The sample installation with kvrun and kvsweep beside the program, as the install lays them.
class SweepHarness
{
public:
    // The order matters: the installation is copied before the install paths are computed from
    // kKvDir, and ctx->main is set before any command runs. With withRunner false the links are
    // skipped, which is how the RunnerMissing case finds no kvsweep.
    explicit SweepHarness(bool withRunner = true)
    {
        env.copySampleInstallation();
        env.system.programDir = kKvDir;
        env.state.paths = computeInstallPaths(kKvDir, QStringLiteral("1")).value();
        env.processes->allowMissingPrograms = true;
        env.ctx->main = &main;
        if (withRunner) {
            // Symbolic links to the built runner and sweeper, at the host path of the program
            // folder. The link fails if a file of that name is already there.
            EXPECT_TRUE(QFile::link(QStringLiteral(KVRUN_PATH), env.host(kKvDir + "\\kvrun")));
            EXPECT_TRUE(QFile::link(QStringLiteral(KVSWEEP_PATH), env.host(kKvDir + "\\kvsweep")));
        }
    }
    // Deletes every frmSweep top-level window, visible or not, so a window from this test is never
    // found by dialog() in the next one.
    ~SweepHarness()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("frmSweep"))
                delete w;
    }

    // A document showing the file, saved or not.
    frmDocument& open(const QString& dosPath)
    {
        // Each call replaces the previous document. An empty path leaves the document unloaded,
        // which is the never-saved case.
        document = std::make_unique<frmDocument>(*env.ctx);
        if (!dosPath.isEmpty())
            document->LoadFile(dosPath);
        main.document = document.get();
        return *document;
    }
    void copyDemo(const QString& name)
    {
        // Copies the demo's bytes from demos\all into User, so the sweep runs the copy and writes
        // its outputs beside it.
        env.writeFile(kUser + "\\" + name, env.readFile(kKvDir + "\\demos\\all\\" + name));
    }
    // Returns the first visible frmSweep. Refusals show no window, so nullptr is what they expect.
    // qobject_cast yields nullptr if the widget is not a SweepDialog.
    SweepDialog* dialog() const
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("frmSweep") && w->isVisible())
                return qobject_cast<SweepDialog*>(w);
        return nullptr;
    }

    TestEnvironment env;
    FakeMain main;
    std::unique_ptr<frmDocument> document;
};

// Column 0 holds the parameter name, column 2 a combo box for the kind, and column 3 the values
// text. The kind is set first because choosing a kind proposes values into column 3 (see the Log
// range check below). Setting the values afterwards keeps them from being overwritten.
void setVary(SweepDialog& d, const QString& name, const QString& kind, const QString& values)
{
    auto* table = d.findChild<QTableWidget*>(QStringLiteral("tblParameters"));
    for (int r = 0; r < table->rowCount(); ++r) {
        if (table->item(r, 0)->text() != name)
            continue;
        qobject_cast<QComboBox*>(table->cellWidget(r, 2))->setCurrentText(kind);
        table->item(r, 3)->setText(values);
        return;
    }
    // A non-fatal failure, so the test goes on and its later checks report too.
    ADD_FAILURE() << "no row for " << name.toStdString();
}

// Matches an item exactly, or by its text followed by three spaces. Printed items show a label,
// three spaces and a value, so "Radius" would match "Radius =   9352.84" only if given as "Radius
// =".
void check(SweepDialog& d, const char* list, const QString& text)
{
    auto* l = d.findChild<QListWidget*>(QString::fromLatin1(list));
    for (int i = 0; i < l->count(); ++i)
        if (l->item(i)->text() == text || l->item(i)->text().startsWith(text + "   ")) {
            l->item(i)->setCheckState(Qt::Checked);
            return;
        }
    ADD_FAILURE() << "no item " << text.toStdString();
}

// Texts in list order, so whole lists can be compared at once.
QStringList items(SweepDialog& d, const char* list)
{
    QStringList out;
    auto* l = d.findChild<QListWidget*>(QString::fromLatin1(list));
    for (int i = 0; i < l->count(); ++i)
        out << l->item(i)->text();
    return out;
}

// --- What the command says instead of opening the window ----------------------------

struct Refusal
{
    // `name` becomes the test's name suffix. `text` is a function because some messages contain
    // host paths that exist only once the harness is built. `runner` false leaves kvrun and
    // kvsweep out.
    const char* name;
    std::function<void(SweepHarness&)> arrange;
    QString title;
    std::function<QString(SweepHarness&)> text;
    MsgIcon icon;
    MsgButtons buttons;
    bool runner = true;
};

class SweepCommandRefuses : public ::testing::TestWithParam<Refusal> {};

// Builds a fresh harness per case, scripts exactly one message, runs the command, and checks that
// no sweep window is left visible.
TEST_P(SweepCommandRefuses, WithItsMessage)
{
    const Refusal& r = GetParam();
    SweepHarness h(r.runner);
    r.arrange(h);
    // A YesNo question is answered No, so the NoDocument case stops before it can ask for a sweep
    // folder. Every other message just gets OK.
    h.env.dialogs.expectMessage(r.title, r.text(h), r.icon, r.buttons,
                                r.buttons == MsgButtons::YesNo ? MsgAnswer::No : MsgAnswer::OK);
    mnuKV_Sweep_Click(*h.env.ctx);
    h.env.dialogs.verify();
    EXPECT_EQ(h.dialog(), nullptr);
}

// Each Refusal's name becomes the instance name, so names must be unique and valid gtest
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Table, SweepCommandRefuses,
    ::testing::Values(
        Refusal{"NoDocument", [](SweepHarness&) {}, "Sweep",
                [](SweepHarness&) { return QString("A sweep runs a saved Korvane file; none is open.\r\nOpen an earlier sweep from its folder?"); },
                MsgIcon::Question, MsgButtons::YesNo},
        Refusal{"NeverSaved", [](SweepHarness& h) { h.open(QString()); }, "Sweep",
                [](SweepHarness&) { return QString("Save the file first: a sweep runs the file as it is on disk."); },
                MsgIcon::Exclamation, MsgButtons::OK},
        Refusal{"ChangedSinceTheSave",
                [](SweepHarness& h) {
                    h.copyDemo("Pendulum.kv");
                    // The file exists on disk, but the document is marked as changed since its
                    // save.
                    h.open(kUser + "\\Pendulum.kv").setIsDirty(true);
                },
                "Sweep",
                [](SweepHarness&) {
                    return QString("Save 'C:\\BK-Tools\\KV-Win\\User\\Pendulum.kv' first: a sweep runs the file as it is on disk.");
                },
                MsgIcon::Exclamation, MsgButtons::OK},
        Refusal{"NoParameter",
                [](SweepHarness& h) {
                    // A file with no Parameter statement at all.
                    h.env.writeFile(kUser + "\\Plain.kv", "Global all\r\nProblem Plain\r\n   x = 1\r\nEnd Problem\r\n");
                    h.open(kUser + "\\Plain.kv");
                },
                "Sweep",
                [](SweepHarness&) {
                    return QString("'Plain.kv' declares no Parameter, so there is nothing to sweep.\r\n"
                                   "Declare the values to vary with Parameter, for example: Parameter L = 1.0");
                },
                MsgIcon::Information, MsgButtons::OK},
        Refusal{"ProgramWithErrors",
                [](SweepHarness& h) {
                    h.env.writeFile(kUser + "\\Bad.kv", "Global all\r\nProblem Bad\r\n   Parameter a = (1\r\nEnd Problem\r\n");
                    h.open(kUser + "\\Bad.kv");
                },
                "Sweep",
                [](SweepHarness& h) {
                    return "The program has errors; mend them first:\r\n" + h.env.host(kUser + "\\Bad.kv") +
                           "(3): expected ')', found the end of the statement";
                },
                MsgIcon::Exclamation, MsgButtons::OK},
        Refusal{"RunnerMissing",
                [](SweepHarness& h) {
                    h.copyDemo("Pendulum.kv");
                    h.open(kUser + "\\Pendulum.kv");
                },
                "Sweep",
                [](SweepHarness& h) {
                    // Built with runner false, so the host path named here does not exist.
                    return "The sweep runner is missing: " + h.env.host(kKvDir + "\\kvsweep") + "\r\nRe-install KV-Win.";
                },
                MsgIcon::Critical, MsgButtons::OK, false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The window -------------------------------------------------------------------

TEST(SweepWindow, ListsTheParametersAndWhatCanBeCollected)
{
    // The window's first view: the parameter table, the final values and the printed values that
    // can be collected, and a kind proposing values.
    SweepHarness h;
    h.copyDemo("Kepler.kv");
    h.open(kUser + "\\Kepler.kv");
    // The last output is this file's: what it printed can be collected.
    h.env.writeFile(kUser + "\\~kv-out.txt",
                    " Korvane\x99 5.12 compiler and run-time\r\n Program : c:\\bk-tools\\kv-win\\user\\kepler.kv\r\n"
                    " Levels  : 10    Solver: Quillon\r\n"
                    " ----------------------------------------------------------------\r\n"
                    " Eccentric anomaly E =      1.78614  rad\r\n Radius              =      9352.84  km\r\n");
    // The output header names the program in lower case, yet the window treats this output as
    // Kepler.kv's and offers its printed lines.
    mnuKV_Sweep_Click(*h.env.ctx);
    SweepDialog* d = h.dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Sweep - Kepler.kv");
    auto* table = d->findChild<QTableWidget*>(QStringLiteral("tblParameters"));
    // One row per Parameter in the file, in the file's order: e, M, a. Column 1 holds the
    // program's own value.
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->item(0, 0)->text(), "e");
    EXPECT_EQ(table->item(0, 1)->text(), "0.6");
    EXPECT_EQ(table->item(2, 0)->text(), "a");
    EXPECT_EQ(table->item(2, 1)->text(), "7000");
    EXPECT_EQ(items(*d, "lstFinals"), (QStringList{"E", "r", "nu", "radius"}));
    // Printed lines are offered condensed: the label's padding is cut to a single space, three
    // spaces precede the value, and the unit is dropped.
    EXPECT_EQ(items(*d, "lstPrinted"), (QStringList{"Eccentric anomaly E =   1.78614", "Radius =   9352.84"}));
    // A kind proposes values around the program's own.
    setVary(*d, "M", "Range", QString());
    // Row 1 is M. Choosing Log range fills column 3 with a proposal in the form start : end :
    // count.
    qobject_cast<QComboBox*>(table->cellWidget(1, 2))->setCurrentText("Log range");
    EXPECT_EQ(table->item(1, 3)->text(), "0.12 : 12 : 5");
}

// Two ranges of 1000 values each make 1000 × 1000 = 1000000 cases, which triggers the question.
// Answering No leaves no sweep folder and no Pendulum-sweep1 directory.
TEST(SweepWindow, AMillionCasesAsksFirstAndNoStartsNothing)
{
    SweepHarness h;
    h.copyDemo("Pendulum.kv");
    h.open(kUser + "\\Pendulum.kv");
    mnuKV_Sweep_Click(*h.env.ctx);
    SweepDialog* d = h.dialog();
    ASSERT_NE(d, nullptr);
    setVary(*d, "L", "Range", "0.1 : 2 : 1000");
    setVary(*d, "g", "Range", "9 : 10 : 1000");
    h.env.dialogs.expectMessage("Sweep", "This sweep makes 1000000 cases.\r\nRun them all?", MsgIcon::Question,
                                MsgButtons::YesNo, MsgAnswer::No);
    d->cmdStart_Click();
    h.env.dialogs.verify();
    EXPECT_EQ(d->sweepFolder(), QString());
    EXPECT_FALSE(QDir(h.env.host(kUser)).exists(QStringLiteral("Pendulum-sweep1")));
}

// Runs the real kvsweep and kvrun locally, so the wait on sweepEnded is long and bounds the test
// without being asserted on for its timing.
TEST(SweepWindow, TenLengthsOnThisComputerEndInTheTableAndAPlot)
{
    SweepHarness h;
    h.copyDemo("Pendulum.kv");
    h.open(kUser + "\\Pendulum.kv");
    mnuKV_Sweep_Click(*h.env.ctx);
    SweepDialog* d = h.dialog();
    ASSERT_NE(d, nullptr);
    setVary(*d, "L", "Range", "0.5 : 2 : 10");
    check(*d, "lstFinals", "theta");
    QSignalSpy ended(d, &SweepDialog::sweepEnded);
    d->cmdStart_Click();
    ASSERT_TRUE(eventually([&] { return ended.count() > 0; }, 120000));
    EXPECT_TRUE(h.env.dialogs.allUsed());

    const QString csv = h.env.host(kUser + "\\Pendulum-sweep1.csv");
    const CsvTable t = readCsv(QString::fromLocal8Bit([&] {
                                   QFile f(csv);
                                   return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
                               }())
                                   .toStdString());
    // The header holds the case, each varied parameter, each collected value, then status, time
    // and error.
    EXPECT_EQ(t.header, (CsvRow{"case", "L", "theta", "status", "time (s)", "error"}));
    ASSERT_EQ(t.rows.size(), 10u);
    auto* results = d->findChild<QTableWidget*>(QStringLiteral("tblResults"));
    ASSERT_EQ(results->rowCount(), 10);
    for (int r = 0; r < 10; ++r) {
        SCOPED_TRACE(r);
        // Only the endpoints are compared as text. The inner values are checked numerically on the
        // next line.
        EXPECT_EQ(t.rows[r][1], r == 0 ? "0.5" : r == 9 ? "2" : t.rows[r][1]);
        // A range of 0.5 : 2 : 10 spaces ten values evenly. For example, r = 3 gives 0.5 + 1.5 × 3
        // / 9 = 1.0, and r = 9 gives 2.
        EXPECT_NEAR(std::stod(t.rows[r][1]), 0.5 + 1.5 * r / 9, 1e-15);
        EXPECT_EQ(t.rows[r][3], "ok");
        // Released from rest at 2.5 rad, the swing never goes past it.
        EXPECT_LE(std::abs(std::stod(t.rows[r][2])), 2.5 + 1e-6);
        // Results column 0 is the case, column 1 is L and column 2 is theta, which shows the same
        // text as the CSV.
        EXPECT_EQ(results->item(r, 2)->text().toStdString(), t.rows[r][2]);
    }
    EXPECT_NE(t.rows[0][2], t.rows[9][2]) << "the length changes the swing";

    // By default the plot shows the first collected value against the varied parameter.
    auto* y = d->findChild<QComboBox*>(QStringLiteral("cmbPlotY"));
    auto* x = d->findChild<QComboBox*>(QStringLiteral("cmbPlotX"));
    EXPECT_EQ(y->currentText(), "theta");
    EXPECT_EQ(x->currentText(), "L");
    // An empty plots.exe one folder above the program. Processes are only recorded, so the check
    // is on the command line, which names the plot file in the sweep folder.
    h.env.writeFile("C:\\BK-Tools\\plots.exe");
    d->cmdPlot_Click();
    const QString plot = QDir(h.env.host(kUser)).filePath("Pendulum-sweep1/theta_against_L.plt");
    EXPECT_EQ(h.env.processes->commandLines(), QStringList{kKvDir + "\\..\\plots.exe " + plot});
    QFile f(plot);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The plot file has a header of right-aligned column names, then one line per case, with CRLF
    // endings. Splitting on '\n' therefore leaves the '\r', and lines[1] through lines[10] hold
    // cases 1 through 10.
    const QList<QByteArray> lines = f.readAll().split('\n');
    EXPECT_EQ(lines[0], "             L         theta\r");
    EXPECT_TRUE(lines[1].startsWith("           0.5")) << lines[1].constData();
    EXPECT_TRUE(lines[10].startsWith("             2")) << lines[10].constData();
}

// Puts a shell script named sbatch ahead of the rest of PATH. It prints a refusal on stderr and
// exits with status 1.
TEST(SweepWindow, ASlurmThatRefusesIsNamedWithItsAnswer)
{
    SweepHarness h;
    h.copyDemo("Pendulum.kv");
    h.open(kUser + "\\Pendulum.kv");
    // An sbatch of the test's own that refuses as a real one does.
    const QString bin = h.env.prefix() + "/bin";
    QDir().mkpath(bin);
    QFile sbatch(bin + "/sbatch");
    ASSERT_TRUE(sbatch.open(QIODevice::WriteOnly));
    sbatch.write("#!/bin/sh\necho 'sbatch: error: invalid partition specified: nopart' >&2\nexit 1\n");
    sbatch.close();
    sbatch.setPermissions(sbatch.permissions() | QFile::ExeOwner);
    EnvGuard path("PATH", (bin + ":" + qEnvironmentVariable("PATH")).toLocal8Bit());
    const QString shared = h.env.prefix() + "/shared";
    QDir().mkpath(shared);

    mnuKV_Sweep_Click(*h.env.ctx);
    SweepDialog* d = h.dialog();
    ASSERT_NE(d, nullptr);
    setVary(*d, "L", "List", "1, 2");
    d->findChild<QRadioButton*>(QStringLiteral("optSlurm"))->setChecked(true);
    d->findChild<QLineEdit*>(QStringLiteral("txtPartition"))->setText("nopart");
    d->findChild<QLineEdit*>(QStringLiteral("txtShared"))->setText(shared);
    // The sweep folder is made under the shared directory, and the message quotes the whole sbatch
    // command. The two listed values give --array=1-2.
    const QString folder = shared + "/Pendulum-sweep1";
    h.env.dialogs.expectMessage(
        "Sweep",
        "The sweep did not start:\r\nSbatch refused the sweep: \"sbatch --parsable --array=1-2 --partition=nopart "
        "--job-name=kvsweep --ntasks=1 --chdir=" + folder + " --output=" + folder + "/logs/%A_%a.log " + folder +
            "/task.sh 0\" answered: sbatch: error: invalid partition specified: nopart",
        MsgIcon::Critical, MsgButtons::OK, MsgAnswer::OK);
    d->cmdStart_Click();
    h.env.dialogs.verify();
    // After the refusal, nothing is left in the shared directory.
    EXPECT_EQ(QDir(shared).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

} // namespace
} // namespace kv::test

namespace kv::test {
namespace {

// Runs kvsweep directly from outside any window, then reopens its folder through the no-document
// question by answering Yes and choosing the sweep.txt it wrote.
TEST(SweepWindow, ASweepStartedElsewhereIsOpenedAgainFromItsFolder)
{
    SweepHarness h;
    h.copyDemo("Pendulum.kv");
    // A sweep that no window started (a script, or a window since closed).
    QProcess run;
    run.start(QStringLiteral(KVSWEEP_PATH), {"run", "--list", "L=1,2", "--collect", "omega", h.env.host(kUser + "\\Pendulum.kv")});
    ASSERT_TRUE(run.waitForFinished(120000));
    ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().constData();

    h.env.dialogs.expectMessage("Sweep",
                                "A sweep runs a saved Korvane file; none is open.\r\nOpen an earlier sweep from its folder?",
                                MsgIcon::Question, MsgButtons::YesNo, MsgAnswer::Yes);
    // The expected file dialog: its kind, title, filter, filter index 1, default name, starting
    // folder User, and the file-must-exist flag. The scripted answer is Pendulum-sweep1's
    // sweep.txt.
    h.env.dialogs.expectFileDialog({FileDialogKind::Open, "Open a Sweep", "Sweep (sweep.txt)|sweep.txt", 1, "sweep.txt",
                                    kUser, OFN::FileMustExist},
                                   kUser + "\\Pendulum-sweep1\\sweep.txt");
    mnuKV_Sweep_Click(*h.env.ctx);
    SweepDialog* d = h.dialog();
    ASSERT_NE(d, nullptr);
    QSignalSpy ended(d, &SweepDialog::sweepEnded);
    // Reopening reads the finished results and emits sweepEnded, without starting any run.
    ASSERT_TRUE(eventually([&] { return ended.count() > 0; }, 60000));
    h.env.dialogs.verify();
    auto* results = d->findChild<QTableWidget*>(QStringLiteral("tblResults"));
    ASSERT_EQ(results->rowCount(), 2);
    // Column 2 is headed by the collected value, and row 1 holds the second listed L, which is 2.
    EXPECT_EQ(results->horizontalHeaderItem(2)->text(), "omega");
    EXPECT_EQ(results->item(1, 1)->text(), "2");
    EXPECT_EQ(results->item(1, 3)->text(), "ok");
    // Start stays disabled because no program document came with the folder.
    EXPECT_FALSE(d->findChild<QPushButton*>(QStringLiteral("cmdStart"))->isEnabled()) << "no program to start again";
}

} // namespace
} // namespace kv::test
