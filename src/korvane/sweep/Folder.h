#pragma once
// A sweep's folder: what the sweep is (sweep.txt), its cases, the task script that runs
// one case, and what each case left in cases/<n>/. Everything a later kvsweep, or a
// front-end, needs to follow or collect the sweep is in it.

#include "Sweep.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

namespace korvane::sweep {

struct SlurmJob {
    QString id;                 // the array's job id
    long long first = 1;        // the case of array task 1 is first
    long long count = 0;
};

struct SweepInfo {
    QString program;            // the program as the user named it
    QString csv;                // the results table beside it
    long long cases = 0;
    std::vector<Collected> collect;
    bool slurm = false;
    int jobs = 1;               // local: cases at once
    QString partition;          // Slurm
    QString kvrun;              // the kvrun every case runs
    double maxSeconds = 0;      // per case; 0: kvrun's own limit
    std::vector<SlurmJob> slurmJobs;
    QDateTime started;
};

QByteArray infoText(const SweepInfo &info);
// Throws SweepError when the folder holds no sweep this version reads.
SweepInfo readInfo(const QString &folder);
void writeInfo(const QString &folder, const SweepInfo &info);

// The words after kvrun that make case row of the cases.
QStringList caseArguments(const Cases &cases, std::size_t row, const ParameterValues &fixed);

// The script that runs one case: task.sh FIRST [--set ...]: case FIRST plus Slurm's array
// task id (none locally); without --set words it reads them from args.txt.
QByteArray taskScript(const QString &folder, const SweepInfo &info);

QString caseFolder(const QString &folder, long long n);
// What Slurm wrote of case n's task (logs/<job>_<task>.log); empty for a local sweep.
QString taskLog(const QString &folder, const SweepInfo &info, long long n);

// What one case left.
struct CaseState {
    bool started = false;
    bool ended = false;
    int exitCode = -1;
    double seconds = 0;
    QString host;
    qint64 pid = 0;             // the task script's process while it runs
    QString errors;             // what kvrun wrote to its error output
};
CaseState readCase(const QString &folder, long long n);

// Marks the sweep cancelled (the cases that did not end are cancelled, not lost).
void markCancelled(const QString &folder);
bool isCancelled(const QString &folder);

// Reads a small file whole; empty when it is missing.
QByteArray readSmall(const QString &path);
// Writes a file so that no reader sees half of it; throws SweepError.
void writeWhole(const QString &path, const QByteArray &bytes);

} // namespace korvane::sweep
