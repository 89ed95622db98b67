/*
 * Lists the runs that RunHistory keeps and acts on the selected ones. refresh reloads m_runs from
 * the store and rebuilds one row per run in the same order, so row i always shows m_runs[i]. Every
 * action reads the selection back through selectedRuns, older run first. Output and Differences
 * read each run's stored output file. Plotting builds one plot viewer command with the first plot
 * as the main one and any others as overlays. The pane refreshes whenever the history emits
 * runsChanged.
 */
#include "runs/RunsPane.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

#include "platform/Cp1252.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/SafeFile.h"
#include "runs/OutputDiff.h"
#include "runs/RunHistory.h"
#include "services/Context.h"
#include "services/CommonFiles.h"
#include "services/Launching.h"

namespace kv {

namespace {

QString durationText(double seconds)
{
    // A negative duration marks a run whose end has not been recorded.
    if (seconds < 0)
        return QStringLiteral("running");
    return QStringLiteral("%1 s").arg(QLocale::c().toString(seconds, 'f', 1));
}

QString outputOf(const RunRecord& run)
{
    // If the output file is missing or unreadable, the run shows empty text instead of an error.
    const safefile::ReadResult read = safefile::readRegular(run.outputPath());
    return read.status == safefile::ReadStatus::Ok ? cp1252::decode(read.bytes) : QString();
}

} // namespace

RunsPane::RunsPane(Context& ctx, RunHistory& history, QWidget* parent) : QWidget(parent), m_ctx(ctx), m_history(history)
{
    setObjectName(QStringLiteral("RunsPane"));
    m_list = new QTreeWidget;
    m_list->setHeaderLabels({QStringLiteral("File"), QStringLiteral("Started"), QStringLiteral("Duration"),
                             QStringLiteral("Result")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    // Extended selection allows the two-run actions, Differences and Plot Together.
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

    // Each button gets an object name and is connected to a member slot that takes no arguments.
    const auto button = [this](const QString& text, const char* name, void (RunsPane::*slot)()) {
        auto* b = new QPushButton(text);
        b->setObjectName(QLatin1String(name));
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    m_output = button(QStringLiteral("&Output"), "cmdRunOutput", &RunsPane::showOutput);
    m_plot = button(QStringLiteral("&Plot"), "cmdRunPlot", &RunsPane::plot);
    m_differences = button(QStringLiteral("&Differences"), "cmdRunDifferences", &RunsPane::showDifferences);
    m_together = button(QStringLiteral("Plot &Together"), "cmdRunsTogether", &RunsPane::plotTogether);
    m_tolerance = new QLineEdit(QStringLiteral("1e-6"));
    m_tolerance->setObjectName(QStringLiteral("txtTolerance"));
    m_tolerance->setMaximumWidth(80);
    m_tolerance->setToolTip(QStringLiteral("Numbers that moved by less than this, relative to their size, count as the same."));

    auto* buttons = new QHBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(m_output), static_cast<QWidget*>(m_plot),
                       static_cast<QWidget*>(m_differences), static_cast<QWidget*>(m_together)})
        buttons->addWidget(w);
    buttons->addStretch(1);
    buttons->addWidget(new QLabel(QStringLiteral("Relative tolerance:")));
    buttons->addWidget(m_tolerance);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addLayout(buttons);
    layout->addWidget(m_list, 1);

    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &RunsPane::updateButtons);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { plot(); });
    connect(m_list, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        // Enabled states are computed each time the menu opens, from the selection at that moment.
        menu.addAction(QStringLiteral("Plot with the Run Before"), this, &RunsPane::plotWithRunBefore)
            ->setEnabled(selectedRuns().size() == 1 && runBefore(selectedRuns().first()));
        menu.addAction(QStringLiteral("Output"), this, &RunsPane::showOutput)->setEnabled(selectedRuns().size() == 1);
        // runBefore only finds an earlier run that has plots, so this entry does nothing for
        // earlier runs without plots.
        menu.addAction(QStringLiteral("Differences from the Run Before"), this, [this] {
            const QList<RunRecord> one = selectedRuns();
            if (one.size() != 1)
                return;
            if (const auto before = runBefore(one.first())) {
                const OutputDifference d = compareOutputs(outputOf(*before), outputOf(one.first()), tolerance());
                showText(QStringLiteral("RunDifferencesDialog"), QStringLiteral("Differences"),
                         describeDifference(d, before->label(), one.first().label(), tolerance()));
            }
        });
        menu.exec(m_list->viewport()->mapToGlobal(at));
    });
    // Every recorded start and end rebuilds the list, and the newest run is selected.
    connect(&m_history, &RunHistory::runsChanged, this, &RunsPane::refresh);
    refresh();
}

