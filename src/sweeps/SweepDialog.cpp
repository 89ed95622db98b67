/*
 * Lets the user sweep a saved program over values of its Parameters: choose how each one varies,
 * which results to collect and where the cases run, then follow progress and plot the collected
 * table. An external runner (SweepTool) does the work. load() asks it to describe the program and
 * fills the Parameter and collect lists. Start builds a SweepRequest from the widgets, has the
 * runner count the cases and then start them, and watches the returned folder. The runner's
 * progressed and finished signals drive the progress bar and the loading of the result CSV, which
 * also fills the plot choices. Run-location settings persist through mdlRegistryAPI under one
 * Sweep subkey and are reloaded when the dialog is built.
 */
#include "sweeps/SweepDialog.h"

#include "platform/Csv.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/RuntimeError.h"
#include "platform/SafeFile.h"
#include "services/AppState.h"
#include "services/CodeDocument.h"
#include "services/CommonFiles.h"
#include "services/Context.h"
#include "services/Launching.h"
#include "services/MainWindowPort.h"
#include "services/RegistryApi.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

namespace kv {

namespace {

// Used as the window title and as the caption of every message box this dialog raises.
const QString kTitle = QStringLiteral("Sweep");
// Subkey holding Where, Jobs, Partition, SharedFolder and NodeKvrun, written by saveSettings and
// read by restoreSettings.
const QString kSettingsKey = mdlRegistryAPI::ProgramKey + QStringLiteral("\\Sweep");
// Start asks for confirmation only when the case count is strictly above this, so exactly 10000
// cases run without asking.
constexpr long long kAskAbove = 10000;

const QStringList& kindNames()
{
    // The order must match SweepRequest::Kind, because kindChanged and request cast a combo index
    // straight to a Kind; index 0 ("No") stands for Fixed.
    static const QStringList names{QStringLiteral("No"), QStringLiteral("List"), QStringLiteral("Range"),
                                   QStringLiteral("Log range"), QStringLiteral("Random")};
    return names;
}

QString sentence(const QString& text)
{
    // Capitalises the first letter of a runner message; an empty message is returned unchanged.
    return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1);
}

QString num(double v)
{
    // Six significant digits; 'g' switches to exponent form for very small or large values, so
    // 0.0000123456 shows as 1.23456e-05.
    return QString::number(v, 'g', 6);
}

// What a kind's values look like for a Parameter whose program value is v.
QString proposal(SweepRequest::Kind kind, const QString& programValue)
{
    // A program value that is not a number gives no proposal, leaving the Values cell empty.
    bool ok = false;
    const double v = programValue.trimmed().toDouble(&ok);
    if (!ok)
        return {};
    // Halving and doubling are ordered so negative values work: v = -4 gives low -8 and high -2.
    // Zero would give an empty span, so it uses -1 to 1.
    const double low = v == 0 ? -1 : std::min(v / 2, v * 2), high = v == 0 ? 1 : std::max(v / 2, v * 2);
    switch (kind) {
    case SweepRequest::Kind::List: return num(v);
    // For example v = 3 proposes "1.5 : 6 : 10", i.e. from : to : count.
    case SweepRequest::Kind::Range: return num(low) + QStringLiteral(" : ") + num(high) + QStringLiteral(" : 10");
    case SweepRequest::Kind::LogRange:
        // A log range needs positive ends: v = 3 proposes "0.3 : 30 : 5", while zero or negative v
        // proposes nothing.
        return v > 0 ? num(v / 10) + QStringLiteral(" : ") + num(v * 10) + QStringLiteral(" : 5") : QString();
    case SweepRequest::Kind::Random: return num(low) + QStringLiteral(" : ") + num(high);
    // Fixed has no values to propose and falls through to the empty result.
    case SweepRequest::Kind::Fixed: break;
    }
    return {};
}

} // namespace

