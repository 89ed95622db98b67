#pragma once
// Running a prepared sweep folder: on this machine's cores, or as one Slurm job array.
// Both run the folder's task script per case, so the cases leave the same files.

#include "Folder.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace korvane::sweep {

// Said to the user when a command another program answers fails ("sbatch ... answered: ...").
struct CommandAnswer {
    bool started = false;
    int exitCode = -1;
    QString out, err;
    QString commandLine;   // as a shell would read it
};
CommandAnswer runCommand(const QString &program, const QStringList &arguments, int timeoutMs = 60000);

class Runner {
public:
    virtual ~Runner() = default;
    // Starts the cases that have not ended. Throws SweepError when nothing could start.
    virtual void start(const QString &folder, SweepInfo &info) = 0;
    // True while a case of the sweep runs or waits.
    virtual bool active(const QString &folder, const SweepInfo &info) = 0;
    // Ends every case that runs or waits; returns once none is left.
    virtual void cancel(const QString &folder, const SweepInfo &info) = 0;
};

// Local: start() hands the cases to `kvsweep resume FOLDER`, a process of its own that
// outlives the one that started it. runLocal() is that process's work.
std::unique_ptr<Runner> localRunner(const QString &kvsweepProgram);
std::unique_ptr<Runner> slurmRunner();
std::unique_ptr<Runner> runnerFor(const SweepInfo &info, const QString &kvsweepProgram);

// Runs the cases that have not ended, at most info.jobs at once, until all have ended or
// a SIGTERM, SIGINT or SIGHUP cancels them (then none is left running). progress is
// called after each case. Returns false when cancelled.
bool runLocal(const QString &folder, const SweepInfo &info, const std::function<void()> &progress);

} // namespace korvane::sweep