void RunsPane::refresh()
{
    // m_runs and the rows must stay in the same order. selectedRuns and plotWithRunBefore index
    // m_runs by row.
    m_runs = m_history.store().runs();
    // Signals are blocked so the clear and the new selection do not call updateButtons for each
    // row. It is called once at the end.
    QSignalBlocker block(m_list);
    m_list->clear();
    for (const RunRecord& run : std::as_const(m_runs)) {
        auto* item = new QTreeWidgetItem(m_list, {run.codeName(), run.started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                                  durationText(run.seconds), run.result});
        item->setToolTip(0, run.codeFile);
    }
    if (m_list->topLevelItemCount() > 0) {
        m_list->setCurrentItem(m_list->topLevelItem(0));
        m_list->topLevelItem(0)->setSelected(true);
    }
    block.unblock();
    updateButtons();
}

QList<RunRecord> RunsPane::selectedRuns() const
{
    QList<RunRecord> runs;
    // Listed newest first; the older run comes first, as "before".
    for (int i = m_list->topLevelItemCount() - 1; i >= 0; --i)
        if (m_list->topLevelItem(i)->isSelected())
            runs.append(m_runs.at(i));
    return runs;
}

double RunsPane::tolerance() const
{
    bool ok = false;
    const double t = QLocale::c().toDouble(m_tolerance->text().trimmed(), &ok);
    // Text that does not parse in the C locale, or that is negative, infinite or NaN (for example
    // "abc", "-1" or "inf"), falls back to 1e-6.
    return ok && std::isfinite(t) && t >= 0 ? t : 1e-6;
}

void RunsPane::updateButtons()
{
    const QList<RunRecord> selected = selectedRuns();
    m_output->setEnabled(selected.size() == 1);
    // Plot opens only the first plot, so a run with none keeps the button disabled.
    m_plot->setEnabled(selected.size() == 1 && !selected.first().plotPaths().isEmpty());
    m_differences->setEnabled(selected.size() == 2);
    // Both runs need plots. The first plot of each is the fallback pair in plotTogether.
    m_together->setEnabled(selected.size() == 2 && !selected.first().plotPaths().isEmpty()
                           && !selected.last().plotPaths().isEmpty());
}