// The program path is kept both as given (for initial folders and for matching the last output)
// and converted to a host path (for the runner); an empty program means the dialog only opens an
// earlier sweep.
SweepDialog::SweepDialog(Context& ctx, const QString& program, const QString& kvsweep, QWidget* parent)
    : QDialog(parent), m_ctx(ctx), m_programDos(program), m_tool(kvsweep)
{
    setObjectName(QStringLiteral("frmSweep"));
    m_programHost = program.isEmpty() ? QString() : ctx.fs.toHost(program);
    setWindowTitle(program.isEmpty() ? kTitle : kTitle + QStringLiteral(" - ") + QFileInfo(m_programHost).fileName());
    buildControls();
    restoreSettings();
    // Connected after the widgets exist, because the handlers write to the progress bar, status
    // and results table.
    connect(&m_tool, &SweepTool::progressed, this, &SweepDialog::showProgress);
    connect(&m_tool, &SweepTool::finished, this, &SweepDialog::sweepFinished);
}

void SweepDialog::buildControls()
{
    auto* layout = new QVBoxLayout(this);

    auto* cases = new QGroupBox(QStringLiteral("Cases"), this);
    auto* casesLayout = new QGridLayout(cases);
    // Columns: Parameter name, its value in the program, a kind combo set as a cell widget, and
    // the editable values text.
    m_parameters = new QTableWidget(0, 4, cases);
    m_parameters->setObjectName(QStringLiteral("tblParameters"));
    m_parameters->setHorizontalHeaderLabels(
        {QStringLiteral("Parameter"), QStringLiteral("In the program"), QStringLiteral("Vary"), QStringLiteral("Values")});
    m_parameters->horizontalHeader()->setStretchLastSection(true);
    m_parameters->verticalHeader()->hide();
    casesLayout->addWidget(m_parameters, 0, 0, 1, 6);
    auto* hint = new QLabel(QStringLiteral("List: 1, 2, 5     Range, Log range: from : to : count     Random: from : to"), cases);
    casesLayout->addWidget(hint, 1, 0, 1, 6);
    casesLayout->addWidget(new QLabel(QStringLiteral("Random draws:"), cases), 2, 0);
    m_draws = new QSpinBox(cases);
    m_draws->setObjectName(QStringLiteral("spnDraws"));
    m_draws->setRange(1, 10000000);
    m_draws->setValue(100);
    casesLayout->addWidget(m_draws, 2, 1);
    casesLayout->addWidget(new QLabel(QStringLiteral("Seed:"), cases), 2, 2);
    m_seed = new QSpinBox(cases);
    m_seed->setObjectName(QStringLiteral("spnSeed"));
    // The seed is held as a non-negative int and widened to qulonglong in request.
    m_seed->setRange(0, 2147483647);
    m_seed->setValue(1);
    casesLayout->addWidget(m_seed, 2, 3);
    casesLayout->addWidget(new QLabel(QStringLiteral("Table of cases (CSV):"), cases), 3, 0);
    m_cases = new QLineEdit(cases);
    m_cases->setObjectName(QStringLiteral("txtCases"));
    m_cases->setPlaceholderText(QStringLiteral("a file whose first line names Parameters"));
    casesLayout->addWidget(m_cases, 3, 1, 1, 5);
    layout->addWidget(cases);

    auto* collect = new QGroupBox(QStringLiteral("Collect"), this);
    auto* collectLayout = new QGridLayout(collect);
    collectLayout->addWidget(new QLabel(QStringLiteral("Final values:"), collect), 0, 0);
    collectLayout->addWidget(new QLabel(QStringLiteral("Printed in the last output:"), collect), 0, 1);
    m_finals = new QListWidget(collect);
    m_finals->setObjectName(QStringLiteral("lstFinals"));
    m_printed = new QListWidget(collect);
    m_printed->setObjectName(QStringLiteral("lstPrinted"));
    collectLayout->addWidget(m_finals, 1, 0);
    collectLayout->addWidget(m_printed, 1, 1);
    m_finals->setFixedHeight(96);
    m_printed->setFixedHeight(96);
    layout->addWidget(collect);

    auto* where = new QGroupBox(QStringLiteral("Run on"), this);
    auto* whereLayout = new QGridLayout(where);
    m_local = new QRadioButton(QStringLiteral("This computer, cases at once:"), where);
    m_local->setObjectName(QStringLiteral("optLocal"));
    m_local->setChecked(true);
    m_jobs = new QSpinBox(where);
    m_jobs->setObjectName(QStringLiteral("spnJobs"));
    m_jobs->setRange(1, 4096);
    // Defaults to the thread count, kept at least 1; restoreSettings may replace it with the saved
    // value.
    m_jobs->setValue(std::max(1, QThread::idealThreadCount()));
    m_slurm = new QRadioButton(QStringLiteral("Slurm cluster, partition:"), where);
    m_slurm->setObjectName(QStringLiteral("optSlurm"));
    m_partition = new QLineEdit(where);
    m_partition->setObjectName(QStringLiteral("txtPartition"));
    m_shared = new QLineEdit(where);
    m_shared->setObjectName(QStringLiteral("txtShared"));
    m_shared->setPlaceholderText(QStringLiteral("a folder every node sees"));
    m_nodeKvrun = new QLineEdit(where);
    m_nodeKvrun->setObjectName(QStringLiteral("txtNodeKvrun"));
    m_nodeKvrun->setPlaceholderText(QStringLiteral("the one beside KV-Win"));
    whereLayout->addWidget(m_local, 0, 0);
    whereLayout->addWidget(m_jobs, 0, 1);
    whereLayout->addWidget(m_slurm, 1, 0);
    whereLayout->addWidget(m_partition, 1, 1);
    whereLayout->addWidget(new QLabel(QStringLiteral("Shared folder:"), where), 1, 2);
    whereLayout->addWidget(m_shared, 1, 3);
    whereLayout->addWidget(new QLabel(QStringLiteral("kvrun on the nodes:"), where), 2, 2);
    whereLayout->addWidget(m_nodeKvrun, 2, 3);
    layout->addWidget(where);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("prgSweep"));
    // A 0..1 range at 0 shows an empty bar until followSweep switches it to a busy indicator.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_progress);
    layout->addWidget(m_status);

    m_results = new QTableWidget(0, 0, this);
    m_results->setObjectName(QStringLiteral("tblResults"));
    m_results->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_results->verticalHeader()->hide();
    // Stretch 4 gives the results table most of the spare height.
    layout->addWidget(m_results, 4);

    auto* plotRow = new QHBoxLayout;
    plotRow->addWidget(new QLabel(QStringLiteral("Plot"), this));
    m_plotY = new QComboBox(this);
    m_plotY->setObjectName(QStringLiteral("cmbPlotY"));
    plotRow->addWidget(m_plotY, 1);
    plotRow->addWidget(new QLabel(QStringLiteral("against"), this));
    m_plotX = new QComboBox(this);
    m_plotX->setObjectName(QStringLiteral("cmbPlotX"));
    plotRow->addWidget(m_plotX, 1);
    m_plot = new QPushButton(QStringLiteral("&Plot"), this);
    m_plot->setObjectName(QStringLiteral("cmdPlot"));
    // Stays disabled until loadResults finds columns to plot.
    m_plot->setEnabled(false);
    plotRow->addWidget(m_plot);
    layout->addLayout(plotRow);

    auto* buttons = new QHBoxLayout;
    m_start = new QPushButton(QStringLiteral("&Start"), this);
    m_start->setObjectName(QStringLiteral("cmdStart"));
    m_cancel = new QPushButton(QStringLiteral("&Cancel Sweep"), this);
    m_cancel->setObjectName(QStringLiteral("cmdCancel"));
    m_cancel->setEnabled(false);
    auto* open = new QPushButton(QStringLiteral("&Open a Sweep ..."), this);
    open->setObjectName(QStringLiteral("cmdOpen"));
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("cmdClose"));
    buttons->addWidget(m_start);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(open);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    connect(m_start, &QPushButton::clicked, this, &SweepDialog::cmdStart_Click);
    connect(m_cancel, &QPushButton::clicked, this, &SweepDialog::cmdCancel_Click);
    connect(open, &QPushButton::clicked, this, &SweepDialog::cmdOpen_Click);
    connect(m_plot, &QPushButton::clicked, this, &SweepDialog::cmdPlot_Click);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    // Start needs a program; a dialog opened only to view an earlier sweep cannot start one.
    m_start->setEnabled(!m_programDos.isEmpty());
    resize(860, 820);
}

