#pragma once

#include <QList>
#include <QWidget>

#include "platform/RunStore.h"

class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace kv {

struct Context;
class RunHistory;

// The kept runs, newest first: file, start, duration and how each ended. Opens a run's
// output or plot, shows what changed between two runs' outputs, and draws two runs' plots
// together in the plot viewer.
class RunsPane : public QWidget
{
    Q_OBJECT

public:
    RunsPane(Context& ctx, RunHistory& history, QWidget* parent = nullptr);

    // Reads the Runs folder again; the newest run is selected.
    void refresh();
    QList<RunRecord> listedRuns() const { return m_runs; }
    QTreeWidget* list() const { return m_list; }
    // The selected runs, the older first.
    QList<RunRecord> selectedRuns() const;
    double tolerance() const;

    void showOutput();
    void plot();
    void showDifferences();
    void plotTogether();
    // The selected run with the run of the same file before it.
    void plotWithRunBefore();

private:
    void updateButtons();
    void startViewer(const QStringList& plots);
    std::optional<RunRecord> runBefore(const RunRecord& run) const;
    void showText(const QString& formName, const QString& title, const QString& text);

    Context& m_ctx;
    RunHistory& m_history;
    QList<RunRecord> m_runs;
    QTreeWidget* m_list;
    QLineEdit* m_tolerance;
    QPushButton* m_output;
    QPushButton* m_plot;
    QPushButton* m_differences;
    QPushButton* m_together;
};

} // namespace kv