void RunsPane::showText(const QString& formName, const QString& title, const QString& text)
{
    // The dialog lives on the stack and is shown modally through execForm, so it is gone when this
    // returns.
    QDialog dialog(this);
    dialog.setObjectName(formName);
    dialog.setWindowTitle(title);
    auto* view = new QPlainTextEdit(text);
    view->setObjectName(QStringLiteral("txtText"));
    view->setReadOnly(true);
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    view->setFont(QFont(QStringLiteral("Courier New"), 10));
    auto* close = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(close, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(view);
    layout->addWidget(close);
    dialog.resize(760, 520);
    m_ctx.dialogs.execForm(dialog);
}

void RunsPane::showOutput()
{
    const QList<RunRecord> selected = selectedRuns();
    if (selected.size() != 1)
        return;
    const RunRecord& run = selected.first();
    showText(QStringLiteral("RunOutputDialog"), QStringLiteral("%1 - %2").arg(run.codeName(), run.label()), outputOf(run));
}

void RunsPane::showDifferences()
{
    const QList<RunRecord> selected = selectedRuns();
    if (selected.size() != 2)
        return;
    // The older run is compared as "before" and the newer as "after", with the same tolerance used
    // in the description.
    const OutputDifference d = compareOutputs(outputOf(selected.first()), outputOf(selected.last()), tolerance());
    showText(QStringLiteral("RunDifferencesDialog"), QStringLiteral("Differences"),
             describeDifference(d, selected.first().label(), selected.last().label(), tolerance()));
}

void RunsPane::plot()
{
    const QList<RunRecord> selected = selectedRuns();
    if (selected.size() == 1 && !selected.first().plotPaths().isEmpty())
        startViewer({selected.first().plotPaths().first()});
}

void RunsPane::plotTogether()
{
    const QList<RunRecord> selected = selectedRuns();
    if (selected.size() != 2)
        return;
    // The plot of the same name in both, when there is one; else each run's first.
    const QStringList before = selected.first().plotPaths(), after = selected.last().plotPaths();
    if (before.isEmpty() || after.isEmpty())
        return;
    // These first plots are used only when no file name appears in both runs.
    QString a = before.first(), b = after.first();
    // The outer loop runs over the newer run's plots, so the first of those with a
    // case-insensitive name match in the older run is paired. For example, "beam.plt" matches
    // "BEAM.PLT".
    for (const QString& p : after) {
        for (const QString& q : before) {
            if (QFileInfo(p).fileName().compare(QFileInfo(q).fileName(), Qt::CaseInsensitive) == 0) {
                a = q;
                b = p;
                startViewer({a, b});
                return;
            }
        }
    }
    startViewer({a, b});
}

std::optional<RunRecord> RunsPane::runBefore(const RunRecord& run) const
{
    // If the run's folder is not listed, the index equals the list size and the loop finds
    // nothing.
    const qsizetype at = std::find_if(m_runs.begin(), m_runs.end(), [&](const RunRecord& r) { return r.folder == run.folder; })
                         - m_runs.begin();
    // The list is newest first, so higher indices are older. The first match is the nearest
    // earlier run of the same file that has plots.
    for (qsizetype i = at + 1; i < m_runs.size(); ++i)
        if (m_runs.at(i).codeFile.compare(run.codeFile, Qt::CaseInsensitive) == 0 && !m_runs.at(i).plotPaths().isEmpty())
            return m_runs.at(i);
    return std::nullopt;
}

void RunsPane::plotWithRunBefore()
{
    const QList<RunRecord> selected = selectedRuns();
    if (selected.size() != 1)
        return;
    const auto before = runBefore(selected.first());
    if (!before)
        return;
    // The two rows are selected so that plotTogether reads them back through selectedRuns, older
    // first. The buttons follow the new selection.
    m_list->clearSelection();
    for (int i = 0; i < m_runs.size(); ++i)
        if (m_runs.at(i).folder == before->folder || m_runs.at(i).folder == selected.first().folder)
            m_list->topLevelItem(i)->setSelected(true);
    plotTogether();
}

void RunsPane::startViewer(const QStringList& plots)
{
    // If the viewer is missing, a message is shown and nothing is started.
    if (!plotViewerExists(m_ctx)) {
        m_ctx.dialogs.message(QStringLiteral("Plots.exe file not found."),
                              QStringLiteral("Plots File missing! Did you re-boot since installing this software?\r\n"
                                             "If not, please re-boot.  Otherwise you must re-install the KV-Win program."),
                              MsgIcon::Exclamation);
        return;
    }
    // Paths are turned into DOS form for the viewer. Each overlay path is made one command-line
    // word so a blank cannot split it.
    QString command = plotViewerCommand(m_ctx, m_ctx.fs.toDos(plots.first()));
    for (const QString& more : plots.mid(1))
        command += QStringLiteral(" --overlay ") + mdlCommonFiles::CommandLineWord(m_ctx, m_ctx.fs.toDos(more));
    startProgram(m_ctx, command, WindowState::Normal);
}

} // namespace kv