// Returns the host path of the last output file only when its second line names this program;
// otherwise it returns empty, and describe gets no printed values to offer.
QString SweepDialog::lastOutputFor(const QString& program) const
{
    // The launchers name the program in the output by its short, lower-case path.
    const QString output = m_ctx.state.paths.ProgramDir + QStringLiteral("\\User\\~kv-out.txt");
    try {
        const QString host = m_ctx.fs.toHost(output);
        // Files over 16 MiB, or any other read status than Ok, count as no output.
        const kv::safefile::ReadResult r = kv::safefile::readRegular(host, 1024 * 1024 * 16);
        if (r.status != kv::safefile::ReadStatus::Ok)
            return {};
        // Only the first 4096 bytes are read, as Latin-1, and the second CRLF-separated line is
        // compared with the "Program : " line built from the lower-case short path.
        const QString shown = QString::fromLatin1(r.bytes.left(4096)).section(QStringLiteral("\r\n"), 1, 1);
        if (shown.trimmed() == QStringLiteral("Program : ") + m_ctx.fs.shortPath(program).toLower())
            return host;
    } catch (const RuntimeError&) {
    }
    return {};
}

// Returns false after telling the user why when the runner is missing, describe fails or the
// program declares no Parameter; the caller then discards the dialog. It appends rows and items
// without clearing them, so it runs once, before show.
bool SweepDialog::load()
{
    if (!m_tool.exists()) {
        m_ctx.dialogs.message(kTitle,
                              QStringLiteral("The sweep runner is missing: %1\r\nRe-install KV-Win.").arg(m_tool.program()),
                              MsgIcon::Critical);
        return false;
    }
    const SweepTool::Answer a = m_tool.describe(m_programHost, lastOutputFor(m_programDos));
    if (!a.ok) {
        m_ctx.dialogs.message(kTitle, sentence(a.error), MsgIcon::Exclamation);
        return false;
    }
    m_description = parseDescription(a.out);
    if (m_description.parameters.isEmpty()) {
        m_ctx.dialogs.message(kTitle,
                              QStringLiteral("'%1' declares no Parameter, so there is nothing to sweep.\r\n"
                                             "Declare the values to vary with Parameter, for example: Parameter L = 1.0")
                                  .arg(QFileInfo(m_programHost).fileName()),
                              MsgIcon::Information);
        return false;
    }
    m_parameters->setRowCount(int(m_description.parameters.size()));
    for (int r = 0; r < m_description.parameters.size(); ++r) {
        const auto& p = m_description.parameters[r];
        auto* name = new QTableWidgetItem(p.name);
        // Name and program value are shown but not editable or selectable.
        name->setFlags(Qt::ItemIsEnabled);
        auto* value = new QTableWidgetItem(p.value);
        value->setFlags(Qt::ItemIsEnabled);
        m_parameters->setItem(r, 0, name);
        m_parameters->setItem(r, 1, value);
        auto* kind = new QComboBox(m_parameters);
        kind->addItems(kindNames());
        m_parameters->setCellWidget(r, 2, kind);
        // Values start empty because every combo starts at "No".
        m_parameters->setItem(r, 3, new QTableWidgetItem);
        // The row index is captured by value; rows are never reordered, so it still names the
        // right row later.
        connect(kind, &QComboBox::currentIndexChanged, this, [this, r] { kindChanged(r); });
    }
    m_parameters->resizeColumnsToContents();
    m_parameters->resizeRowsToContents();
    // Up to six rows shown whole; more scroll.
    int height = m_parameters->horizontalHeader()->height() + 2 * m_parameters->frameWidth();
    for (int r = 0; r < std::min(6, m_parameters->rowCount()); ++r)
        height += m_parameters->rowHeight(r);
    m_parameters->setFixedHeight(height);
    for (const QString& f : m_description.finals) {
        auto* item = new QListWidgetItem(f, m_finals);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    if (m_description.printed.isEmpty()) {
        auto* note = new QListWidgetItem(QStringLiteral("(Submit the file for a run to pick from what it prints.)"), m_printed);
        // The hint has no flags, so it cannot be checked and request never collects it.
        note->setFlags(Qt::NoItemFlags);
    }
    for (const auto& p : m_description.printed) {
        // The row shows the collect text with its last printed value, while UserRole keeps the
        // bare collect text that request sends to the runner.
        auto* item = new QListWidgetItem(p.collectText() + QStringLiteral("   ") + p.value, m_printed);
        item->setData(Qt::UserRole, p.collectText());
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    return true;
}

// Each kind change overwrites the Values cell with a fresh proposal, discarding whatever the user
// typed there.
void SweepDialog::kindChanged(int row)
{
    auto* kind = qobject_cast<QComboBox*>(m_parameters->cellWidget(row, 2));
    QTableWidgetItem* values = m_parameters->item(row, 3);
    if (!kind || !values)
        return;
    const auto k = SweepRequest::Kind(kind->currentIndex());
    values->setText(k == SweepRequest::Kind::Fixed ? QString() : proposal(k, m_parameters->item(row, 1)->text()));
}

// Rows left at "No" are skipped. Draws and seed are filled in only when some row is Random;
// otherwise SweepRequest keeps its own defaults.
SweepRequest SweepDialog::request() const
{
    SweepRequest r;
    r.program = m_programHost;
    bool random = false;
    for (int row = 0; row < m_parameters->rowCount(); ++row) {
        auto* kind = qobject_cast<QComboBox*>(m_parameters->cellWidget(row, 2));
        // A row without a combo counts as Fixed.
        const auto k = kind ? SweepRequest::Kind(kind->currentIndex()) : SweepRequest::Kind::Fixed;
        if (k == SweepRequest::Kind::Fixed)
            continue;
        random = random || k == SweepRequest::Kind::Random;
        r.rows.append({m_parameters->item(row, 0)->text(), k, m_parameters->item(row, 3)->text()});
    }
    // A cases file can supply all the cases alone, so it also satisfies the check in
    // cmdStart_Click.
    r.casesFile = m_cases->text().trimmed();
    if (random) {
        r.draws = m_draws->value();
        r.seed = qulonglong(m_seed->value());
    }
    for (int i = 0; i < m_finals->count(); ++i)
        if (m_finals->item(i)->checkState() == Qt::Checked)
            r.finals << m_finals->item(i)->text();
    for (int i = 0; i < m_printed->count(); ++i)
        if (m_printed->item(i)->checkState() == Qt::Checked)
            r.printed << m_printed->item(i)->data(Qt::UserRole).toString();
    r.slurm = m_slurm->isChecked();
    r.jobs = m_jobs->value();
    r.partition = m_partition->text().trimmed();
    r.shared = m_shared->text().trimmed();
    r.nodeKvrun = m_nodeKvrun->text().trimmed();
    return r;
}

// Order: validate, count the cases (blocking, under a wait cursor), confirm large sweeps, save
// settings, start, then follow the returned folder.
void SweepDialog::cmdStart_Click()
{
    const SweepRequest r = request();
    if (r.rows.isEmpty() && r.casesFile.isEmpty()) {
        m_ctx.dialogs.message(kTitle,
                              QStringLiteral("Choose how at least one Parameter varies (List, Range, Log range or "
                                             "Random), or give a table of cases."),
                              MsgIcon::Exclamation);
        return;
    }
    if (r.slurm && (r.partition.isEmpty() || r.shared.isEmpty())) {
        m_ctx.dialogs.message(kTitle, QStringLiteral("Name the Slurm partition and a folder every node of the cluster sees."),
                              MsgIcon::Exclamation);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const SweepTool::Answer count = m_tool.count(r);
    QApplication::restoreOverrideCursor();
    if (!count.ok) {
        m_ctx.dialogs.message(kTitle, sentence(count.error), MsgIcon::Exclamation);
        return;
    }
    // A count that is not a number converts to 0 and never asks.
    if (count.out.toLongLong() > kAskAbove &&
        m_ctx.dialogs.message(kTitle, QStringLiteral("This sweep makes %1 cases.\r\nRun them all?").arg(count.out),
                              MsgIcon::Question, MsgButtons::YesNo) != MsgAnswer::Yes)
        return;
    // Settings are saved only once the user has committed to running.
    saveSettings();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const SweepTool::Answer started = m_tool.start(r);
    QApplication::restoreOverrideCursor();
    if (!started.ok) {
        m_ctx.dialogs.message(kTitle, QStringLiteral("The sweep did not start:\r\n") + sentence(started.error),
                              MsgIcon::Critical);
        return;
    }
    // A successful start answers with the sweep folder, which is then watched.
    followSweep(started.out);
}

// Shared by Start and Open: clears the previous results and plot, shows a busy bar and watches the
// folder until the runner's finished signal.
void SweepDialog::followSweep(const QString& folder)
{
    m_folder = folder;
    m_results->clear();
    m_results->setRowCount(0);
    m_results->setColumnCount(0);
    m_plot->setEnabled(false);
    m_progress->setRange(0, 0);
    m_status->setText(QStringLiteral("Sweep in %1 ...").arg(folder));
    setRunning(true);
    m_tool.watch(folder);
}

void SweepDialog::cmdCancel_Click()
{
    // Ignored when no sweep is being followed.
    if (m_folder.isEmpty() || !m_tool.watching())
        return;
    m_status->setText(QStringLiteral("Cancelling ..."));
    // Disabled so a second click cannot cancel again; sweepFinished resets both buttons through
    // setRunning.
    m_cancel->setEnabled(false);
    m_tool.cancel(m_folder);
}

void SweepDialog::cmdOpen_Click()
{
    FileDialogRequest req;
    req.kind = FileDialogKind::Open;
    req.title = QStringLiteral("Open a Sweep");
    req.filter = QStringLiteral("Sweep (sweep.txt)|sweep.txt");
    req.fileName = QStringLiteral("sweep.txt");
    // Starts in the program's folder (everything before the last backslash) or, without a program,
    // in User under ProgramDir.
    req.initialDir = m_programDos.isEmpty() ? m_ctx.state.paths.ProgramDir + QStringLiteral("\\User")
                                            : m_programDos.left(m_programDos.lastIndexOf(QLatin1Char('\\')));
    req.flags = OFN::FileMustExist;
    const std::optional<QString> chosen = m_ctx.dialogs.fileDialog(req);
    if (!chosen)
        return;
    try {
        // The sweep folder is the folder holding the chosen sweep.txt; a path that cannot be
        // converted is ignored.
        followSweep(QFileInfo(m_ctx.fs.toHost(*chosen)).absolutePath());
    } catch (const RuntimeError&) {
    }
}

void SweepDialog::cmdPlot_Click()
{
    // The runner makes a plot file from the chosen columns of the followed folder and answers with
    // its path, which the viewer then opens.
    const SweepTool::Answer a = m_tool.plot(m_folder, m_plotX->currentText(), m_plotY->currentText());
    if (!a.ok) {
        m_ctx.dialogs.message(kTitle, sentence(a.error), MsgIcon::Exclamation);
        return;
    }
    if (!plotViewerExists(m_ctx)) {
        m_ctx.dialogs.message(QStringLiteral("Plots.exe file not found."),
                              QStringLiteral("Plots File missing! Did you re-boot since installing this software?\r\n"
                                             "If not, please re-boot.  Otherwise you must re-install the KV-Win program."),
                              MsgIcon::Exclamation);
        return;
    }
    startProgram(m_ctx, plotViewerCommand(m_ctx, a.out), WindowState::Normal);
}

void SweepDialog::showProgress(const SweepProgress& p)
{
    // Totals are capped at one billion so the range fits an int.
    m_progress->setRange(0, int(std::min<long long>(p.total, 1000000000)));
    m_progress->setValue(int(p.ended));
    QString text = QStringLiteral("%1 of %2 cases ended, %3 running").arg(p.ended).arg(p.total).arg(p.running);
    if (p.failed)
        text += QStringLiteral(", %1 failed").arg(p.failed);
    // A negative estimate means none is known, and none is shown once every case has ended. Under
    // 120 s it shows seconds, otherwise minutes rounded to nearest: 150 s gives (150 + 30) / 60 =
    // 3 min.
    if (p.secondsLeft >= 0 && p.ended < p.total)
        text += p.secondsLeft < 120 ? QStringLiteral("; about %1 s left").arg(p.secondsLeft)
                                    : QStringLiteral("; about %1 min left").arg((p.secondsLeft + 30) / 60);
    m_status->setText(text);
}

// A table and an error can both arrive: results are shown first, then the early end is reported.
// sweepEnded is emitted either way.
void SweepDialog::sweepFinished(const QString& csv, const QString& error)
{
    setRunning(false);
    if (!csv.isEmpty())
        loadResults(csv);
    if (!error.isEmpty())
        m_ctx.dialogs.message(kTitle, QStringLiteral("The sweep ended early:\r\n") + sentence(error), MsgIcon::Exclamation);
    emit sweepEnded();
}

void SweepDialog::loadResults(const QString& csv)
{
    const kv::safefile::ReadResult r = kv::safefile::readRegular(csv);
    CsvTable t;
    // A CSV that fails to parse leaves the table with no columns and no rows.
    try {
        t = readCsv(r.bytes.toStdString());
    } catch (const CsvError&) {
    }
    m_results->setColumnCount(int(t.header.size()));
    m_results->setRowCount(int(t.rows.size()));
    QStringList header;
    for (const auto& h : t.header)
        header << QString::fromStdString(h);
    m_results->setHorizontalHeaderLabels(header);
    long long failed = 0;
    // The status column is found by name; -1 when it is absent.
    const qsizetype status = header.indexOf(QStringLiteral("status"));
    for (int row = 0; row < int(t.rows.size()); ++row) {
        for (int col = 0; col < int(t.rows[row].size()) && col < int(header.size()); ++col)
            m_results->setItem(row, col, new QTableWidgetItem(QString::fromStdString(t.rows[row][col])));
        // A row counts as failed when its status is anything but "ok" or "not converged"; rows too
        // short to hold a status are not counted.
        if (status >= 0 && t.rows[row].size() > std::size_t(status) && t.rows[row][status] != "ok" &&
            t.rows[row][status] != "not converged")
            ++failed;
    }
    m_results->resizeColumnsToContents();
    // Plot: the collected values against the Parameters.
    m_plotX->clear();
    m_plotY->clear();
    QStringList parameters;
    for (const auto& p : m_description.parameters)
        parameters << p.name;
    // Plot choices are the columns after the first and before status. Without a status column the
    // loop never runs and Plot stays disabled.
    for (qsizetype c = 1; c < status; ++c) {
        m_plotX->addItem(header[c]);
        m_plotY->addItem(header[c]);
    }
    // Y defaults to the first column after index 0 that is not a Parameter, a collected value; X
    // stays on the first choice.
    for (int i = 0; i < m_plotY->count(); ++i)
        if (!parameters.contains(m_plotY->itemText(i)) && i > 0) {
            m_plotY->setCurrentIndex(i);
            break;
        }
    m_plot->setEnabled(m_plotX->count() > 0);
    // A minimum of 1 avoids the 0..0 busy range when there are no rows; the bar shows rows with a
    // result out of all rows.
    m_progress->setRange(0, std::max(1, int(t.rows.size())));
    m_progress->setValue(int(t.rows.size()) - int(failed));
    m_status->setText(QStringLiteral("%1 cases, %2 without a result. The table: %3").arg(t.rows.size()).arg(failed).arg(csv));
}

void SweepDialog::setRunning(bool running)
{
    // Start returns only when a program is loaded.
    m_start->setEnabled(!running && !m_programDos.isEmpty());
    m_cancel->setEnabled(running);
}

void SweepDialog::restoreSettings()
{
    // Reads each string setting with an empty default, using the same kind numbers saveSettings
    // writes.
    auto text = [&](const char* name) {
        return mdlRegistryAPI::ReadValue(m_ctx, RootKey::CurrentUser, kSettingsKey, QString::fromLatin1(name), 1, QString())
            .toString();
    };
    try {
        m_slurm->setChecked(text("Where") == QLatin1String("slurm"));
        m_partition->setText(text("Partition"));
        m_shared->setText(text("SharedFolder"));
        m_nodeKvrun->setText(text("NodeKvrun"));
        const int jobs =
            mdlRegistryAPI::ReadValue(m_ctx, RootKey::CurrentUser, kSettingsKey, QStringLiteral("Jobs"), 4, 0).toInt();
        // 0 means no saved value, keeping the thread-count default.
        if (jobs > 0)
            m_jobs->setValue(jobs);
    } catch (const RuntimeError&) {
        // Settings of another kind are left as they are.
    }
}

void SweepDialog::saveSettings()
{
    try {
        // The key is created before writing so the first save has a place to go.
        mdlRegistryAPI::CreateKey(m_ctx, RootKey::CurrentUser, kSettingsKey);
        auto put = [&](const char* name, int kind, const QVariant& v) {
            mdlRegistryAPI::WriteValue(m_ctx, RootKey::CurrentUser, kSettingsKey, QString::fromLatin1(name), kind, v);
        };
        put("Where", 1, m_slurm->isChecked() ? QStringLiteral("slurm") : QStringLiteral("local"));
        put("Jobs", 4, m_jobs->value());
        put("Partition", 1, m_partition->text().trimmed());
        put("SharedFolder", 1, m_shared->text().trimmed());
        put("NodeKvrun", 1, m_nodeKvrun->text().trimmed());
    } catch (const RuntimeError&) {
        // A setting that cannot be kept is asked again next time.
    }
}

// Menu handler: opens the dialog for the active, saved document, or offers to open an earlier
// sweep when no document is active.
void mnuKV_Sweep_Click(Context& ctx)
{
    const QString kvsweep = [&] {
        try {
            // A tool path that cannot be converted becomes empty.
            return ctx.fs.toHost(ctx.state.paths.ProgramDir + QStringLiteral("\\kvsweep"));
        } catch (const RuntimeError&) {
            return QString();
        }
    }();
    // Without a main window there is neither a parent nor a document.
    QWidget* parent = ctx.main ? ctx.main->widget() : nullptr;
    CodeDocument* doc = ctx.main ? ctx.main->activeDocument() : nullptr;
    const QString path = doc ? doc->FilePath() : QString();
    if (!doc) {
        if (ctx.dialogs.message(kTitle,
                                QStringLiteral("A sweep runs a saved Korvane file; none is open.\r\n"
                                               "Open an earlier sweep from its folder?"),
                                MsgIcon::Question, MsgButtons::YesNo) != MsgAnswer::Yes)
            return;
        // No program: Start stays disabled and load is skipped, since there is nothing to
        // describe.
        auto* dialog = new SweepDialog(ctx, QString(), kvsweep, parent);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
        // The file dialog opens at once; cancelling it leaves an empty dialog open.
        dialog->cmdOpen_Click();
        return;
    }
    // The runner reads the file from disk, so an unsaved, modified or missing file is refused.
    if (path.isEmpty() || doc->IsDirty() || !mdlCommonFiles::FileExists(ctx, path)) {
        const QString name = doc->Filename().isEmpty() ? QStringLiteral("the file")
                                                       : QLatin1Char('\'') + doc->Filename() + QLatin1Char('\'');
        ctx.dialogs.message(kTitle, QStringLiteral("Save %1 first: a sweep runs the file as it is on disk.").arg(name),
                            MsgIcon::Exclamation);
        return;
    }
    auto* dialog = new SweepDialog(ctx, path, kvsweep, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Deleted directly on failure, since a dialog never shown is never closed and WA_DeleteOnClose
    // would not free it.
    if (!dialog->load()) {
        delete dialog;
        return;
    }
    dialog->show();
}

} // namespace kv
