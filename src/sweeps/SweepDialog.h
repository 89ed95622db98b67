#pragma once

#include <QDialog>
#include <QString>

#include "sweeps/SweepTool.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;

namespace kv {

struct Context;

// The Sweep window: a front-end to kvsweep for one saved program. It sets the cases up,
// starts the sweep, follows it, shows the table and plots a column against another. The
// sweep itself runs on without the window; a sweep's folder can be opened again.
class SweepDialog : public QDialog
{
    Q_OBJECT

public:
    // program: the program's DOS path; kvsweep: the host path of the sweep runner.
    SweepDialog(Context& ctx, const QString& program, const QString& kvsweep, QWidget* parent = nullptr);

    // Reads the program's Parameters (and the values its last output printed); false
    // after a message when there is nothing to sweep.
    bool load();

    // The request the controls make now.
    SweepRequest request() const;

    void cmdStart_Click();
    void cmdCancel_Click();
    void cmdOpen_Click();
    void cmdPlot_Click();
    // Follows a sweep's folder (host path), running or ended.
    void followSweep(const QString& folder);

    QString sweepFolder() const { return m_folder; }
    SweepTool& tool() { return m_tool; }

signals:
    void sweepEnded();

private:
    void buildControls();
    void restoreSettings();
    void saveSettings();
    void kindChanged(int row);
    void showProgress(const SweepProgress& p);
    void sweepFinished(const QString& csv, const QString& error);
    void setRunning(bool running);
    void loadResults(const QString& csv);
    QString lastOutputFor(const QString& program) const;

    Context& m_ctx;
    QString m_programDos;
    QString m_programHost;
    SweepTool m_tool;
    SweepDescription m_description;
    QString m_folder;

    QTableWidget* m_parameters = nullptr;
    QSpinBox* m_draws = nullptr;
    QSpinBox* m_seed = nullptr;
    QLineEdit* m_cases = nullptr;
    QListWidget* m_finals = nullptr;
    QListWidget* m_printed = nullptr;
    QRadioButton* m_local = nullptr;
    QRadioButton* m_slurm = nullptr;
    QSpinBox* m_jobs = nullptr;
    QLineEdit* m_partition = nullptr;
    QLineEdit* m_shared = nullptr;
    QLineEdit* m_nodeKvrun = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_status = nullptr;
    QTableWidget* m_results = nullptr;
    QComboBox* m_plotY = nullptr;
    QComboBox* m_plotX = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_plot = nullptr;
};

// Korvane > Sweep ...: the window for the active saved document, or an earlier sweep
// opened from its folder when no saved program is active.
void mnuKV_Sweep_Click(Context& ctx);

} // namespace kv
